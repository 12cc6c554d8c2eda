/*
 * Turns script text into a list of commands, one line at a time. Each line is split into tokens,
 * its first word picks the command, and wait_until and expect hand their remaining tokens to the
 * condition parser. Argument counts and fixed words are checked here, and the code that runs the
 * commands indexes their arguments on the strength of that. The first bad line ends the parse with
 * its number, and no partial script is returned.
 */
#include "hosts/automation/script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace host {
namespace {

// Whether the text was quoted has to be kept, because it changes the meaning after the quotes are
// gone: a quoted "#1" does not start a comment and a quoted "5" is not a number.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits at spaces, tabs and carriage returns, so files with Windows line ends work. A quote
// counts only at the start of a token: ab"c is one plain token, while "a"b gives two, since the
// closing quote ends the first.
eng::Result<std::vector<Token>> tokenize(const std::string& line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Backslash n becomes a newline and any other escaped character stands for itself, which
        // is how a quote or a backslash gets into a text. A backslash at the very end of the line
        // has nothing to escape and is kept.
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          t.text += e == 'n' ? '\n' : e;
          continue;
        }
        t.text += c;
      }
      if (!closed) return eng::Error{"unclosed quote"};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return out;
}

// The whole token must be a number: "5s" is refused because strtod stops early, and "inf" or an
// overflowing "1e999" because it is not finite. Empty text needs its own test, as strtod would
// read it as 0.
std::optional<double> signedNumber(const Token& t) {
  if (t.quoted || t.text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// For durations: a negative value is refused, zero is allowed.
std::optional<double> number(const Token& t) {
  auto v = signedNumber(t);
  if (v && *v < 0) return std::nullopt;
  return v;
}

// Parses tokens [from, end) as a condition.
eng::Result<Condition> condition(const std::vector<Token>& t, size_t from, size_t end) {
  using K = Condition::Kind;
  // Counts the condition word itself, so "active PATH" has n equal to 2. In command() below, n
  // leaves the command word out.
  size_t n = end - from;
  if (n == 0) return eng::Error{"missing condition"};
  const std::string& w = t[from].text;
  Condition c;
  auto onePath = [&](K k) -> eng::Result<Condition> {
    if (n != 2) return eng::Error{"'" + w + "' takes one node path"};
    c.kind = k;
    c.path = t[from + 1].text;
    return c;
  };
  if (w == "active") return onePath(K::Active);
  if (w == "inactive") return onePath(K::Inactive);
  if (w == "exists") return onePath(K::Exists);
  if (w == "missing") return onePath(K::Missing);
  if (w == "panel") {
    if (n != 3 || (t[from + 2].text != "open" && t[from + 2].text != "closed"))
      return eng::Error{"expected 'panel NAME open|closed'"};
    c.kind = t[from + 2].text == "open" ? K::PanelOpen : K::PanelClosed;
    c.path = t[from + 1].text;
    return c;
  }
  if (w == "idle") {
    if (n != 1) return eng::Error{"'idle' takes no arguments"};
    c.kind = K::Idle;
    return c;
  }
  // Exactly four tokens, so a value with spaces in it must be quoted.
  if (w == "text") {
    if (n != 4 || (t[from + 2].text != "equals" && t[from + 2].text != "contains"))
      return eng::Error{"expected 'text PATH equals|contains \"VALUE\"'"};
    c.kind = t[from + 2].text == "equals" ? K::TextEquals : K::TextContains;
    c.path = t[from + 1].text;
    c.value = t[from + 3].text;
    return c;
  }
  return eng::Error{"unknown condition '" + w + "'"};
}

// Needs at least one token; parseScript skips empty lines before calling.
eng::Result<Command> command(const std::vector<Token>& t) {
  using K = Command::Kind;
  Command c;
  const std::string& w = t[0].text;
  size_t n = t.size() - 1;
  auto args = [&](size_t from) {
    for (size_t i = from; i < t.size(); ++i) c.args.push_back(t[i].text);
  };
  auto fixed = [&](K k, size_t count, const char* usage) -> eng::Result<Command> {
    if (n != count) return eng::Error{std::string("usage: ") + usage};
    c.kind = k;
    args(1);
    return c;
  };
  if (w == "tap") return fixed(K::Tap, 1, "tap PATH");
  if (w == "press") return fixed(K::Press, 1, "press PATH");
  if (w == "move") return fixed(K::Move, 1, "move PATH");
  if (w == "release") return fixed(K::Release, 0, "release");
  if (w == "quit") return fixed(K::Quit, 0, "quit");
  if (w == "screenshot") return fixed(K::Screenshot, 1, "screenshot FILE");
  if (w == "android") return fixed(K::Android, 1, "android \"TAG#$#VALUE#$#ACTION\"");
  if (w == "key") return fixed(K::Key, 1, "key NAME");
  if (w == "log") return fixed(K::Log, 1, "log \"TEXT\"");
  if (w == "mark") return fixed(K::Mark, 1, "mark NAME");
  if (w == "drag_by") return fixed(K::DragBy, 3, "drag_by PATH FROM TO");
  if (w == "drag") {
    if (n < 2) return eng::Error{"usage: drag PATH PATH ..."};
    c.kind = K::Drag;
    args(1);
    return c;
  }
  if (w == "ads") {
    if (n != 1 || (t[1].text != "complete" && t[1].text != "abandon" && t[1].text != "unavailable"))
      return eng::Error{"usage: ads complete|abandon|unavailable"};
    c.kind = K::Ads;
    args(1);
    return c;
  }
  if (w == "dump") {
    static const char* kinds[] = {"tree", "player", "prefs", "requests", "android"};
    // The count is settled before t[1] is read, as a lone "dump" has no second token.
    bool ok = n >= 1 && n <= 2;
    if (ok) {
      ok = false;
      for (auto* k : kinds) ok = ok || t[1].text == k;
    }
    if (!ok) return eng::Error{"usage: dump tree|player|prefs|requests [FILE]"};
    c.kind = K::Dump;
    args(1);
    return c;
  }
  if (w == "server_clock") {
    std::optional<double> s;
    // The order matters: t[1] is read only once the count is known to be right. Comparing with the
    // truncated value refuses fractions, as 1.5 would become 1.
    if (n != 1 || !(s = number(t[1])) || *s != double(int64_t(*s))) return eng::Error{"usage: server_clock SECONDS"};
    c.kind = K::ServerClock;
    c.seconds = *s;
    return c;
  }
  if (w == "wheel") {
    std::optional<double> s;
    // Steps may be negative here, unlike the times of the other commands, because the sign gives
    // the direction.
    if (n != 2 || !(s = signedNumber(t[2]))) return eng::Error{"usage: wheel PATH STEPS"};
    c.kind = K::Wheel;
    c.args.push_back(t[1].text);
    c.seconds = *s;
    return c;
  }
  if (w == "wait") {
    std::optional<double> s;
    if (n != 1 || !(s = number(t[1]))) return eng::Error{"usage: wait SECONDS"};
    c.kind = K::Wait;
    c.seconds = *s;
    return c;
  }
  if (w == "wait_until" || w == "expect") {
    size_t end = t.size();
    c.kind = w == "expect" ? K::Expect : K::WaitUntil;
    c.seconds = kDefaultWaitUntilSeconds;
    // A trailing unquoted number is the time limit and is cut off before the condition is parsed:
    // "wait_until idle 5" waits up to 5 s for "idle". A number meant as the text to compare must
    // therefore be quoted in wait_until; expect takes no limit and leaves it in the condition.
    if (c.kind == K::WaitUntil && end > 2)
      if (auto s = number(t[end - 1])) {
        c.seconds = *s;
        --end;
      }
    auto cond = condition(t, 1, end);
    if (!cond) return cond.error();
    c.condition = *cond;
    return c;
  }
  return eng::Error{"unknown command '" + w + "'"};
}

}  // namespace

// Gives the condition back in the script's own wording for failure messages. Escapes are not
// restored, so a newline in the value is printed as one.
std::string Condition::describe() const {
  switch (kind) {
    case Kind::Active: return "active " + path;
    case Kind::Inactive: return "inactive " + path;
    case Kind::Exists: return "exists " + path;
    case Kind::Missing: return "missing " + path;
    case Kind::TextEquals: return "text " + path + " equals \"" + value + "\"";
    case Kind::TextContains: return "text " + path + " contains \"" + value + "\"";
    case Kind::Idle: return "idle";
    case Kind::PanelOpen: return "panel " + path + " open";
    case Kind::PanelClosed: return "panel " + path + " closed";
  }
  return "?";
}

eng::Result<Script> parseScript(const std::string& text) {
  Script script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number matches the line in the script file.
    ++number;
    auto tokens = tokenize(line);
    if (!tokens) return eng::Error{"line " + std::to_string(number) + ": " + tokens.error().message};
    // Only an unquoted # at the start of the first token makes a comment; further along a line it
    // is ordinary text.
    if (tokens->empty() || (!(*tokens)[0].quoted && (*tokens)[0].text.starts_with("#"))) continue;
    auto c = command(*tokens);
    if (!c) return eng::Error{"line " + std::to_string(number) + ": " + c.error().message};
    // Kept so that a command failing during the run can still be reported by its line.
    c->line = number;
    script.commands.push_back(std::move(*c));
  }
  return script;
}

}  // namespace host
