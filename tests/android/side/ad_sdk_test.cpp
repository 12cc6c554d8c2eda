#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "engine/base/log.h"
#include "engine/json/json.h"
#include "tests/android/side/fixture.h"

namespace android::testing {
namespace {

// Records what the window would draw, and holds the close button.
class RecordingOverlay : public AdOverlay {
 public:
  void show(double countdown, std::function<void()> onClose) override {
    shown = true;
    shownWith = countdown;
    close = std::move(onClose);
    ++shows;
  }
  void update(double secondsLeft) override { lastLeft = secondsLeft; }
  // Leaves the stored close callback in place, so a test can still press the button after the
  // overlay is gone.
  void hide() override {
    shown = false;
    ++hides;
  }

  bool shown = false;
  double shownWith = 0;
  // Negative until the first update(), a value no running countdown should report.
  double lastLeft = -1;
  int shows = 0;
  int hides = 0;
  std::function<void()> close;
};

// The ad-information JSON as the game reads it: four keys of fixed types.
void expectAdInfo(const std::string& value) {
  // The ASSERT checks return from this helper alone, and the calling test carries on after a
  // failure. They come first because the reads below need the keys to exist with these types.
  auto j = eng::parseJson(value);
  ASSERT_TRUE(j.ok()) << value;
  ASSERT_TRUE(j->is_object()) << value;
  ASSERT_TRUE(j->contains("network_placement_id") && (*j)["network_placement_id"].is_string());
  ASSERT_TRUE(j->contains("publisher_revenue") && (*j)["publisher_revenue"].is_string());
  ASSERT_TRUE(j->contains("network_firm_id") && (*j)["network_firm_id"].is_number_integer());
  ASSERT_TRUE(j->contains("reward_custom_data") && (*j)["reward_custom_data"].is_string());
  std::string revenue = (*j)["publisher_revenue"].get<std::string>();
  char* end = nullptr;
  double r = std::strtod(revenue.c_str(), &end);
  // strtod has to consume the whole text, so "1.5E-05" passes while a number followed by a unit
  // would not.
  EXPECT_EQ(end, revenue.c_str() + revenue.size()) << revenue;
  EXPECT_GT(r, 0) << revenue;
}

class AdSdkTest : public StandInTest {
 protected:
  void SetUp() override {
    side().setAdOverlay(&overlay_);
    initAds();
    drain();
  }
  // The overlay is ours and goes before the fixture's stand-in would.
  void TearDown() override { side_.reset(); }
  // Watches the video to its end in frames of `dt`.
  std::vector<Event> playToEnd(double dt = 0.5) {
    // Drains after each frame, so the order of events across frames is kept, and events queued
    // before the call come out with the first frame. With nothing playing it returns empty and
    // leaves the queue alone. The limit of 100 frames, 50 s at the default step, stops a video
    // that never ends from hanging the test.
    std::vector<Event> all;
    for (int i = 0; i < 100 && side().ads().playing(); ++i) {
      side().update(dt);
      for (auto& e : drain()) all.push_back(e);
    }
    return all;
  }
  RecordingOverlay overlay_;
};

TEST_F(AdSdkTest, RewardComesBeforeClose) {
  side().callVoid(102, "");
  auto start = drain();
  ASSERT_EQ(actions(start), std::vector<int>{103});
  expectAdInfo(start[0].value);

  auto rest = playToEnd();
  ASSERT_EQ(actions(rest), (std::vector<int>{105, 104}));
  expectAdInfo(rest[1].value);
  // The closing event repeats the impression's JSON byte for byte, so both can be matched to one
  // showing.
  EXPECT_EQ(rest[1].value, start[0].value);
}

TEST_F(AdSdkTest, VideoPlaysForItsDurationInRealTime) {
  side().ads().setDurations(3, 2);
  side().callVoid(102, "");
  drain();
  EXPECT_TRUE(overlay_.shown);
  EXPECT_DOUBLE_EQ(overlay_.shownWith, 3);
  side().update(2.9);
  EXPECT_TRUE(drain().empty());
  // Written as 3 - 2.9 and not 0.1, because the subtraction in doubles does not give exactly 0.1.
  EXPECT_DOUBLE_EQ(overlay_.lastLeft, 3 - 2.9);
  EXPECT_TRUE(overlay_.shown);
  // 2.9 + 0.1 makes up the full 3 s, and reaching the duration already counts as the end.
  side().update(0.1);
  EXPECT_EQ(actions(drain()), (std::vector<int>{105, 104}));
  EXPECT_FALSE(overlay_.shown);
}

TEST_F(AdSdkTest, OneLongFrameStillSendsRewardThenClose) {
  side().callVoid(102, "");
  drain();
  // A single step far beyond the duration must not skip the reward or merge the two events.
  side().update(60);
  EXPECT_EQ(actions(drain()), (std::vector<int>{105, 104}));
}

TEST_F(AdSdkTest, AbandonedVideoClosesWithoutReward) {
  side().ads().setNextRewardedOutcome(RewardedOutcome::Abandon);
  side().callVoid(102, "");
  // Takes 103 before the video runs, and the loop below adds what follows, so the check sees the
  // full sequence without a 105.
  auto events = drain();
  for (auto& e : playToEnd()) events.push_back(e);
  ASSERT_EQ(actions(events), (std::vector<int>{103, 104}));
  expectAdInfo(events[1].value);
}

TEST_F(AdSdkTest, CloseButtonBeforeTheEndIsAnAbandon) {
  side().callVoid(102, "");
  drain();
  side().update(1);
  ASSERT_TRUE(overlay_.close);
  overlay_.close();
  // The press is only noted: the overlay goes at the next frame, not inside its own click.
  EXPECT_TRUE(overlay_.shown);
  EXPECT_TRUE(drain().empty());
  // A frame of zero length is enough: the noted press is handled whatever time has passed.
  side().update(0);
  EXPECT_EQ(actions(drain()), std::vector<int>{104});
  EXPECT_FALSE(overlay_.shown);
  EXPECT_EQ(overlay_.hides, 1);
}

TEST_F(AdSdkTest, ScriptedOutcomeAppliesToTheNextVideoOnly) {
  side().ads().setNextRewardedOutcome(RewardedOutcome::Abandon);
  side().callVoid(102, "");
  // Not drained beforehand, so this list still begins with 103. The second video's start is
  // drained first, which is why its list has just 105 and 104.
  auto first = playToEnd();
  side().callVoid(102, "");
  drain();
  auto second = playToEnd();
  EXPECT_EQ(actions(first), (std::vector<int>{103, 104}));
  EXPECT_EQ(actions(second), (std::vector<int>{105, 104}));
}

// "Not loaded": the game asks first and sees no video; it then shows its own message.
TEST_F(AdSdkTest, UnavailableVideoAnswersNotReadyOnceAndSendsNothing) {
  side().ads().setNextRewardedOutcome(RewardedOutcome::Unavailable);
  // Asking uses up the scripted outcome, so the second question is answered with Y again.
  EXPECT_EQ(side().callString(101, ""), "N");
  EXPECT_EQ(side().callString(101, ""), "Y");

  side().ads().setNextRewardedOutcome(RewardedOutcome::Unavailable);
  // Playing without asking first uses it up as well: no event, no overlay, and the question at the
  // end gets Y.
  side().callVoid(102, "");
  side().update(10);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(overlay_.shows, 0);
  EXPECT_EQ(side().callString(101, ""), "Y");
}

TEST_F(AdSdkTest, NothingPlaysWhenNoVideoIsLoaded) {
  side().ads().setReady(AdForm::Rewarded, false);
  side().callVoid(102, "");
  // Gives a wrongly started video ample time to show itself through an event.
  side().update(10);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(side().ads().playing(), std::nullopt);
}

TEST_F(AdSdkTest, SecondPlayWhileOneRunsIsIgnored) {
  side().callVoid(102, "");
  side().callVoid(102, "");
  // A different form is refused too: no 108 or 109 appears among the events.
  side().callVoid(107, "");
  auto events = drain();
  for (auto& e : playToEnd()) events.push_back(e);
  EXPECT_EQ(actions(events), (std::vector<int>{103, 105, 104}));
}

TEST_F(AdSdkTest, CustomDataNamesThePlayerAndDiffersPerVideo) {
  side().callVoid(99, "1001_Editor");
  std::vector<std::string> data;
  for (int i = 0; i < 2; ++i) {
    side().callVoid(102, "");
    auto events = playToEnd();
    ASSERT_FALSE(events.empty());
    // The last event is the close, which carries the ad information. The value must differ between
    // two videos of the same player.
    data.push_back(eng::parseJson(events.back().value)->value("reward_custom_data", ""));
  }
  EXPECT_NE(data[0].find("1001_Editor"), std::string::npos) << data[0];
  EXPECT_NE(data[0], data[1]);
}

TEST_F(AdSdkTest, ScriptedAdInfoIsSentVerbatim) {
  side().ads().setAdInfo(AdForm::Rewarded, {"945123", "1.5E-05", 18, "extra"});
  side().callVoid(102, "");
  auto events = playToEnd();
  ASSERT_EQ(actions(events), (std::vector<int>{103, 105, 104}));
  auto j = eng::parseJson(events[2].value);
  EXPECT_EQ(j->value("network_placement_id", ""), "945123");
  // The revenue stays the text it was given. Parsing and printing it again could turn 1.5E-05 into
  // 0.000015.
  EXPECT_EQ(j->value("publisher_revenue", ""), "1.5E-05");
  EXPECT_EQ(j->value("network_firm_id", 0), 18);
  EXPECT_EQ(j->value("reward_custom_data", ""), "extra");
}

// The call that starts an interstitial, and the form playing() must then report. Both kinds share
// the events 108 and 109 and tag 3, so playing() is what tells them apart here.
struct InterCase {
  int play;
  AdForm form;
};

TEST_F(AdSdkTest, InterstitialsShowThenCloseAfterTheirTime) {
  for (InterCase c : {InterCase{107, AdForm::Interstitial}, InterCase{142, AdForm::FullScreen}}) {
    side().callVoid(c.play, "");
    auto shown = drain();
    ASSERT_EQ(actions(shown), std::vector<int>{108}) << c.play;
    EXPECT_EQ(shown[0].tag, 3);
    expectAdInfo(shown[0].value);
    EXPECT_EQ(side().ads().playing(), c.form);
    EXPECT_EQ(actions(playToEnd()), std::vector<int>{109}) << c.play;
  }
}

TEST_F(AdSdkTest, InterstitialCloseButtonClosesAtOnce) {
  side().callVoid(107, "");
  drain();
  overlay_.close();
  side().update(0);
  EXPECT_EQ(actions(drain()), std::vector<int>{109});
}

TEST_F(AdSdkTest, BannerShowsOnceUntilDestroyed) {
  side().callVoid(111, "");
  // Repeating the call while the banner is up counts no second impression. After 113 has removed
  // it, the same call does.
  side().callVoid(111, "");
  auto first = drain();
  ASSERT_EQ(actions(first), std::vector<int>{114});
  expectAdInfo(first[0].value);
  side().callVoid(113, "");
  side().callVoid(111, "");
  EXPECT_EQ(actions(drain()), std::vector<int>{114});
}

TEST_F(AdSdkTest, NativeAdShowsAtThePositionGivenAndMovesWithoutANewImpression) {
  side().callVoid(122, "0.25");
  auto shown = drain();
  ASSERT_EQ(actions(shown), std::vector<int>{124});
  EXPECT_EQ(shown[0].tag, 4);
  expectAdInfo(shown[0].value);
  EXPECT_EQ(side().ads().nativePosition(), 0.25);
  // A second call while the ad is up just changes the position. 0.25 and 0.5 are exact in binary,
  // so plain equality is enough.
  side().callVoid(122, "0.5");
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(side().ads().nativePosition(), 0.5);
  side().callVoid(123, "");
  EXPECT_EQ(side().ads().nativePosition(), std::nullopt);
}

TEST_F(AdSdkTest, NativePositionMustBeAPlainDecimal) {
  // "2.5E-01" is a number to most parsers and "0,5" is what a comma locale prints, yet both must
  // be refused with a log line. The capture is made anew for each string, so a message from an
  // earlier one cannot satisfy the check.
  for (const char* bad : {"", "abc", "2.5E-01", "0,5", "1.2.3", "-"}) {
    eng::LogCapture log;
    side().callVoid(122, bad);
    EXPECT_TRUE(drain().empty()) << bad;
    EXPECT_TRUE(log.contains("plain decimal")) << bad;
  }
}

TEST_F(AdSdkTest, SplashShowsWithItsTag) {
  side().ads().showSplash();
  auto events = drain();
  ASSERT_EQ(actions(events), std::vector<int>{110});
  EXPECT_EQ(events[0].tag, 1);
  expectAdInfo(events[0].value);
}

// One way of putting each form on screen, with the tag its click must carry. Both interstitial
// forms expect 3.
struct ClickCase {
  AdForm form;
  int tag;
  std::function<void(StandIn&)> putOnScreen;
};

TEST_F(AdSdkTest, ClicksSendTheAdInformationThenTheRunningCount) {
  const ClickCase cases[] = {
      {AdForm::Splash, 1, [](StandIn& s) { s.ads().showSplash(); }},
      {AdForm::Rewarded, 2, [](StandIn& s) { s.callVoid(102, ""); }},
      {AdForm::Interstitial, 3, [](StandIn& s) { s.callVoid(107, ""); }},
      {AdForm::FullScreen, 3, [](StandIn& s) { s.callVoid(142, ""); }},
      {AdForm::Native, 4, [](StandIn& s) { s.callVoid(122, "0.5"); }},
      {AdForm::Banner, 5, [](StandIn& s) { s.callVoid(111, ""); }},
  };
  // Runs on across the forms: the splash click reports "1" and the banner click, the sixth,
  // reports "6".
  int count = 0;
  for (const ClickCase& c : cases) {
    // The click must be refused before the form is shown, and a refused click must not raise the
    // count, or the numbers below would be off.
    EXPECT_FALSE(side().ads().click(c.form)) << c.tag << ": clicked before it was on screen";
    c.putOnScreen(side());
    auto shown = drain();
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(side().ads().click(c.form));
    auto events = drain();
    ASSERT_EQ(actions(events), (std::vector<int>{138, 140})) << c.tag;
    EXPECT_EQ(events[0].tag, c.tag);
    EXPECT_EQ(events[0].value, shown[0].value) << "the click carries the impression's info";
    EXPECT_EQ(events[1].value, std::to_string(++count));
    // Finishes a video or interstitial before the next case, whose own play call would otherwise
    // be ignored.
    playToEnd();
  }
}

TEST_F(AdSdkTest, HiddenBannerCannotBeClicked) {
  side().callVoid(111, "");
  side().callVoid(112, "N");
  // Hidden is not destroyed: after "Y" the same banner takes clicks again without a new 111.
  EXPECT_FALSE(side().ads().click(AdForm::Banner));
  side().callVoid(112, "Y");
  EXPECT_TRUE(side().ads().click(AdForm::Banner));
}

TEST_F(AdSdkTest, ListenerHearsEveryImpressionOnThePollingThreadOnly) {
  std::vector<std::string> shows;
  std::vector<std::thread::id> threads;
  int inits = 0;
  // Registered after SetUp has initialised the SDK, so the init callback has to be made up for
  // later, and exactly once.
  side().initAdShowListener({[&](const std::string& info) {
                               shows.push_back(info);
                               threads.push_back(std::this_thread::get_id());
                             },
                             [&] { ++inits; }});
  side().callVoid(102, "");
  side().callVoid(111, "");
  EXPECT_TRUE(shows.empty()) << "called before the main thread polled";
  // The listener is called from inside this poll, which puts both impressions, the video's and the
  // banner's, on the test's own thread.
  drain();
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_EQ(inits, 1) << "the SDK was initialised before the listener came";
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  for (const auto& s : shows) expectAdInfo(s);
}

TEST_F(AdSdkTest, SdkGoneWhileTheOverlayShowsLeavesAHarmlessCloseButton) {
  side().callVoid(102, "");
  ASSERT_TRUE(overlay_.shown);
  side_.reset();
  EXPECT_FALSE(overlay_.shown);
  overlay_.close();
}

// The user id is 306 bytes: six awkward ones and 300 opening brackets. The brackets must stay text
// inside a string value and not be taken for nesting.
TEST_F(AdSdkTest, ImpressionRecordsHoldWhateverTheUserIdCarries) {
  // Bytes that are not UTF-8, brackets and quotes: the show record still carries every field.
  side().ads().setUserId(std::string("\xff\xfe[{\"\\", 6) + std::string(300, '['));
  std::vector<std::string> shows;
  side().initAdShowListener({[&](const std::string& info) { shows.push_back(info); }, [] {}});
  side().callVoid(102, "");
  auto start = drain();
  ASSERT_EQ(actions(start), std::vector<int>{103});
  expectAdInfo(start[0].value);
  ASSERT_EQ(shows.size(), 1u);
  auto show = eng::parseJson(shows[0], "show", 1000);
  ASSERT_TRUE(show.ok()) << shows[0];
  EXPECT_EQ((*show)["adunit_format"], "rewarded");
  // Compared after parsing, so the show record and the 103 event must agree on the value itself,
  // however each one escapes it.
  EXPECT_EQ((*show)["reward_custom_data"], eng::parseJson(start[0].value).value()["reward_custom_data"]);
}


}  // namespace
}  // namespace android::testing
