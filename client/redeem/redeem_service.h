#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "client/account/beans.h"
#include "client/net/answer.h"

namespace farm {

// One past withdrawal as "cash/history" lists it.
struct RedeemHistoryBean {
  int cash_id = 0;
  int status = 0;  // 3 paid, 4 failed, anything else under way
  float cash = 0;  // yuan
  int chips = 0;
  int64_t timestamp = 0;  // Unix seconds
  FARM_FIELDS(cash_id, status, cash, chips, timestamp)
  // Shown as a local date: a value past any date would overflow with the zone's offset.
  eng::Status Check() const {
    if (!IsAnswerSeconds(timestamp)) return eng::Error{"time stamp out of range"};
    return {};
  }
};

// The redemption calls: authorised POSTs, 10 s time-out.
class RedeemService {
 public:
  // The history of the last successful fetch; absent before the first.
  static std::optional<std::vector<RedeemHistoryBean>>& list();

  // "cash/history": refreshes `list`; a failure keeps the list as it was.
  static void RedeemHistory();
  // "cash/apply" with the tier's order, under the loading cover. On success the answer's balance
  // replaces the player's (and the balance held for a fly-in, which would otherwise bring the
  // spent chips back when it lands), the answer's redemption state is stored and `action` runs;
  // on failure the toast "提现失败,请重试" and nothing changes. False, and nothing sent, while a
  // withdrawal is still in flight.
  static bool RedeemAply(int order, std::function<void()> action);
  // "cash/reward" with the ad report of the video just watched, under the loading cover; the
  // new balance is held for the fly-in and `action` gets the chips of the answer.
  static void RedeemReward(std::function<void(int chips)> action);
  // A withdrawal was sent and its answer has not come yet.
  static bool Applying();
};

}  // namespace farm
