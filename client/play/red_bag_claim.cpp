/*
 * Posts a red-envelope claim and splits the answer: the balance goes to the player's cache, the
 * chip count to the caller's continuation.
 */
#include "client/play/red_bag_claim.h"

#include <optional>
#include <utility>

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/core/debuger.h"
#include "client/net/log_mask.h"

namespace farm {

namespace {

struct ChipsAnswer {
  std::optional<AnswerBalance> balance;
  int chips = 0;
  FARM_FIELDS(balance, chips)
};

}  // namespace

void ClaimRedBag(const char* path, WithAd ad, const char* logPrefix, std::function<void(int chips)> action,
                 std::function<void()> failed) {
  auto r = GameCall::Post(path, ad);
  // Only the log handler needs the request object; Send is called even when r is null.
  if (r)
    r->AddSuccessedHandler([logPrefix](const JsonValue& data) {
      if (Debuger::EnableLog()) Debuger::Log(logPrefix + MaskedText(data));
    });
  GameCall::Send<ChipsAnswer>(
      r,
      [action = std::move(action)](ChipsAnswer& a) {
        // The cache is filled before the continuation runs. An answer without a balance leaves it
        // untouched and still runs action.
        if (a.balance) Player::Get().SetBalanceCache(*a.balance);
        if (action) action(a.chips);
      },
      failed ? GameCall::Failed([failed](int64_t, const std::string&) { failed(); }) : GameCall::Failed());
}

}  // namespace farm
