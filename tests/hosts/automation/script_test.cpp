/*
 * Checks that the text of an automation script becomes a list of commands, and that a bad line is
 * refused with a message naming its number and the expected form. Each test parses a string and
 * looks only at the result, so no command is carried out.
 */
#include <gtest/gtest.h>

#include "hosts/automation/script.h"

using namespace host;
using K = Command::Kind;
using C = Condition::Kind;

TEST(Script, ParsesEveryCommandWithItsArguments) {
  auto s = parseScript(R"(# a comment
tap LoginPanel/login/btn_login

drag Link/0-0 Link/0-1 Link/0-2
press A
release
wait 1.5
wait_until text LoginPanel/loading/Text equals "100%" 5
wait_until idle
expect panel MessagePanel open
expect text Toast/Text contains "请先同意隐私协议"
screenshot out/a.png
dump requests
dump tree tree.json
android "1#$#code-1#$#133"
ads abandon
mark playable
quit
)");
  ASSERT_TRUE(s) << s.error().message;
  auto& c = s->commands;
  ASSERT_EQ(c.size(), 16u);
  EXPECT_EQ(c[0].kind, K::Tap);
  EXPECT_EQ(c[0].args, std::vector<std::string>{"LoginPanel/login/btn_login"});
  EXPECT_EQ(c[0].line, 2);
  EXPECT_EQ(c[1].args.size(), 3u);
  EXPECT_EQ(c[4].seconds, 1.5);
  EXPECT_EQ(c[5].condition.kind, C::TextEquals);
  EXPECT_EQ(c[5].condition.value, "100%");
  // The number after a wait_until condition is its time limit; without one, as for the idle wait
  // below, the default applies.
  EXPECT_EQ(c[5].seconds, 5);
  EXPECT_EQ(c[6].condition.kind, C::Idle);
  EXPECT_EQ(c[6].seconds, kDefaultWaitUntilSeconds);
  EXPECT_EQ(c[7].condition.kind, C::PanelOpen);
  EXPECT_EQ(c[8].condition.value, "请先同意隐私协议");
  EXPECT_EQ(c[11].args, (std::vector<std::string>{"tree", "tree.json"}));
  // A # inside quotes is plain text and starts no comment.
  EXPECT_EQ(c[12].args[0], "1#$#code-1#$#133");
  EXPECT_EQ(c[14].kind, K::Mark);
  EXPECT_EQ(c[15].kind, K::Quit);
}

TEST(Script, ErrorsNameTheLineAndTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"tap", "line 1: usage: tap PATH"},
      {"\n\nfly away", "line 3: unknown command 'fly'"},
      {"wait soon", "line 1: usage: wait SECONDS"},
      {"wait -1", "line 1: usage: wait SECONDS"},
      {"expect text A equals", "line 1: expected 'text PATH equals|contains \"VALUE\"'"},
      {"expect glowing A", "line 1: unknown condition 'glowing'"},
      {"screenshot \"a.png", "line 1: unclosed quote"},
      {"ads maybe", "line 1: usage: ads complete|abandon|unavailable"},
      {"dump everything", "line 1: usage: dump tree|player|prefs|requests [FILE]"},
      {"drag A", "line 1: usage: drag PATH PATH ..."},
      {"expect idle 5", "line 1: 'idle' takes no arguments"},
  };
  for (auto& c : cases) {
    auto s = parseScript(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().message, c.message);
  }
}

// In this raw string \n is a backslash and a letter; the parser has to turn it into a real newline
// and \" into a bare quote.
TEST(Script, QuotedTextKeepsSpacesAndEscapes) {
  auto s = parseScript(R"(expect text A equals "a \"b\" c\nd")");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->commands[0].condition.value, "a \"b\" c\nd");
}

TEST(Script, TheWheelTakesANodeAndSignedSteps) {
  struct Case {
    const char* text;
    double steps;
    // Null means the line must parse; otherwise `steps` is not looked at.
    const char* error;
  } cases[] = {{"wheel List/view 3", 3, nullptr},
               {"wheel List/view -2.5", -2.5, nullptr},
               {"wheel List/view", 0, "line 1: usage: wheel PATH STEPS"},
               {"wheel List/view lots", 0, "line 1: usage: wheel PATH STEPS"},
               {"wheel List/view \"3\"", 0, "line 1: usage: wheel PATH STEPS"}};
  for (auto& c : cases) {
    auto s = parseScript(c.text);
    if (c.error) {
      ASSERT_FALSE(s) << c.text;
      EXPECT_EQ(s.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->commands[0].kind, K::Wheel);
    EXPECT_EQ(s->commands[0].args, std::vector<std::string>{"List/view"});
    // The wheel reuses the `seconds` field for its steps, which may be negative or fractional. A
    // quoted "3" counts as text, not as a number.
    EXPECT_EQ(s->commands[0].seconds, c.steps);
  }
}
