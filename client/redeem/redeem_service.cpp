/*
 * Sends the three redemption calls and moves their answers into the player and a state shared by
 * all callers. The history list and the in-flight flag live in one RedeemState per context.
 * RedeemAply raises the flag before sending and both of its handlers lower it, while the other two
 * calls run without such a guard.
 */
#include "client/redeem/redeem_service.h"

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/records/json_interface.h"
#include "client/core/records/json_tool.h"
#include "client/net/ad_report.h"
#include "client/net/api.h"
#include "client/net/game_call.h"
#include "client/net/log_mask.h"
#include "client/redeem/redeem_rules.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"
#include "engine/base/log.h"

namespace farm {

namespace {

struct RedeemState {
  std::optional<std::vector<RedeemHistoryBean>> list;
  bool applying = false;
};

RedeemState& state() { return Context::current().singleton<RedeemState>(); }

struct HistoryAnswer {
  std::optional<std::vector<RedeemHistoryBean>> cash_history;
  FARM_FIELDS(cash_history)
};

// Optional, so that the handler can tell a part the answer lacks from one that is zero.
struct ApplyAnswer {
  std::optional<AnswerBalance> balance;
  std::optional<RedeemInfoBean> cash;
  FARM_FIELDS(balance, cash)
};

struct RewardAnswer {
  std::optional<AnswerBalance> balance;
  int chips = 0;
  FARM_FIELDS(balance, chips)
};

}  // namespace

std::optional<std::vector<RedeemHistoryBean>>& RedeemService::list() { return state().list; }

bool RedeemService::Applying() { return state().applying; }

// An answer without `cash_history` also leaves the former list in place.
void RedeemService::RedeemHistory() {
  GameCall::Send<HistoryAnswer>(GameCall::Post("cash/history"), [](HistoryAnswer& a) {
    if (a.cash_history) state().list = std::move(*a.cash_history);
  });
}

bool RedeemService::RedeemAply(int order, std::function<void()> action) {
  if (state().applying) return false;
  // Also returns false when no request could be made. The flag is raised only after this test;
  // raised earlier, it would stay up with no answer to lower it and block later withdrawals.
  auto r = GameCall::Post("cash/apply");
  if (!r) return false;
  r->AddParam("order", order);
  state().applying = true;
  Loading::Show();
  GameCall::Send<ApplyAnswer>(
      r,
      [action](ApplyAnswer& a) {
        state().applying = false;
        // Without both the answer says nothing certain: treat it as a failure, change nothing.
        if (!a.balance || !a.cash) {
          Loading::Hide();
          Toast::Message(RedeemRules::kFailed, 1.2f);
          return;
        }
        Player& player = Player::Get();
        // Both are stored before `action` runs, because the panel's callback rebuilds itself from
        // Player.
        player.SetBalance(*a.balance);
        player.SetRedeemInfo(*a.cash);
        if (action) action();
        Loading::Hide();
      },
      [](int64_t, const std::string&) {
        state().applying = false;
        Toast::Message(RedeemRules::kFailed, 1.2f);
        Loading::Hide();
      });
  return true;
}

// `action` runs even if the answer has no balance, with 0 chips if that field is missing too. On
// failure it does not run and no toast appears; only the cover goes.
void RedeemService::RedeemReward(std::function<void(int chips)> action) {
  auto r = GameCall::Post("cash/reward", WithAd::Yes);
  if (!r) return;
  r->AddSuccessedHandler([](const JsonValue& data) {
    if (Debuger::EnableLog()) Debuger::Log("提现红包返回:" + MaskedText(data));
  });
  Loading::Show();
  GameCall::Send<RewardAnswer>(
      r,
      [action](RewardAnswer& a) {
        Loading::Hide();
        if (a.balance) Player::Get().SetBalanceCache(*a.balance);
        if (action) action(a.chips);
      },
      [](int64_t, const std::string&) { Loading::Hide(); });
}

}  // namespace farm
