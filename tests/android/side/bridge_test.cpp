/*
 * Drives the StandIn through its numbered entry points and checks what comes back: the answer
 * string, the messages waiting for poll, the log and the identity kept on disk. Expected answers
 * are predicates (Shape), so values that differ by device or by call are tested by form and fixed
 * ones by equality. The fixture tests share one lazily built StandIn within a test; ad questions
 * answer "Y" after initAds(), and a drain() before the checked calls discards whatever
 * initialisation may have posted. Tests of stored identity build several StandIns by hand over one
 * or more temporary roots.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/base/log.h"
#include "engine/json/json.h"
#include "tests/android/side/fixture.h"

namespace android::testing {
namespace {

using Shape = std::function<bool(const std::string&)>;

// The wanted text is captured by value, so the returned predicate stays valid after this call's
// argument is gone.
Shape exactly(std::string want) {
  return [want](const std::string& s) { return s == want; };
}

// `pattern` spells the answer character by character: 'h' a lower-case hex digit, 'd' a
// digit, 'a' a lower-case letter; anything else stands for itself.
Shape spelled(std::string pattern) {
  return [pattern](const std::string& s) {
    // Comparing lengths first keeps pattern[i] in range and rejects answers that merely begin with
    // the right text.
    if (s.size() != pattern.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      // The three marker letters can't be demanded literally. "rc-hhhh" works because 'r', 'c' and
      // '-' are not markers, so they must match exactly.
      bool ok = pattern[i] == 'h'   ? hex
                : pattern[i] == 'd' ? (c >= '0' && c <= '9')
                : pattern[i] == 'a' ? (c >= 'a' && c <= 'z')
                                    : c == pattern[i];
      if (!ok) return false;
    }
    return true;
  };
}

bool isUuid4(const std::string& s) {
  // The short circuit matters: s[19] is read after spelled() has proved the string is 36
  // characters long. Index 19 is the first digit of the fourth group (8+1+4+1+4+1), where a UUID
  // carries its variant, so it must be 8, 9, a or b.
  return spelled("hhhhhhhh-hhhh-4hhh-hhhh-hhhhhhhhhhhh")(s) && std::string("89ab").find(s[19]) !=
                                                                      std::string::npos;
}

// Accepts one or more digit groups joined by single dots: "7" and "1.2.3" pass, "1..2" and ".5"
// fail. The empty test must come first, because front() and back() need a character.
bool isDottedNumber(const std::string& s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (char c : s)
    if (!(c >= '0' && c <= '9') && c != '.') return false;
  return s.find("..") == std::string::npos;
}

// Tests the spelling alone and looks no zone up. "UTC" and "Etc/GMT+8" pass, while a leading or
// trailing slash or a space fails.
bool isZoneId(const std::string& s) {
  if (s.empty() || s.front() == '/' || s.back() == '/') return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '/' || c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

struct AskCase {
  int action;
  Shape shape;
};

// Every question the game asks, after the ad SDK is initialised.
const AskCase kAsks[] = {
    {1, exactly("com.farm.test")},
    {2, exactly("Y")},
    {6, exactly("Y")},
    {8, isUuid4},
    {10, isUuid4},
    {12, isDottedNumber},
    {13, isDottedNumber},
    {15, exactly("N")},
    {16, exactly("Asia/Shanghai")},
    {17, spelled("aa")},
    {21, [](const std::string& s) { return s.rfind("Linux ", 0) == 0 && s.size() > 6; }},
    {94, exactly("Y")},
    {95, spelled("hhhhhhhhhhhhhhhh")},
    {96, spelled("ddddddddddddddd")},
    {97, spelled("hh:hh:hh:hh:hh:hh")},
    {98, isUuid4},
    {101, exactly("Y")},
    {106, exactly("Y")},
    {115, exactly("Y")},
    {125, exactly("Y")},
    {131, exactly("Y")},
    {139, spelled("rc-hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh")},
    {141, exactly("Y")},
};

TEST_F(StandInTest, EveryQuestionOfTheGameAnswersInItsDocumentedForm) {
  // Needed before the table is walked: 101, 106, 115, 125 and 141 answer "N" until the ads are
  // initialised, and the table expects "Y".
  initAds();
  for (const AskCase& c : kAsks) {
    std::string answer = side().callString(c.action, "");
    EXPECT_TRUE(c.shape(answer)) << "action " << c.action << " answered '" << answer << "'";
  }
}

TEST_F(StandInTest, QuestionsPostNoMessages) {
  initAds();
  // Empties the queue, so the final check sees nothing but what the questions themselves posted.
  drain();
  for (const AskCase& c : kAsks) side().callString(c.action, "");
  EXPECT_TRUE(drain().empty());
}

TEST_F(StandInTest, DeviceInfoIsJsonNamingTheDesktopModel) {
  auto info = eng::parseJson(side().callString(11, ""));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->value("model", ""), "Desktop");
  // The id inside the JSON must be the same one action 10 gives, so the two answers can't drift
  // apart.
  EXPECT_EQ(info->value("device_id", ""), side().callString(10, ""));
}

TEST_F(StandInTest, ImeiCarriesAValidCheckDigit) {
  std::string imei = side().callString(96, "");
  // Stops the test on a wrong length, since the loop below indexes imei[14 - i] down to 0.
  ASSERT_EQ(imei.size(), 15u);
  int sum = 0;
  for (size_t i = 0; i < 15; ++i) {
    int d = imei[14 - i] - '0';
    // This is the Luhn sum, walked from the right: i = 0 is the check digit and every second digit
    // after it is doubled. A doubled value above 9 loses 9, so 8 becomes 16 and then 7. A valid
    // number sums to a multiple of ten.
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  EXPECT_EQ(sum % 10, 0) << imei;
}

TEST_F(StandInTest, RiskTokenIsFreshForEverySession) {
  // Both questions go to the same StandIn, so a token that was made once and kept would fail here.
  EXPECT_NE(side().callString(139, ""), side().callString(139, ""));
}

TEST_F(StandInTest, NoAdIsReadyBeforeTheSdkIsInitialised) {
  for (int code : {101, 106, 115, 125, 141}) EXPECT_EQ(side().callString(code, ""), "N") << code;
  initAds();
  for (int code : {101, 106, 115, 125, 141}) EXPECT_EQ(side().callString(code, ""), "Y") << code;
}

TEST_F(StandInTest, MalformedInitLoadsNoAds) {
  eng::LogCapture log;
  // Three ids instead of the six that initAds() passes. The rewarded question must stay "N" even
  // though a first id is present.
  side().callVoid(100, "r1;i1;b1");
  EXPECT_EQ(side().callString(101, ""), "N");
  EXPECT_TRUE(log.contains("six unit ids"));
}

TEST_F(StandInTest, ReadyFlagsFollowTheScript) {
  initAds();
  const struct {
    AdForm form;
    int code;
  } forms[] = {{AdForm::Rewarded, 101},   {AdForm::Interstitial, 106}, {AdForm::Banner, 115},
               {AdForm::Native, 125},     {AdForm::FullScreen, 141}};
  for (const auto& f : forms) {
    side().ads().setReady(f.form, false);
    EXPECT_EQ(side().callString(f.code, ""), "N") << f.code;
    // Switching one form off must leave the other four ready, which catches flags that are shared
    // or mapped to the wrong code.
    for (const auto& other : forms) {
      if (other.code != f.code) {
        EXPECT_EQ(side().callString(other.code, ""), "Y") << other.code;
      }
    }
    // Restores the flag before the next round, whose inner loop expects every other form to answer
    // "Y".
    side().ads().setReady(f.form, true);
    EXPECT_EQ(side().callString(f.code, ""), "Y") << f.code;
  }
}

// Codes the game never defines or never calls, and event codes sent the wrong way.
TEST_F(StandInTest, UnusedCodesAreLoggedAndIgnored) {
  initAds();
  drain();
  for (int code : {7, 23, 50, 92, 116, 120, 126, 130, 143, 103, 104, 105, 133, 0, -1, 9999}) {
    // A new capture for each code keeps a line logged for an earlier code from satisfying this
    // one's check.
    eng::LogCapture log;
    EXPECT_EQ(side().callString(code, "x"), "") << code;
    side().callVoid(code, "x");
    EXPECT_TRUE(log.contains("action " + std::to_string(code))) << code;
  }
  EXPECT_TRUE(drain().empty());
}

TEST_F(StandInTest, EntryPointsDoNotCrossKinds) {
  initAds();
  drain();
  eng::LogCapture log;
  EXPECT_EQ(side().callString(102, ""), "");  // a call asked as a question does nothing
  side().callVoid(101, "");                   // a question without its answer
  EXPECT_TRUE(drain().empty());
  // Shows that asking 102 through callString started no ad, besides returning an empty answer.
  EXPECT_EQ(side().ads().playing(), std::nullopt);
  EXPECT_TRUE(log.contains("action 101"));
}

TEST_F(StandInTest, VoidWithCallbackAcknowledgesWithItsTag) {
  side().callVoidCallback(3, 42, "200");
  auto events = drain();
  // Exactly one acknowledgement is expected: the caller's tag comes back unchanged, with an empty
  // value and the action that was called. The assertion also guards events[0].
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].tag, 42);
  EXPECT_EQ(events[0].value, "");
  EXPECT_EQ(events[0].action, 3);
}

TEST_F(StandInTest, UserIdIsKeptAndEveryCallJournalled) {
  side().callVoid(99, "1001_Editor");
  side().callString(16, "");
  EXPECT_EQ(side().userId(), "1001_Editor");
  // Calls without an answer and questions share one journal, oldest at the front. The assertion
  // guards front() and back() against an empty journal.
  ASSERT_GE(side().journal().size(), 2u);
  EXPECT_EQ(side().journal().front().action, 99);
  EXPECT_EQ(side().journal().front().text, "1001_Editor");
  EXPECT_EQ(side().journal().back().action, 16);
}

TEST_F(StandInTest, JournalKeepsOnlyTheLatestCalls) {
  // Makes ten calls more than the journal holds, numbered from 0. Calls 0 to 9 must fall out,
  // leaving "10" as the oldest.
  for (size_t i = 0; i < StandIn::kJournalSize + 10; ++i) side().callString(16, std::to_string(i));
  ASSERT_EQ(side().journal().size(), StandIn::kJournalSize);
  EXPECT_EQ(side().journal().front().text, "10");
}

struct WxCase {
  Platform platform;
  bool flag;
  const char* answer;
};

TEST(StandInWeChat, InstalledAnswerFollowsPlatformAndSettingsFlag) {
  // On Android the settings flag has no effect and the answer is "Y" both times; on the desktop
  // the flag alone decides.
  const WxCase cases[] = {{Platform::Android, false, "Y"},
                          {Platform::Android, true, "Y"},
                          {Platform::Desktop, false, "N"},
                          {Platform::Desktop, true, "Y"}};
  for (const WxCase& c : cases) {
    TempRoot root;
    StandInOptions o;
    o.platform = c.platform;
    o.wechatInstalled = c.flag;
    StandIn side(root.path(), {}, o);
    EXPECT_EQ(side.callString(131, ""), c.answer)
        << (c.platform == Platform::Android ? "android" : "desktop") << " flag " << c.flag;
  }
}

TEST(StandInDevice, IdentityIsMadeOnceAndKeptUnderTheDataRoot) {
  TempRoot root;
  std::string uuid, gaid, aid;
  {
    StandIn side(root.path(), {});
    uuid = side.callString(10, "");
    gaid = side.callString(8, "");
    aid = side.callString(95, "");
    EXPECT_NE(uuid, gaid);
  }
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/data/android_device.json"));
  StandIn again(root.path(), {});
  EXPECT_EQ(again.callString(10, ""), uuid);
  EXPECT_EQ(again.callString(8, ""), gaid);
  EXPECT_EQ(again.callString(95, ""), aid);

  // A second root must yield a different id, which ties the identity to the data root rather than
  // to the host machine.
  TempRoot other;
  StandIn elsewhere(other.path(), {});
  EXPECT_NE(elsewhere.callString(10, ""), uuid);
}

TEST(StandInDevice, DamagedIdentityFileIsReplacedLikeAReinstall) {
  // The four kinds of damage are text that doesn't parse, an array where an object belongs, an id
  // of the right type but wrong form, and an id of the wrong type.
  for (const char* damage : {"not json", "[]", "{\"device_id\":\"x\"}", "{\"device_id\":7}"}) {
    TempRoot root;
    std::filesystem::create_directories(root.path() + "/data");
    {
      // The unnamed stream closes at the end of the statement, so the damaged text is on disk
      // before the StandIn reads it.
      std::ofstream(root.path() + "/data/android_device.json") << damage;
    }
    std::string id;
    {
      eng::LogCapture log;
      StandIn side(root.path(), {});
      id = side.callString(10, "");
      EXPECT_TRUE(isUuid4(id)) << damage;
      EXPECT_TRUE(log.contains("android_device.json")) << damage;
    }
    // Reopening the root proves the replacement identity was written back; otherwise each start
    // would invent a new one.
    StandIn again(root.path(), {});
    EXPECT_EQ(again.callString(10, ""), id) << damage;
  }
}

TEST(StandInDevice, TimeZoneWithoutOverrideIsAZoneId) {
  TempRoot root;
  StandIn side(root.path(), {});
  // No time zone option is given here, so the answer may differ between hosts and just its form
  // can be checked.
  EXPECT_TRUE(isZoneId(side.callString(16, ""))) << side.callString(16, "");
  EXPECT_EQ(side.device().model(), "Desktop");
}

}  // namespace
}  // namespace android::testing
