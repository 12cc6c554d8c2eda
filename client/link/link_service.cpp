/*
 * Sends the link game's requests and copies each answer into Player before the caller's
 * continuation runs, so that a screen redrawn there reads the new values. The red envelope calls
 * hand their continuations on to ClaimRedBag.
 */
#include "client/link/link_service.h"

#include <optional>
#include <string>
#include <utility>

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/core/event_center.h"
#include "client/net/game_call.h"
#include "client/play/red_bag_claim.h"

namespace farm {

namespace {

// The answer of a fertiliser; a member the answer leaves out changes nothing.
struct ManureAnswer {
  std::optional<LandGameBean> land;
  std::optional<AnswerBalance> balance;
  int manure_daily_life = 0;
  int game_manure_count = 0;
  FARM_FIELDS(land, balance, manure_daily_life, game_manure_count)
};

}  // namespace

void LinkService::LandSF(Action action) {
  GameCall::Send<ManureAnswer>(GameCall::Post("land/manure", WithAd::Yes), [action](ManureAnswer& a) {
    Player& player = Player::Get();
    if (a.land) player.SetLandInfo(*a.land);
    if (a.balance) player.SetBalance(*a.balance);
    // The answer's game_manure_count is not stored here, so this fertiliser leaves the bar's
    // target as it was.
    player.SetDailyManureLife(a.manure_daily_life);
    if (action) action();
  });
}

void LinkService::GameManure(Action action, Action failed) {
  GameCall::Send<ManureAnswer>(
      GameCall::Post("game/manure", WithAd::Yes),
      [action](ManureAnswer& a) {
        Player& player = Player::Get();
        if (a.balance) player.SetBalance(*a.balance);
        if (a.land) player.SetLandInfo(*a.land);
        // Sent after SetLandInfo, so that listeners redraw the new plots and not the old ones.
        EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateLand);
        player.SetManureCount(a.game_manure_count);
        player.SetDailyManureLife(a.manure_daily_life);
        // Runs last, because the controller's bar reads the manure count stored just above.
        if (action) action();
      },
      failed ? GameCall::Failed([failed](int64_t, const std::string&) { failed(); }) : GameCall::Failed());
}

void LinkService::LineRedBag(ChipsAction action, Action failed) {
  ClaimRedBag("line/claim", WithAd::Yes, "连线红包返回", std::move(action), std::move(failed));
}

// Differs from LineRedBag in its path and in leaving out the ad report, as no video was watched.
void LinkService::LineRedBagNoAd(ChipsAction action, Action failed) {
  ClaimRedBag("line/no_ad", WithAd::No, "连线红包无广告返回", std::move(action), std::move(failed));
}

}  // namespace farm
