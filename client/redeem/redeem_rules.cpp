/*
 * Pure functions over the values handed in, with no player, scene or network access. Listing
 * decides which tiers appear, Day picks the limit row, MarkerFor picks a button's label, and Check
 * turns the selected tier into refusal texts or permission to send.
 */
#include "client/redeem/redeem_rules.h"

#include <algorithm>
#include <charconv>

#include "client/core/text/qstring.h"

namespace farm {

namespace {

// The whole key must be a number that fits an int: "186" gives 186, while "12a", an empty key or
// an overflow gives nothing.
std::optional<int> OrderOf(const std::string& key) {
  int order = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), order);
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return order;
}

}  // namespace

// Keys "5":0, "6":1, "187":0 in that order list as 6, 187, 5: the second pass puts the used-up
// tiers last.
std::vector<RedeemRules::Listed> RedeemRules::Listing(const TextMap<int>& count) {
  std::vector<Listed> out;
  for (const auto& [key, left] : count.entries)
    if (auto order = OrderOf(key); order && (*order > kLastOrdinaryOrder || left == 1)) out.push_back({*order, left});
  for (const auto& [key, left] : count.entries)
    if (auto order = OrderOf(key); order && *order <= kLastOrdinaryOrder && left == 0) out.push_back({*order, left});
  return out;
}

// Day 5 reads day 3; lower values pass unchanged.
int RedeemRules::Day(int day_count) { return std::min(day_count, kLastRuleDay); }

RedeemRules::Marker RedeemRules::MarkerFor(int order, bool canRedeem) {
  if (order > kLastOrdinaryOrder) return Marker::None;
  return canRedeem ? Marker::Left : Marker::Tomorrow;
}

std::string RedeemRules::YuanText(int chips) { return QString::Format("≈{0:F2}元", double(chips) / 10000.0); }

RedeemRules::Verdict RedeemRules::Check(const std::optional<Tier>& selected, int chips, int dailyAdCount, int day_count) {
  Verdict v;
  // A used-up ordinary tier says so first; the checks below still add their own reason.
  if (selected && selected->order <= kLastOrdinaryOrder && !selected->canRedeem) v.toasts.push_back(kTomorrow);
  if (!selected) {
    v.toasts.push_back(kSelectFirst);
    return v;
  }
  const Tier& t = *selected;
  // A tier without data skips the price check and is refused further down.
  if (t.data && chips < t.data->chips) {
    v.toasts.push_back(kNotEnoughChips);
    return v;
  }
  if (!t.isFirst) {
    v.toasts.push_back(kEarlierFirst);
    return v;
  }
  // A tier without configuration or without a limit for the day is never redeemable.
  if (!t.canRedeem || !t.data || !t.limit) {
    v.toasts.push_back(kNextLogin);
    return v;
  }
  // A limit of 5 with 3 videos watched asks for 2 more.
  if (dailyAdCount < t.limit->amount) {
    v.toasts.push_back(QString::Format(kWatchVideos, t.limit->amount - dailyAdCount));
    return v;
  }
  // `data` can be read here because the check above returned when it was absent.
  if (t.order == kNeverSentOrder) {
    v.toasts.push_back(day_count == 1 ? std::string(kNextLogin) : QString::Format(kDailyCapped, t.data->cash));
    return v;
  }
  v.send = true;
  return v;
}

}  // namespace farm
