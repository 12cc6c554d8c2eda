/*
 * Runs the main scene's play session. onCreate lends hooks to other features; the login hook calls
 * InitByServerData, which starts the features found in the scene and ends in InitGameLogic. That
 * sets up ads and reports, starts the one-second Timer and records the login baselines. Timer
 * counts down the ad lock and the online red envelope and runs CheckVerify, while
 * TryShowRealVerify is reached through the ad centre's hook. Both stop once showVerify is set.
 * LogOut ends the timer and returns to the login panel, from where a session can start again.
 */
#include "client/app/game_controller.h"

#include <algorithm>
#include <cmath>

#include "client/account/common_service.h"
#include "client/account/game_const.h"
#include "client/account/gconfig.h"
#include "client/account/login_panel.h"
#include "client/account/player.h"
#include "client/account/verify_panel.h"
#include "client/app/api_hooks.h"
#include "client/ads/ad_center.h"
#include "client/ads/admin_service.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/scene/game_factory.h"
#include "client/core/local_data.h"
#include "client/core/utils/shared_random.h"
#include "client/farm/farm_controllers.h"
#include "client/farm/farm_service.h"
#include "client/invite/invite_controller.h"
#include "client/invite/invite_rank_api.h"
#include "client/link/eliminate_controller.h"
#include "client/net/api.h"
#include "client/play/guide_controller.h"
#include "client/play/red_bag_panel.h"
#include "client/rewards/other_menu.h"
#include "client/rewards/sign_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/ui_center.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/ui/pointer.h"

namespace farm {
namespace {
eng::App& app() { return Context::current().app(); }
}  // namespace

GameController* GameController::Instance() {
  return Context::installed() ? Context::current().singleton<InstanceSlot<GameController>>().get() : nullptr;
}

eng::Status GameController::load(eng::Fields& f) {
  f.ref("eliminate", eliminate);
  f.ref("farm", farm);
  f.ref("order", order);
  f.ref("bubble", bubble);
  f.ref("online", online);
  f.ref("guide", guide);
  f.ref("invite", invite);
  f.ref("topbar", topbar);
  f.ref("factory", factory);
  return {};
}

void GameController::onCreate() {
  Context& ctx = Context::current();
  // Several lambdas below capture this, so their installations are tied to this watch and their
  // handles are kept: they end with the controller and cannot call into a destroyed object.
  const eng::LifeWatch me = watch();
  published_ = ctx.singleton<InstanceSlot<GameController>>().publish(this, me);
  // The main scene may be the first one (tests, --scene Main): the transport needs its hooks.
  lent_.push_back(InstallApiHooks(me));
  // The login panel starts the game through this hook once login and configuration are in.
  lent_.push_back(ctx.hooks<LoginHooks>().install({[this] { InitByServerData(); }, [this] { LogOut(); }}, me));
  lent_.push_back(AdCenter::InstallHooks(
      {[this] { return AdLockLeftTime(); }, [this] { ResetAdLock(); }, [this] { TryShowRealVerify(); }}, me));
  lent_.push_back(ctx.hooks<RedBagHooks>().install({[this] { ResetOnlineRBTimes(); }}, me));
  // The fly-ins of the top bar take their pictures from the main scene's pool.
  if (GameFactory* pool = factory.get())
    lent_.push_back(ctx.singleton<InstanceSlot<GameFactory>>().publish(pool, pool->watch()));
  lent_.push_back(ctx.hooks<LinkHost>().install({[this] { AddOnlineRBTimes(); }}, me));
  MenuHooks menu;
  menu.InviteReady = [] {
    InviteController* c = InviteController::Instance();
    return c && c->IsReady();
  };
  menu.RankReady = [] { return InviteRankApi::config_data().has_value(); };
  menu.UpdateRankConfig = [] { InviteRankApi::UpdateInviteRankConfig(nullptr); };
  lent_.push_back(ctx.hooks<MenuHooks>().install(std::move(menu), me));
}

void GameController::onUpdate(float) {
  if (!app().pointer().keyPressedThisFrame(eng::Key::F2)) return;
  // Only a logged-in player can be verified (over the login panel the puzzle would cover the only
  // way back in), and a second press leaves a running puzzle alone: showing it again would restart
  // its 30 seconds, so repeated presses could keep it up for ever.
  VerifyPanel* open = UICenter::Get<VerifyPanel>();
  if (LocalData::GetString(PrefKey::UserAuth).empty() || (open && open->node()->activeInHierarchy())) return;
  UICenter::Show<VerifyPanel>();
}

// A reference the scene left empty is skipped. InitGameLogic comes last, so the features are
// initialised before the timer and the delayed panels start.
void GameController::InitByServerData() {
  if (auto* c = farm.get()) c->Init();
  if (auto* c = eliminate.get()) c->Init(false);
  if (auto* c = order.get()) c->Init();
  if (auto* c = topbar.get()) c->Init();
  if (auto* c = bubble.get()) c->Init();
  if (auto* c = online.get()) c->Init();
  if (auto* c = invite.get()) c->FetchInviteInfo();
  InviteRankApi::UpdateInviteRankConfig(nullptr);
  InitGameLogic();
}

void GameController::InitGameLogic() {
  ZBUtils::SetUserID(Player::Get().UserID() + "_" + Platform::AppflyersID());
  const GConfig& config = GConfig::Get();
  ZBUtils::InitADSDK(config.reward_unit_id, config.inter_unit_id, config.banner_unit_id, config.native_unit_id, "-1",
                     config.full_unit_id);
  CommonService::SendAliSecurity(ZBUtils::GetAliSecurity());
  InitCommonServer();
  InitGameEnv();
  TryShowPig();
  onlineRBTimes = 60;
  onlineRBLeft = 3;
  API* api = API::Get();
  // Baselines for UserLoginTime, PlayedSeconds and CheckVerify. Without an API both this value and
  // the later reading are 0, which makes the played time 0.
  loginTimeStamp = api ? api->GetServerTime() : 0;
  loginRealTime = app().clock().realTime();
  loginADCount = Player::Get().DailyAdCount();
}

void GameController::InitCommonServer() {
  std::string userId = Player::Get().UserID();
  AdminService::ReportLogin(userId);
  AdminService::ReportDevice(userId);
}

void GameController::InitGameEnv() {
  timer_.cancel();
  timer_ = app().scheduler().every(eng::realSeconds(1), [this] { Timer(); }, this, eng::FirstFire::AtOnce);
  ZBSound2D::PlayBackgroundMusic(AudioID::bg_bgm, 0.6f);
}

void GameController::TryShowPig() {
  app().scheduler().after(
      eng::realSeconds(1.5),
      [] {
        // The state is read when the delay has passed, not when it was set. The piggy panel wins;
        // the sign-in panel is considered only when the piggy condition fails.
        Player& player = Player::Get();
        if (player.PiggyInfo().chance == 1 && player.PiggyInfo().chips > 0) UICenter::Show<PiggyPanel>(true);
        else if (player.SignInfo().status == 1) UICenter::Show<SignPanel>();
      },
      this);
}

int64_t GameController::UserLoginTime() const {
  API* api = API::Get();
  return (api ? api->GetServerTime() : 0) - loginTimeStamp;
}

int64_t GameController::PlayedSeconds() const {
  // With 500 seconds by the server and 430.9 by the engine's clock the result is 430: past the 420
  // of TryShowRealVerify, short of the 600 of CheckVerify.
  return std::min(UserLoginTime(), int64_t(std::floor(app().clock().realTime() - loginRealTime)));
}

void GameController::TryShowRealVerify() {
  if (showVerify || PlayedSeconds() <= 420) return;
  // A draw of 20 or more counts as a miss and leaves the puzzle to a later call. After five misses
  // the draw is skipped, so the next call that gets this far shows it for certain.
  if (showFailCount < 5) {
    SharedRandom::ReseedFromClock();
    if (SharedRandom::Get().nextInt(0, 100) >= 20) {
      ++showFailCount;
      return;
    }
  }
  showVerify = true;
  UICenter::Show<VerifyPanel>();
}

void GameController::CheckVerify() {
  if (showVerify || PlayedSeconds() <= 600) return;
  // A daily count that has grown by five or more since login exempts the player. With loginADCount
  // at 3, a count of 7 still leads to the puzzle and 8 does not.
  if (Player::Get().DailyAdCount() - loginADCount > 4) return;
  VerifyPanel* panel = UICenter::Get<VerifyPanel>();
  // A puzzle already on screen, such as one opened with F2, leaves showVerify unset, so the check
  // repeats on the next tick.
  if (panel && panel->node()->activeInHierarchy()) return;
  showVerify = true;
  UICenter::Show<VerifyPanel>();
}

void GameController::Timer() {
  EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateBalance);
  if (adLockTimes >= 1) --adLockTimes;
  --onlineRBTimes;
  // While a panel is open the count runs on below zero; the envelope waits for a clear screen.
  if (onlineRBTimes <= 0 && onlineRBLeft >= 1 && UICenter::openPanels() == 0) {
    --onlineRBLeft;
    ShowOnlineRedBag();
  }
  CheckVerify();
}

void GameController::ShowOnlineRedBag() {
  RedBagPanel* offer = UICenter::Show<RedBagPanel>();
  if (!offer) return;
  // It captures nothing, so the callbacks below can keep copies that run after this method has
  // returned.
  auto result = [](int chips) {
    RedBagRewardPanel::ShowChips(chips, nullptr);
  };
  offer->Init(
      RedBagType::Online, false, [result] { FarmService::TimeRedBag(result); }, nullptr,
      [result] {
        FarmService::TimeRedBagNoAd([result](int chips) {
          result(chips);
          AdCenter::TryShowInter(false);
        });
      });
}

void GameController::LogOut() {
  // HideAll must precede Show, or it would close the login panel too. Stopping the timer keeps its
  // envelopes and puzzles from appearing over that panel, and the emptied token makes onUpdate
  // ignore F2.
  UICenter::HideAll();
  timer_.cancel();
  LocalData::SetString(PrefKey::UserAuth, "");
  UICenter::Show<LoginPanel>();
}

}  // namespace farm
