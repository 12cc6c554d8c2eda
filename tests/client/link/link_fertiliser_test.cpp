// The fertiliser bar and the link red envelope against the in-process stand-in game server.
#include <gtest/gtest.h>

#include <string>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/local_data.h"
#include "client/farm/farm_controller.h"
#include "client/farm/land_attr.h"
#include "client/link/eliminate_attr.h"
#include "client/link/eliminate_controller.h"
#include "client/net/api.h"
#include "client/play/land_event_panel.h"
#include "client/play/red_bag_panel.h"
#include "engine/ui/text.h"
#include "tests/client/link/link_fixture.h"

namespace farm {
namespace {

// Starts each test with a guest logged in, five fertilisations left today, one growing crop and
// the link guide done. The player values are set after guestLogin, so nothing the login loads can
// replace them.
class LinkFertiliserTest : public testing::LinkSceneTest {
 protected:
  LinkFertiliserTest() : LinkSceneTest(testing::ServerScope::PerTest) {
    GConfig::Get().daily_ad_limit = 100;
    userId = guestLogin();
    Player::Get().SetDailyManureLife(5);
    GrowFirstPlot(true);
    Deal(true);
  }
  // The first plot planted a minute ago on a ten-minute crop, or ripe an hour ago.
  void GrowFirstPlot(bool growing) {
    // With a 600 s crop, planting 60 s ago leaves 540 s to grow, while 3600 s ago is long ripe.
    // The land list is replaced by this single plot, so it alone decides whether anything is
    // growing.
    GConfig::Get().landCD = {600};
    GConfig::Get().landGrow = {60};
    int64_t now = API::Get()->GetServerTime();
    int64_t planted = growing ? now - 60 : now - 3600;
    farm::LandGameBean land = Player::Get().Land();
    land.lands = {LandInfoBean{planted, planted, 100}};
    Player::Get().SetLandInfo(land);
  }
  // The reset drops the fault of an earlier case first, and a null value stops there, leaving a
  // server without faults. In a fault, count 1 spoils one answer; count 0 stays until the next
  // reset, so resends meet it too.
  void Fault(const eng::Json& f) {
    servers().controlPost("reset", eng::Json::object());
    if (!f.is_null()) servers().controlPost("fault", f);
  }
  // Takes any score, not only a full one: 670 shows 45 %. The field, the stored value and the
  // drawn bar are set together so that they agree at the start.
  void FullBar(int score = 1500) {
    board->currentScore = score;
    LocalData::SetInt(PrefKey::EliminateScore, score);
    board->SetProgressUI();
  }
  int Stored() { return LocalData::GetInt(PrefKey::EliminateScore, -1); }

  std::string userId;
};

TEST_F(LinkFertiliserTest, AFullBarFertilisesTheFarmForFreeAndTheNextBarNeedsMore) {
  Fault(nullptr);
  FullBar();
  TapFertilise();
  auto* dialog = app().world().findFirst<LandEventPanel>();
  ASSERT_TRUE(dialog && dialog->node()->activeInHierarchy()) << "a full bar asks first";
  EXPECT_EQ(dialog->event, LandEvent::SHIFEI);
  EXPECT_EQ(board->currentScore, 1500);
  tap(dialog->btn_event_noad->node());
  EXPECT_EQ(board->currentScore, 0) << "spent before the answer, so it cannot be spent twice";
  EXPECT_EQ(Stored(), 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(Player::Get().GameCount().game_manure_count, 1);
  EXPECT_EQ(Player::Get().DailyManureLife(), 4);
  EXPECT_EQ(Percent(), "0%");
  board->currentScore = 1500;
  board->SetProgressUI();
  EXPECT_EQ(Percent(), "13%") << "the second bar needs 12000 points";
}

TEST_F(LinkFertiliserTest, AFailedGameManureGivesTheBarAndTheStoredScoreBack) {
  // The refusal has count 1, so a second send would get a normal answer and keep the bar spent;
  // the case passes only if a refusal by code is final. The other faults stay in force, so every
  // resend fails as well.
  struct Case {
    const char* what;
    eng::Json fault;
  } cases[] = {
      {"HTTP status 502", {{"path", "game/manure"}, {"count", 0}, {"http_status", 502}}},
      {"refused by code", {{"path", "game/manure"}, {"count", 1}, {"code", 2008}}},
      {"connection dropped", {{"path", "game/manure"}, {"count", 0}, {"drop", true}}},
      {"not JSON", {{"path", "game/manure"}, {"count", 0}, {"body", "<html>busy</html>"}}},
  };
  for (const Case& c : cases) {
    Fault(c.fault);
    // 1600 lies above the target, so handing back just the 1500 of a full bar would be noticed.
    FullBar(1600);
    board->GameManure();
    EXPECT_EQ(Stored(), 0) << c.what;
    ASSERT_TRUE(settle()) << c.what;
    EXPECT_EQ(board->currentScore, 1600) << c.what;
    EXPECT_EQ(Stored(), 1600) << c.what;
    EXPECT_EQ(Percent(), "100%") << c.what;
    EXPECT_EQ(Player::Get().GameCount().game_manure_count, 0) << c.what;
  }
}

TEST_F(LinkFertiliserTest, PointsScoredWhileTheRequestIsInFlightAreKeptWhenItFails) {
  Fault({{"path", "game/manure"}, {"count", 1}, {"code", 2008}, {"delay_ms", 300}});
  FullBar();
  board->GameManure();
  // The 300 ms delay keeps the request open while three cleared cells score 165 on the emptied
  // bar. The failure must add the spent 1500 to that, giving 1665; writing the old score back
  // would lose the 165.
  board->EliminateScore(3);
  EXPECT_EQ(Stored(), 165);
  ASSERT_TRUE(settle());
  EXPECT_EQ(board->currentScore, 1665);
  EXPECT_EQ(Stored(), 1665);
}

TEST_F(LinkFertiliserTest, WithNoFertilisationLeftTodayTheButtonOnlySaysSo) {
  Player::Get().SetDailyManureLife(0);
  FullBar();
  TapFertilise();
  EXPECT_EQ(toastText(), "今日施肥次数已达上限");
  EXPECT_EQ(board->currentScore, 1500);
  EXPECT_EQ(API::Get() ? API::Get()->PendingRequests() : 0u, 0u);
}

TEST_F(LinkFertiliserTest, WithEveryCropRipeNeitherBarSpendsAnythingAndTheToastSaysWhy) {
  // Fertiliser only speeds growth: with nothing growing the bar, the day's count and the
  // video stay unspent, whether the bar is full (free) or not (video), or the crop ripened
  // while the dialog was open.
  struct Case {
    const char* what;
    int score;
    bool ripensInDialog;
  } cases[] = {{"full bar", 1500, false}, {"bar at 2 %", 30, false}, {"ripe while the dialog is open", 1500, true}};
  for (const Case& c : cases) {
    Fault(nullptr);
    // The third case starts with a growing crop, since otherwise the dialog would not open; the
    // others start ripe and are turned down at the button.
    GrowFirstPlot(c.ripensInDialog);
    FullBar(c.score);
    TapFertilise();
    if (c.ripensInDialog) {
      auto* dialog = app().world().findFirst<LandEventPanel>();
      ASSERT_TRUE(dialog && dialog->node()->activeInHierarchy()) << c.what;
      // The crop ripens under the open dialog, so the tap has to look at the plots again rather
      // than rely on the check that opened it.
      GrowFirstPlot(false);
      tap(dialog->btn_event_noad->node());
    }
    EXPECT_EQ(toastText(), "作物都已成熟，先收获再施肥吧") << c.what;
    EXPECT_EQ(API::Get()->PendingRequests(), 0u) << c.what;
    EXPECT_EQ(board->currentScore, c.score) << c.what;
    EXPECT_EQ(Stored(), c.score) << c.what;
    EXPECT_EQ(Player::Get().DailyManureLife(), 5) << c.what;
    run(1.5);  // the toast goes
  }
}

TEST_F(LinkFertiliserTest, ABarThatIsNotFullFertilisesAfterAVideoAndKeepsItsPoints) {
  Fault(nullptr);
  FullBar(670);
  TapFertilise();  // off Android the video counts as watched at once
  ASSERT_TRUE(settle());
  EXPECT_EQ(Player::Get().DailyManureLife(), 4) << "land/manure answered";
  EXPECT_EQ(board->currentScore, 670);
  EXPECT_EQ(Player::Get().GameCount().game_manure_count, 0);
}

TEST_F(LinkFertiliserTest, EitherFertiliserReachesTheFarmOnScreen) {
  // The link game tells the farm through the bus: the farm plays its fertiliser animation and
  // redraws its plots from the answer.
  struct Case {
    const char* what;
    int score;
  } cases[] = {{"full bar, free", 1500}, {"bar at 45 %, after a video", 670}};
  FarmController* farmView = FarmController::Instance();
  ASSERT_TRUE(farmView && farmView->spine_sf && !farmView->lands.empty() && farmView->lands[0]);
  LandAttr* plot = farmView->lands[0].get();
  for (const Case& c : cases) {
    Fault(nullptr);
    GrowFirstPlot(true);
    // An empty record puts the plot on screen back to Default, while the player's land still holds
    // the growing crop. A different status later must come from the redraw.
    plot->SetData(LandInfoBean{});
    ASSERT_EQ(plot->Status(), LandStatus::Default) << c.what;
    ASSERT_FALSE(farmView->spine_sf->node()->activeInHierarchy()) << c.what;
    FullBar(c.score);
    TapFertilise();
    // Only a full bar opens the dialog. One from the first case may still exist while hidden, so
    // being found is not enough to tap it.
    if (auto* dialog = app().world().findFirst<LandEventPanel>(); dialog && dialog->node()->activeInHierarchy())
      tap(dialog->btn_event_noad->node());
    ASSERT_TRUE(settle()) << c.what;
    bool played = false;
    // The animation hides itself again, so a single look could miss it; each frame is sampled, and
    // played stays set once it was seen.
    for (int f = 0; f < 240; ++f) {
      played = played || farmView->spine_sf->node()->activeInHierarchy();
      frames(1);
    }
    EXPECT_TRUE(played) << c.what;
    EXPECT_NE(plot->Status(), LandStatus::Default) << c.what << ": the plots show the answer";
    EXPECT_FALSE(farmView->spine_sf->node()->activeInHierarchy()) << c.what;
  }
}

// Six YuMi in a hook at the bottom left: a long chain.
const std::vector<std::string> kSixInAHook = {"12121", "34343", "11143", "11123"};
// The path runs right along row 0, up, and back left along row 1, each step to a neighbour. These
// six are the 1s at the start of the last two strings above, as SetTypes takes the top row first.
const std::vector<std::pair<int, int>> kHook = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};

TEST_F(LinkFertiliserTest, TheLongChainThatReachesTheTargetOpensTheLinkEnvelopeAndItsFreeClaimPays) {
  Fault(nullptr);
  board->envelope.waitTimes = 0;
  board->envelope.triggerTimes = board->envelope.tartgetTimes - 1;
  SetTypes(kSixInAHook);
  Drag(kHook);
  auto* offer = app().world().findFirst<RedBagPanel>();
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(offer->node()->activeInHierarchy());
  EXPECT_EQ(offer->type, RedBagType::Link);
  EXPECT_FALSE(offer->isGold);
  tap(offer->trans_get);
  EXPECT_EQ(board->envelope.waitTimes, 0) << "the counters wait for the answer";
  ASSERT_TRUE(settle());
  EXPECT_EQ(board->envelope.waitTimes, 8);
  EXPECT_EQ(board->envelope.triggerTimes, 0);
  auto* result = app().world().findFirst<RedBagRewardPanel>();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->node()->activeInHierarchy());
}

// Closing needs no answer, so the counters are read right after the tap without settle; a claim
// changes them only once its answer is in.
TEST_F(LinkFertiliserTest, AClosedLinkEnvelopeSendsNothingAndStartsTheWaitAtOnce) {
  board->envelope.waitTimes = 0;
  board->envelope.triggerTimes = board->envelope.tartgetTimes - 1;
  SetTypes(kSixInAHook);
  Drag(kHook);
  auto* offer = app().world().findFirst<RedBagPanel>();
  ASSERT_TRUE(offer && offer->node()->activeInHierarchy());
  run(2.6);  // the close button shows 2.5 s after the offer
  tap(offer->btn_close);
  EXPECT_EQ(board->envelope.waitTimes, 8);
  EXPECT_EQ(API::Get() ? API::Get()->PendingRequests() : 0u, 0u);
}

}  // namespace
}  // namespace farm

namespace farm {
namespace {

TEST_F(LinkFertiliserTest, AFailedLinkEnvelopeClaimStartsTheCountersAgain) {
  struct Case {
    const char* what;
    eng::Json fault;
  } cases[] = {
      {"refused", {{"path", "line/no_ad"}, {"count", 1}, {"code", 3004}}},
      {"never readable", {{"path", "line/no_ad"}, {"count", 0}, {"body", "<html>oops</html>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fault(c.fault);
    // The case before cleared cells and its claim set the wait to 8. A fresh deal gives SetTypes a
    // cell in every entry, and the counters are set again below.
    Deal(true);
    board->envelope.waitTimes = 0;
    board->envelope.triggerTimes = board->envelope.tartgetTimes - 1;
    SetTypes(kSixInAHook);
    Drag(kHook);
    auto* offer = app().world().findFirst<RedBagPanel>();
    ASSERT_TRUE(offer && offer->node()->activeInHierarchy());
    tap(offer->trans_get);
    ASSERT_TRUE(settle());
    // A failed claim ends on the same 8 and 0 as a paid one, so a server that keeps failing does
    // not bring the offer back at the next long chain.
    EXPECT_EQ(board->envelope.waitTimes, 8);
    EXPECT_EQ(board->envelope.triggerTimes, 0);
  }
}

}  // namespace
}  // namespace farm
