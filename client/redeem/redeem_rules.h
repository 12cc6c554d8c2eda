#pragma once
// The redemption rules the panel applies before it asks the server: which tiers are listed and
// in what order, what each tier button shows, and the checks of a withdrawal with their texts.
// Kept apart from the scene so that every rule can be read, and tested, as a table.
#include <optional>
#include <string>
#include <vector>

#include "client/account/beans.h"

namespace farm {

struct RedeemRules {
  // Tiers above this order are special: no daily counter, listed whatever their count.
  static constexpr int kLastOrdinaryOrder = 186;
  // Never sent to the server from the panel.
  static constexpr int kNeverSentOrder = 187;
  // The last day with its own limits; later days read its limits.
  static constexpr int kLastRuleDay = 3;

  static constexpr const char* kTomorrow = "明日再提";
  static constexpr const char* kSelectFirst = "请先选择提现档次";
  static constexpr const char* kNotEnoughChips = "红包券不足";
  static constexpr const char* kEarlierFirst = "请先提前面的档次";
  static constexpr const char* kNextLogin = "明日登录后可提现";
  static constexpr const char* kWatchVideos = "观看{0}个广告后可提";
  static constexpr const char* kDailyCapped = "今日{0}块提现已达上限";
  static constexpr const char* kSuccess = "提现成功";
  static constexpr const char* kFailed = "提现失败,请重试";

  struct Listed {
    int order = 0;
    int left = 0;  // withdrawals left today
  };
  // First special tiers and tiers with exactly one withdrawal left, then ordinary tiers with
  // none, each pass in the server's key order; any other count is not listed. A key that is
  // not a decimal order is skipped.
  static std::vector<Listed> Listing(const TextMap<int>& count);

  // The day whose limits apply: the redemption day, capped at the last day with rules.
  static int Day(int day_count);

  // What a tier button shows besides its amount.
  enum class Marker { None, Left, Tomorrow };
  static Marker MarkerFor(int order, bool canRedeem);

  // "≈1.23元" for 12345 chips.
  static std::string YuanText(int chips);

  // One tier button as the checks see it.
  struct Tier {
    int order = 0;
    bool canRedeem = false;
    bool isFirst = false;
    std::optional<RedeemItemBean> data;    // absent: the configuration has no such tier
    std::optional<RedeemLimitBean> limit;  // absent: no limit for the day
  };
  struct Verdict {
    std::vector<std::string> toasts;  // in order; the toast layer may drop all but the first
    bool send = false;
  };
  // The checks of the redeem button, in order.
  static Verdict Check(const std::optional<Tier>& selected, int chips, int dailyAdCount, int day_count);
};

}  // namespace farm
