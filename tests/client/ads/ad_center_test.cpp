/*
 * Runs AdCenter against a simulated Android side: a request goes out as a bridge call, finishAd()
 * ends the ad on screen, and the resulting events come back to grant the reward, release locks and
 * fill AdReport. The tests share AdCenter's state with its locks and current placement, the
 * AdReport values, the stored daily count of interstitials and the fixture's cool-down. A video or
 * interstitial has to be finished before the same kind can be asked for again. Reports travel over
 * the network layer, so tests pump frames until they arrive and compare with the count taken
 * before.
 */
#include "client/ads/ad_center.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "ads_fixture.h"
#include "client/ads/android_native.h"
#include "client/ads/debug_controller.h"
#include "client/bridge/ad_show_inbox.h"
#include "client/core/local_data.h"
#include "client/net/api_request.h"
#include "client/net/ad_report.h"
#include "client/net/tnetwork.h"
#include "client/ui/native_base.h"
#include "engine/ui/button.h"

namespace farm::testing {
namespace {

using android::RewardedOutcome;

class RewardedVideo : public AdsTest {};

// Follows one video from request to report. The placement's lock is set when the video starts and
// erased, not just set to false, when it closes; the reward runs by then, exactly once.
TEST_F(RewardedVideo, CompletedVideoRunsTheRewardOnceReportsItsRevenueAndFreesThePlacement) {
  SetGroup("B");
  // Earlier reports stay in the list, so only growth beyond this count shows that a new one
  // arrived.
  size_t before = reports("api/ad_worth").size();
  int rewards = 0;
  ASSERT_TRUE(AdCenter::PlayRewardVideo(AdType::HarvestRp, [&] { ++rewards; }));
  EXPECT_TRUE(AdCenter::State().mADlock[AdType::HarvestRp]);
  EXPECT_EQ(side().ads().playing(), android::AdForm::Rewarded);
  // The game is silent while the video plays.
  frames(2);
  // The volume drops while the frames run and has to be back at 1 once the ad is finished.
  EXPECT_EQ(app().audio().masterVolume(), 0.f);
  finishAd();

  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(AdCenter::State().mADlock.count(AdType::HarvestRp), 0u);
  EXPECT_EQ(AdReport::Get().network_id, "sim-r-unit");
  EXPECT_EQ(AdReport::Get().ad_source, "穿山甲Pangle");
  EXPECT_EQ(AdReport::Get().reven, "0.0125");
  EXPECT_EQ(coolDownResets, 1);
  EXPECT_EQ(verifyPrompts, 1);
  EXPECT_EQ(app().audio().masterVolume(), 1.f);

  // The report is sent in the background, so it may not be there when the reward runs.
  ASSERT_TRUE(pumpUntil([&] { return reports("api/ad_worth").size() > before; }));
  eng::Json params = reports("api/ad_worth").back()["params"];
  EXPECT_EQ(params["type"], "1005");
  EXPECT_EQ(params["revenue"], "0.0125");
  EXPECT_EQ(params["network_id"], "sim-r-unit");
  EXPECT_EQ(params["ad_source"], "穿山甲Pangle");
  // If the custom data was never filled in, the "?" makes the comparison fail instead of matching
  // an empty field.
  EXPECT_EQ(params["extra_id"], AdReport::Get().reward_custom_data.value_or("?"));

  // A repeated close (the Android side sending it twice) grants nothing more.
  ZBUtils::Native_Callback("2#$#{}#$#104");
  EXPECT_EQ(rewards, 1);
}

TEST_F(RewardedVideo, GatesDecideBeforeAnyVideoStarts) {
  struct Case {
    const char* name;
    std::string group;
    int coolDown;
    int dailyCount;
    int dailyLimit;
    bool otherVideoOfThisPlacement;
    bool loaded;
    bool started;
    std::string message;  // text|caption of the dialog, "" when none
  };
  // The rows show which gate wins. In the second one both the cool-down and the daily limit apply,
  // and the cool-down's dialog with its 3 s appears, so that gate comes first. The limit and a
  // missing video share one text, with 0 s on the button. A placement that is already playing is
  // refused without a dialog.
  const Case cases[] = {
      {"free", "A", 0, 0, 100, false, true, true, ""},
      {"cool-down in group B, whatever the count", "B", 3, 100, 100, false, true, false,
       "视频冷却中，请稍后再试|确定(3)s"},
      {"cool-down ignored outside group B", "X", 3, 0, 100, false, true, true, ""},
      {"daily limit reached", "A", 0, 100, 100, false, true, false, "视频还未加载完成，请稍后再试|确定(0)s"},
      {"no video loaded", "A", 0, 0, 100, false, false, false, "视频还未加载完成，请稍后再试|确定(0)s"},
      {"this placement already playing", "A", 0, 0, 100, true, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGroup(c.group);
    coolDown = c.coolDown;
    Player::Get().SetDailyAdCount(c.dailyCount);
    GConfig::Get().daily_ad_limit = c.dailyLimit;
    AdCenter::State().mADlock.clear();
    // A marker: if a refused request changed the current placement, UnLockLand would no longer be
    // here afterwards.
    AdCenter::State().adType = AdType::UnLockLand;
    if (c.otherVideoOfThisPlacement) AdCenter::State().mADlock[AdType::LuckySpin] = true;
    // The simulated side starts a video unless told otherwise, so only the row without one needs
    // this.
    if (!c.loaded) side().ads().setNextRewardedOutcome(RewardedOutcome::Unavailable);
    // A dialog left from the previous row would otherwise be taken for this row's answer.
    if (message()) message()->node()->setActive(false);

    bool ran = false;
    EXPECT_EQ(AdCenter::PlayRewardVideo(AdType::LuckySpin, [&] { ran = true; }), c.started);
    EXPECT_EQ(messageShown(), c.message);
    EXPECT_EQ(side().ads().playing().has_value(), c.started);
    // A refused request at the limit or in the cool-down leaves the placement as it was.
    if ((c.coolDown > 0 && c.group == "B") || c.dailyCount >= c.dailyLimit) {
      EXPECT_EQ(AdCenter::State().adType, AdType::UnLockLand);
    }
    // Ends the video in the rows that started one; only then can the reward have run.
    finishAd();
    EXPECT_EQ(ran, c.started);
    // A lock may remain only where the row set it by hand, so neither a finished video nor a
    // failed start leaves one behind. The count is tested first because reading a missing key with
    // [] would insert it.
    EXPECT_EQ(AdCenter::State().mADlock.count(AdType::LuckySpin) && AdCenter::State().mADlock[AdType::LuckySpin],
              c.otherVideoOfThisPlacement);
    if (message()) message()->node()->setActive(false);
  }
}

TEST_F(RewardedVideo, AbandonedVideoRunsNoRewardShowsTheToastAndLeavesNoLock) {
  SetGroup("B");
  int rewards = 0;
  // Abandon means the video closes without being watched to the end. The close still releases the
  // lock and starts the cool-down, but the reward and the verification prompt are skipped.
  side().ads().setNextRewardedOutcome(RewardedOutcome::Abandon);
  ASSERT_TRUE(AdCenter::PlayRewardVideo(AdType::SignRp, [&] { ++rewards; }));
  finishAd();
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(toastText(), "广告未正常播放完成");
  EXPECT_TRUE(AdCenter::State().mADlock.empty());
  // The cool-down starts for every closed video in group B; no verification prompt.
  EXPECT_EQ(coolDownResets, 1);
  EXPECT_EQ(verifyPrompts, 0);
  // The next request for the same placement plays.
  coolDown = 0;
  // Group B would refuse this request during the cool-down, which is why it was set to 0 first.
  // That it plays shows the abandoned video left no lock on the placement.
  EXPECT_TRUE(AdCenter::PlayRewardVideo(AdType::SignRp, [&] { ++rewards; }));
  finishAd();
  EXPECT_EQ(rewards, 1);
}

TEST_F(RewardedVideo, TwoRequestsForOnePlacementBeforeTheCloseStartOneVideo) {
  int rewards = 0;
  ASSERT_TRUE(AdCenter::PlayRewardVideo(AdType::LandWater, [&] { ++rewards; }));
  // The refused request's callback adds 10, so the count would give it away if it replaced the
  // first callback or ran beside it. The total stays at 1 after the close.
  EXPECT_FALSE(AdCenter::PlayRewardVideo(AdType::LandWater, [&] { rewards += 10; }));
  EXPECT_EQ(messageShown(), "");
  finishAd();
  EXPECT_EQ(rewards, 1);
  // Asking again works as soon as the close has released the placement.
  EXPECT_TRUE(AdCenter::PlayRewardVideo(AdType::LandWater, [&] { ++rewards; }));
  finishAd();
  EXPECT_EQ(rewards, 2);
}

TEST_F(RewardedVideo, UnreadableAdInformationStillGrantsTheReward) {
  // Covers empty text, text that is not JSON, a record without revenue and a revenue that is not a
  // number. In all four the reward is granted and reven keeps the 0.5 set beforehand, so
  // unreadable information never overwrites an earlier value.
  for (const char* info : {"", "not json", R"({"network_firm_id": 15})", R"({"publisher_revenue": "abc"})"}) {
    SCOPED_TRACE(info);
    int rewards = 0;
    AdReport::Get().reven = "0.5";
    ASSERT_TRUE(AdCenter::PlayRewardVideo(AdType::ClaimAll, [&] { ++rewards; }));
    side().ads().pressClose();  // stop the simulated one; its events are replaced below
    // Completion comes first and the close second, the order in which a watched video reports. The
    // reward is counted after both.
    AdCenter::OnAndroidRewardVideoComplete("", "", 2);
    AdCenter::OnAndroidRewardVideoClose(info, "", 2);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(AdReport::Get().reven, "0.5");
    finishAd();
  }
}

// Passing false runs the fixture without the Android side, where no video is played and no close
// event is needed.
class DesktopRewardedVideo : public AdsTest {
 protected:
  DesktopRewardedVideo() : AdsTest(false) {}
};

TEST_F(DesktopRewardedVideo, RewardComesAtOnceAndStartsTheCoolDownInGroupB) {
  SetGroup("B");
  int rewards = 0;
  // The reward has already run when the call returns, so no finishAd() is needed. The cool-down
  // starts at 5 s in group B and the very next request is refused with that number in the dialog.
  EXPECT_TRUE(AdCenter::PlayRewardVideo(AdType::BubbleRp, [&] { ++rewards; }));
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(coolDown, 5);
  EXPECT_EQ(verifyPrompts, 1);
  EXPECT_FALSE(AdCenter::PlayRewardVideo(AdType::BubbleRp, [&] { ++rewards; }));
  EXPECT_EQ(messageShown(), "视频冷却中，请稍后再试|确定(5)s");
  // The ad report parameters keep their first values on the desktop.
  EXPECT_EQ(AdReport::Get().network_id, "Default");
}

TEST(AdInformation, RevenueNormalisationAndNetworkNames) {
  struct Case {
    const char* revenue;
    std::optional<std::string> normalised;
  };
  // Exponent notation becomes plain decimals: 1.5E-05 is 0.000015 and 3.2E-4 is 0.00032. Blanks
  // around a number are dropped. Empty text, words, an unfinished exponent and "inf" give no
  // value, and a close with such a revenue leaves the last one in place.
  const Case cases[] = {
      {"1.5E-05", "0.000015"}, {"0.0125", "0.0125"}, {"3.2E-4", "0.00032"}, {"1.2e-4", "0.00012"},
      {"12", "12"},            {" 0.5 ", "0.5"},     {"", std::nullopt},    {"abc", std::nullopt},
      {"1.5E", std::nullopt},  {"inf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AdCenter::NormaliseRevenue(c.revenue), c.normalised) << c.revenue;

  EXPECT_EQ(NetworkNameConfig::GetNetWorkNameByID(15), "穿山甲Pangle");
  EXPECT_EQ(NetworkNameConfig::GetNetWorkNameByID(28), "快手");
  EXPECT_EQ(NetworkNameConfig::GetNetWorkNameByID(66), "TopOn Adx");
  // An id without an entry gives the text "NONE", never an empty name.
  EXPECT_EQ(NetworkNameConfig::GetNetWorkNameByID(18), "NONE");
  EXPECT_EQ(NetworkNameConfig::GetNetWorkNameByID(0), "NONE");

  // The unknown key "x" is ignored. Only a JSON object is accepted: an array and a cut-off text
  // both give no result.
  auto info = TopOnAdInfo::Parse(
      R"({"network_placement_id":"p1","publisher_revenue":"1.5E-05","network_firm_id":8,"reward_custom_data":"c","x":1})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->network_placement_id, "p1");
  EXPECT_EQ(info->GetNetworkNmae(), "腾讯广告");
  EXPECT_EQ(info->reward_custom_data, "c");
  EXPECT_FALSE(TopOnAdInfo::Parse("[1]"));
  EXPECT_FALSE(TopOnAdInfo::Parse("{"));
}

class AdReportFields : public AdsTest {};

TEST_F(AdReportFields, RequestsAfterAVideoCarryTheFiveFieldsInOrder) {
  AdReport::Get().click_times = 3;
  AdReport::Get().reward_custom_data = "sim-7";
  AdReport::Get().reven = "0.000015";
  AdReport::Get().ad_source = "快手";
  AdReport::Get().network_id = "p9";
  APIRequest request("land/claim", "post", nullptr, "");
  // Appends the current AdReport values to a request that is about to be sent; the forms keep the
  // order of insertion, which the list of names below relies on.
  AdCenter::AddAdReportParams(request);
  std::vector<std::string> names;
  for (auto& [k, v] : request.forms.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"network_click", "network_extra_id", "network_worth", "ad_source",
                                             "network_id"}));
  EXPECT_EQ(request.forms["network_click"], "3");
  EXPECT_EQ(request.forms["network_extra_id"], "sim-7");
  EXPECT_EQ(request.forms["network_worth"], "0.000015");
  EXPECT_EQ(request.forms["ad_source"], "快手");
  EXPECT_EQ(request.forms["network_id"], "p9");

  // The initial values before any video.
  AdReport::Get() = AdReport{};
  // With a fresh AdReport the fields are still all sent. The custom data, which has no value yet,
  // goes out as empty text.
  APIRequest first("land/claim", "post", nullptr, "");
  AdCenter::AddAdReportParams(first);
  EXPECT_EQ(first.forms["network_worth"], "0.001");
  EXPECT_EQ(first.forms["network_extra_id"], "");
  EXPECT_EQ(first.forms["network_click"], "0");
}

TEST_F(AdReportFields, ClickCountReadsOnlyWholeNumbers) {
  // The rows depend on each other: a value that is not a whole number leaves the count as it was.
  // After "4" the next two keep 4, and after "12" the "3.5" keeps 12 and is not cut to 3.
  for (auto [value, expected] : std::vector<std::pair<std::string, int>>{{"4", 4}, {"x", 4}, {"", 4}, {"12", 12}, {"3.5", 12}}) {
    AdCenter::ClickTimes(value, 2);
    EXPECT_EQ(AdReport::Get().click_times, expected) << value;
  }
}

}  // namespace
}  // namespace farm::testing

namespace farm::testing {
namespace {

// Counts the entries for one action in the bridge journal. The journal keeps growing during a
// test, so loops take the count before and after and compare the difference.
int calls(const android::StandIn& side, int action) {
  return int(std::count_if(side.journal().begin(), side.journal().end(),
                           [action](const android::BridgeCall& c) { return c.action == action; }));
}

class Interstitial : public AdsTest {};

TEST_F(Interstitial, FifteenADayThenFullScreenOnes) {
  struct Case {
    int countBefore;
    bool interReady;
    bool fullReady;
    int inters;  // PlayInterAD calls
    int fulls;   // PlayFullInter calls
    int countAfter;
  };
  // Ordinary ones raise the count up to 15, full-screen ones leave it alone. At 13 a missing
  // ordinary ad is not replaced by a full-screen one. At 14 the ordinary one brings the count to
  // 15 and a full-screen one follows if it is ready; from 15 on only full-screen ones are asked
  // for.
  const Case cases[] = {
      {0, true, true, 1, 0, 1},   {13, true, true, 1, 0, 14}, {13, false, true, 0, 0, 13},
      // The day's fifteenth: an ordinary one, then at once a full-screen one.
      {14, true, true, 1, 1, 15}, {14, true, false, 1, 0, 15}, {15, true, true, 0, 1, 15},
      {15, true, false, 0, 0, 15}, {40, true, true, 0, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.countBefore));
    // The count is stored under the server's day followed by "_inter", so a change of day reads a
    // key that has no value yet and gives 0.
    LocalData::SetInt("2026-12-24_inter", c.countBefore);
    side().ads().setReady(android::AdForm::Interstitial, c.interReady);
    side().ads().setReady(android::AdForm::FullScreen, c.fullReady);
    int inters = calls(side(), ZBUtils::ACTION_VOID_PLAY_INTER_AD);
    int fulls = calls(side(), ZBUtils::ACTION_VOID_PLAY_Full_Inter);
    AdCenter::TryShowInter(false);
    EXPECT_EQ(calls(side(), ZBUtils::ACTION_VOID_PLAY_INTER_AD) - inters, c.inters);
    EXPECT_EQ(calls(side(), ZBUtils::ACTION_VOID_PLAY_Full_Inter) - fulls, c.fulls);
    EXPECT_EQ(AdCenter::GetInterCount(), c.countAfter);
    // While one is on screen no other is asked for; its close frees the way.
    if (c.inters + c.fulls > 0) {
      EXPECT_TRUE(AdCenter::State().interShowIng);
      AdCenter::TryShowInter(false);
      EXPECT_EQ(AdCenter::GetInterCount(), c.countAfter);
      finishAd();
      finishAd();
    }
    // Also holds in the rows where nothing was ready, so a request that shows no ad leaves the
    // flag clear and does not block the next one.
    EXPECT_FALSE(AdCenter::State().interShowIng);
  }
  // A new server day starts the count again.
  Player::Get().SetDate("2026-12-25");
  EXPECT_EQ(AdCenter::GetInterCount(), 0);
}

TEST_F(Interstitial, ImpressionReportsTellOrdinaryFromFullScreen) {
  size_t before = reports("api/ad_worth").size();
  LocalData::SetInt("2026-12-24_inter", 0);
  AdCenter::TryShowInter(false);
  finishAd();
  // A stored count of 15 forces the full-screen kind. The first ad was finished beforehand, so it
  // no longer stands in the way, and its report comes first in the list.
  LocalData::SetInt("2026-12-24_inter", 15);
  AdCenter::TryShowInter(false);
  finishAd();
  ASSERT_TRUE(pumpUntil([&] { return reports("api/ad_worth").size() >= before + 2; }));
  // Indexing from `before` skips the reports that were there at the start.
  eng::Json all = reports("api/ad_worth");
  EXPECT_EQ(all[before]["params"]["type"], "2003");
  EXPECT_EQ(all[before + 1]["params"]["type"], "2004");
  EXPECT_EQ(all[before + 1]["params"]["revenue"], "0.00065");
}

TEST_F(Interstitial, DebugButtonsPlayOrSayWhatIsNotLoaded) {
  DebugController debug;
  struct Case {
    bool full;
    bool ready;
    std::string toast;
  };
  // The full-screen button plays at a count of 0, unlike TryShowInter, which waits for the
  // fifteenth. When the ad is not loaded, the toast names the kind and nothing starts.
  const Case cases[] = {{false, false, "插屏尚未加载完成"}, {true, false, "全屏插屏尚未加载完成"}, {false, true, ""}, {true, true, ""}};
  for (const Case& c : cases) {
    side().ads().setReady(c.full ? android::AdForm::FullScreen : android::AdForm::Interstitial, c.ready);
    LocalData::SetInt("2026-12-24_inter", 0);
    if (c.full) debug.OnClickFullInter();
    else debug.OnClickInter();
    EXPECT_EQ(toastText(), c.toast);
    EXPECT_EQ(side().ads().playing().has_value(), c.ready);
    finishAd();
    frames(120);  // the toast goes
  }
}

class NativeAndBanner : public AdsTest {};

TEST_F(NativeAndBanner, OneOfEachSharedByThePanels) {
  struct Pos {
    float y;
    float fraction;
  };
  // The fraction is 0.5 - y / 1920, counted from the top: 480 gives 0.5 - 0.25 = 0.25, and the
  // edges at 960 and -960 give 0 and 1.
  for (Pos p : {Pos{0, 0.5f}, Pos{480, 0.25f}, Pos{-960, 1.0f}, Pos{960, 0.0f}})
    EXPECT_FLOAT_EQ(AdCenter::GetPosY(p.y), p.fraction) << p.y;

  AdCenter::TryShowNative(480);
  // A native ad is already showing, so this request makes no bridge call and the position stays at
  // 0.25 instead of moving to 0.5. Hiding is just as idempotent: the second call sends nothing.
  AdCenter::TryShowNative(0);
  EXPECT_EQ(calls(side(), ZBUtils::ACTION_VOID_SHOW_NATIVE_AD), 1);
  EXPECT_EQ(side().ads().nativePosition(), 0.25);
  AdCenter::HideNative();
  AdCenter::HideNative();
  EXPECT_EQ(calls(side(), ZBUtils::ACTION_VOID_DES_NATIVE_AD), 1);
  EXPECT_FALSE(side().ads().nativePosition());

  AdCenter::TryShowBanner();
  // The banner follows the same rule: two requests load one and two hides remove it once.
  AdCenter::TryShowBanner();
  EXPECT_EQ(calls(side(), ZBUtils::ACTION_VOID_LOAD_BANNER_AD), 1);
  EXPECT_TRUE(side().ads().bannerShown());
  AdCenter::HideBanner();
  AdCenter::HideBanner();
  EXPECT_EQ(calls(side(), ZBUtils::ACTION_VOID_DES_BANNER_AD), 1);
  EXPECT_FALSE(side().ads().bannerShown());
}

TEST_F(NativeAndBanner, PanelBasesShowTheirAdWhileActive) {
  // The message dialog is a native-ad panel with its anchor "native".
  Message::Show("text", 0);
  frames(1);
  EXPECT_TRUE(side().ads().nativePosition());
  // Closing the dialog through its button takes the native ad away with it; the frames give the
  // panel time to close.
  tap(message()->btn_ok->node());
  frames(30);
  EXPECT_FALSE(message()->node()->activeSelf());
  EXPECT_FALSE(side().ads().nativePosition());

  eng::Node* node = app().world().createRoot("LuckySpin");
  // The node is inactive when the component is added, so the banner appears through the activation
  // itself. No frame runs in between: showing and hiding happen within setActive.
  node->setActive(false);
  node->addComponent<BannerBase>();
  node->setActive(true);
  EXPECT_TRUE(side().ads().bannerShown());
  node->setActive(false);
  EXPECT_FALSE(side().ads().bannerShown());
}

class AdShowListenerTest : public AdsTest {};

TEST_F(AdShowListenerTest, CallsFromAnyThreadAreReportedOnTheMainThread) {
  AndroidNative::InitListener();
  auto onAdShow = side().adShowListener().onAdShow;
  ASSERT_TRUE(onAdShow);
  size_t before = reports("api/ad_show").size();
  constexpr int kThreads = 4, kEach = 6;
  // Starts 4 threads with 6 calls each and keeps running `meanwhile` on this thread until all have
  // finished. What happens during that time is the only difference between the two rounds.
  auto callFromThreads = [&](int round, const std::function<void()>& meanwhile) {
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    // The thread number is captured by value because the loop changes it. The rest is captured by
    // reference and outlives the threads, which are joined before the function returns.
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          onAdShow("{\"round\":" + std::to_string(round) + ",\"thread\":" + std::to_string(t) + "}");
        ++done;
      });
    while (done < kThreads) meanwhile();
    for (auto& th : threads) th.join();
  };
  // Without a main-thread frame the calls only wait in the inbox: nothing is built or sent.
  callFromThreads(1, [] {});
  // All 4 x 6 = 24 calls have to be waiting, none lost to a race between the threads, and no
  // request may have been started.
  EXPECT_EQ(Context::current().singleton<AdShowListenerSlot>().inbox->size(), size_t(kThreads * kEach));
  EXPECT_EQ(TNetwork::Instance()->InFlight(), 0u);
  // With frames running meanwhile, each is handed over once.
  callFromThreads(2, [this] { frames(1); });
  // The 24 calls from the first round are still in the inbox and go out as well, so 2 x 24 = 48
  // new reports are due.
  ASSERT_TRUE(pumpUntil([&] { return reports("api/ad_show").size() >= before + 2 * kThreads * kEach; }, 20));
  // Waits for the last requests to finish, so that a call handed over twice would push the exact
  // count below past 48.
  pumpUntil([] { return TNetwork::Instance()->InFlight() == 0; });
  EXPECT_EQ(reports("api/ad_show").size(), before + 2 * kThreads * kEach);
}

}  // namespace
}  // namespace farm::testing
