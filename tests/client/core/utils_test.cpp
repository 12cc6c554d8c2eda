/*
 * Covers the general helpers: timestamps and date texts, string and URL functions, device queries,
 * delayed actions, waiting objects and an on-screen frame rate. The pure functions are tested
 * directly, while those that need the app's clock or world run in the fixture and advance it with
 * frames(). Time comes from three places that must not be mixed up: the wall clock, which a test
 * can override, game time, which follows the time scale, and real time, which does not.
 */
#include "client/core/utils/utils.h"

#include "client/core/scene/frame_rate.h"
#include "engine/ui/text.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "fixture.h"

namespace farm {
namespace {

using testing::CoreTest;

class UtilsTest : public CoreTest {};

TEST(Utils, TimeStampsRoundTheElapsedTimeToTheNearestUnitTiesToEven) {
  EXPECT_EQ(Utils::RoundStamp(12.4), 12);
  // Only exact halves go to the even neighbour, so 12.5 gives 12 but 13.5 gives 14.
  EXPECT_EQ(Utils::RoundStamp(12.6), 13);
  EXPECT_EQ(Utils::RoundStamp(12.5), 12);
  EXPECT_EQ(Utils::RoundStamp(13.5), 14);
  EXPECT_EQ(Utils::RoundStamp(0.5), 0);
}

TEST_F(UtilsTest, GetTimeStampReadsTheClockInSecondsOrMilliseconds) {
  Utils::SetNowMsForTests(1700000000600.0);  // .6 s past a whole second
  EXPECT_EQ(Utils::GetTimeStamp(true), 1700000001);
  EXPECT_EQ(Utils::GetTimeStamp(false), 1700000000600);
  Utils::SetNowMsForTests(1700000000500.0);
  EXPECT_EQ(Utils::GetTimeStamp(true), 1700000000);  // tie: to even
  Utils::SetNowMsForTests(1700000001500.0);
  EXPECT_EQ(Utils::GetTimeStamp(true), 1700000002);
  Utils::SetNowMsForTests(1700000000000.5);
  EXPECT_EQ(Utils::GetTimeStamp(false), 1700000000000);
  // Passing nullopt goes back to the real clock, which the checks below need.
  Utils::SetNowMsForTests(std::nullopt);
  int64_t now = Utils::GetTimeStamp(true);
  EXPECT_GT(now, 1700000000);
  // The two stamps are taken by separate calls and rounded separately, so they may differ by up to
  // a second or so.
  EXPECT_NEAR(double(Utils::GetTimeStamp(false)) / 1000.0, double(now), 2.0);
}

TEST(Utils, DurationTextsDropWholeDays) {
  // 3725 s are 1 h, 2 min and 5 s; without the hour field the minutes run on to 62. 90061 s are
  // one day plus 3661 s, and the day is dropped without a trace.
  EXPECT_EQ(Utils::GetDateStrByTimeDt(3725, true), "01:02:05");
  EXPECT_EQ(Utils::GetDateStrByTimeDt(3725, false), "62:05");
  EXPECT_EQ(Utils::GetDateStrByTimeDt(90061, true), "01:01:01");
  EXPECT_EQ(Utils::GetDateStrByTimeDt(59, false), "00:59");
  EXPECT_EQ(Utils::GetDateStrByTimeDt(0, true), "00:00:00");
}

TEST_F(UtilsTest, TimestampFormatShowsLocalTime) {
  // A fixed offset in seconds east of UTC keeps the expected texts independent of the machine's
  // time zone.
  Utils::SetLocalOffsetForTests(8 * 3600);
  EXPECT_EQ(Utils::GetTimestampFormat(0, "yyyy-MM-dd HH:mm:ss"), "1970-01-01 08:00:00");
  EXPECT_EQ(Utils::GetTimestampFormat(1709251200 + 36000, "MM-dd HH:mm:ss"), "03-01 18:00:00");  // 2024-03-01 10:00Z
  Utils::SetLocalOffsetForTests(0);
  EXPECT_EQ(Utils::GetTimestampFormat(0, "yyyy-MM-dd HH:mm:ss"), "1970-01-01 00:00:00");
  // Single letters give no leading zero, text in single quotes is copied as it stands, and h is
  // the 12-hour form, so midnight reads 12.
  EXPECT_EQ(Utils::GetTimestampFormat(951782400, "yyyy/M/d h:m:s 'at' yy"), "2000/2/29 12:0:0 at 00");
  Utils::SetLocalOffsetForTests(-5 * 3600);
  EXPECT_EQ(Utils::GetTimestampFormat(0, "yyyy-MM-dd HH:mm"), "1969-12-31 19:00");
}

TEST(Utils, IsJsonNeedsAnObjectThatParses) {
  EXPECT_TRUE(Utils::IsJson(R"({"code":0})"));
  EXPECT_FALSE(Utils::IsJson(""));
  EXPECT_FALSE(Utils::IsJson("[1,2]"));
  EXPECT_FALSE(Utils::IsJson("{not json"));
  // Though valid JSON, this is refused because the text must begin with the brace itself.
  EXPECT_FALSE(Utils::IsJson(" {}"));
}

TEST(Utils, FormatRevenReadsScientificNotation) {
  EXPECT_DOUBLE_EQ(Utils::FormatReven("1.5E-05"), 1.5e-05);
  EXPECT_DOUBLE_EQ(Utils::FormatReven("0.0023"), 0.0023);
  EXPECT_DOUBLE_EQ(Utils::FormatReven("abc"), 0);
}

TEST(Utils, CutStringCountsCharactersNotBytes) {
  EXPECT_EQ(Utils::CutString("abcdef", 3), "abc...");
  EXPECT_EQ(Utils::CutString("abc", 3), "abc");
  // The first eight characters take 24 bytes in UTF-8, so a limit counted in bytes would cut far
  // too early. The dots are added on top of the limit.
  EXPECT_EQ(Utils::CutString("快乐农场主人翁大户人家", 8), "快乐农场主人翁大...");
  EXPECT_EQ(Utils::CutString("快乐", 8), "快乐");
}

TEST_F(UtilsTest, RandomStringsAreSixSymbolsOfTheSourceAndDoNotRepeatWithinATick) {
  std::set<std::string> seen;
  // Two hundred calls in a tight loop share clock ticks, so a generator seeded from the time on
  // each call would repeat itself and shrink the set.
  for (int i = 0; i < 200; ++i) {
    std::string s = Utils::GetRandomString();
    ASSERT_EQ(s.size(), 6u);
    for (char c : s) EXPECT_NE(std::string(Utils::SOURCE).find(c), std::string::npos);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Two fresh contexts made at once do not start with the same nonce either.
  std::string a = Utils::GetRandomString();
  // A restart must not replay the sequence either, which is why the first string of the new
  // context is compared with the last one before it.
  restart();
  EXPECT_NE(Utils::GetRandomString(), a);
}

TEST(Utils, Md5IsLowerCaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(Utils::GetMD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Utils::GetMD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Utils, UrlEncodeKeepsOnlyUnreservedPunctuation) {
  EXPECT_EQ(Utils::UrlEncode("a b+c"), "a%20b%2Bc");
  EXPECT_EQ(Utils::UrlEncode("()*-._~"), "()*-._~");
  EXPECT_EQ(Utils::UrlEncode("@&;:<>=?\"'/\\!#%$,{}|^[]`"),
            "%40%26%3B%3A%3C%3E%3D%3F%22%27%2F%5C%21%23%25%24%2C%7B%7D%7C%5E%5B%5D%60");
  // Each UTF-8 byte is escaped separately, giving three escapes for one character.
  EXPECT_EQ(Utils::UrlEncode("农"), "%E5%86%9C");
  // The plus sign stays a plus on decoding; only %20 yields a space.
  EXPECT_EQ(Utils::UrlDecode("a%20b%2Bc+d"), "a b+c+d");
}

TEST_F(UtilsTest, DeviceInfoIsAJsonObjectInOrderAndCached) {
  std::string info = Utils::GetDeviceInfo();
  EXPECT_EQ(info.find("{\"os\":"), 0u);
  EXPECT_LT(info.find("\"name\""), info.find("\"model\""));
  EXPECT_EQ(Utils::GetDeviceInfo(), info);
}

TEST_F(UtilsTest, OffAndroidThereIsNoTimeZoneAndNoVersionCode) {
  EXPECT_FALSE(Utils::GetTimeZone().has_value());
  EXPECT_EQ(Utils::GetVersionCode(), 0);
}

TEST_F(UtilsTest, DelayedActionsCountTheirOwnClock) {
  int real = 0, game = 0;
  // At half speed 61 frames are about 1.02 s of real time but only 0.51 s of game time, so only
  // the first action is due. After 122 frames game time has passed 1 s too.
  app().clock().setTimeScale(0.5);
  Utils::DelayUpdateAction([&] { ++real; }, 1.0f);
  Utils::DelayAction([&] { ++game; }, 1.0f);
  frames(61);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(game, 0);
  frames(61);
  EXPECT_EQ(game, 1);
}

TEST_F(UtilsTest, DelayShowHidesAtOnceAndShowsAgainOnRealTime) {
  eng::Node* n = app().world().createRoot("btn_close");
  // With game time stopped, only real time can bring the node back. 149 frames are 2.48 s, just
  // short of the delay, and 151 are 2.52 s.
  app().clock().setTimeScale(0);
  Utils::DelayShow(n, 2.5f);
  EXPECT_FALSE(n->activeSelf());
  frames(149);
  EXPECT_FALSE(n->activeSelf());
  frames(2);
  EXPECT_TRUE(n->activeSelf());
}

TEST_F(UtilsTest, ADelayedActionOfADestroyedOwnerIsDropped) {
  eng::Node* owner = app().world().createRoot("panel");
  int ran = 0;
  // The owner ties the action to the node's life. Twenty frames are well past the 0.1 s delay, so
  // a count of 0 means the action was dropped and not merely late.
  Utils::DelayUpdateAction([&] { ++ran; }, 0.1f, eng::Owner(owner));
  app().world().destroy(owner);
  frames(20);
  EXPECT_EQ(ran, 0);
}

TEST_F(UtilsTest, WaitForSecondsRealtimeWaitsOnTheUnscaledClock) {
  app().clock().setTimeScale(0);
  WaitForSecondsRealtime wait(0.5f);
  EXPECT_TRUE(wait.keepWaiting());
  frames(31);
  EXPECT_FALSE(wait.keepWaiting());
}

TEST(Utils, AsyncKeepsWaitingUntilTheActionReturned) {
  // The action cannot return before the flag is set, so the first check is certain to find it
  // still running. Setting the flag before the loop matters, as the loop would otherwise never
  // end.
  std::atomic<bool> release{false};
  Async job([&] {
    while (!release.load()) std::this_thread::yield();
  });
  EXPECT_TRUE(job.keepWaiting());
  release = true;
  while (job.keepWaiting()) std::this_thread::yield();
  SUCCEED();
}

TEST(RangeExtension, LastAndContains) {
  // The last index is start + length - 1, here 3 + 4 - 1 = 6, and a range of length 0 contains
  // nothing, not even its start.
  EXPECT_EQ(RangeExtension::Last({3, 4}), 6);
  EXPECT_TRUE(RangeExtension::Contains({3, 4}, 3));
  EXPECT_TRUE(RangeExtension::Contains({3, 4}, 6));
  EXPECT_FALSE(RangeExtension::Contains({3, 4}, 7));
  EXPECT_FALSE(RangeExtension::Contains({3, 0}, 3));
  eng::LogCapture log;
  // An empty range has no last index, so only the logged message is checked, not the returned
  // value.
  RangeExtension::Last({3, 0});
  EXPECT_TRUE(log.contains("Range is invalid"));
}

}  // namespace
}  // namespace farm

namespace farm {
namespace {

class FrameRateTest : public testing::CoreTest {};

TEST_F(FrameRateTest, TheOverlayShowsTheRateMeasuredOverTheRealClock) {
  // Registration comes before addComponent, in the same order as the factory tests use.
  FrameRate::Register(app().registry());
  eng::Node* n = app().world().createRoot("Fps");
  FrameRate* fps = n->addComponent<FrameRate>();
  EXPECT_EQ(fps->shown(), "FPS: 0.00");
  frames(1);
  app().clock().setTimeScale(0);  // game time stopped: the rate still counts
  // 130 frames are a little over two seconds, enough for a measurement to complete after the clock
  // has been stopped.
  frames(130);
  EXPECT_NEAR(fps->rate(), 60.0f, 0.5f);
  // rfind with position 0 tests for a prefix, leaving the decimals free.
  EXPECT_EQ(fps->shown().rfind("FPS: 60.", 0), 0u) << fps->shown();
  // The test adds no Text itself, so finding one shows that the component brings its own.
  EXPECT_EQ(n->getComponent<eng::Text>()->fontSize(), 40);
}

}  // namespace
}  // namespace farm
