// Cash redemption: withdrawals of the configured tiers, the progress reward a withdrawal opens
// and the history of withdrawals. The rules are the configuration the client is sent ("cash"):
// a tier's price in chips, and per redemption day (1, 2, then 3 for every later day) the
// rewarded videos it needs that day. Each tier may be withdrawn once a server day.
#include <algorithm>
#include <cmath>
#include <optional>

#include "server/game/game_server.h"

namespace farm::server {
namespace {

// Tiers above this order are the special ones; 187 is never withdrawn through this path.
constexpr int kLastOrdinaryTier = 186;
constexpr int kNeverSentTier = 187;

struct Tier {
  int order = 0;
  int chips = 0;
  double cash = 0;
};

std::optional<Tier> tierByOrder(const Rules& r, int order) {
  for (const auto& t : r.cash["list"]) {
    if (!t.is_object() || !t.contains("order") || !t["order"].is_number_integer() || t["order"].get<int>() != order)
      continue;
    Tier tier{order, 0, 0};
    if (t.contains("chips") && t["chips"].is_number())
      tier.chips = int(std::llround(std::clamp(t["chips"].get<double>(), 0.0, double(INT32_MAX))));
    if (t.contains("cash") && t["cash"].is_number()) tier.cash = t["cash"].get<double>();
    return tier;
  }
  return std::nullopt;
}

// The videos a tier needs today, or nullopt when the day's rules do not name it.
std::optional<int> videosNeeded(const Rules& r, int day_count, int order) {
  int day = std::clamp(day_count, 1, 3);
  const eng::Json& cond = r.cash.contains("condition") ? r.cash["condition"] : eng::Json();
  std::string key = "day_" + std::to_string(day);
  if (!cond.is_object() || !cond.contains(key) || !cond[key].is_array()) return std::nullopt;
  for (const auto& l : cond[key])
    if (l.is_object() && l.contains("order") && l["order"] == order)
      return l.contains("amount") && l["amount"].is_number_integer() ? l["amount"].get<int>() : 0;
  return std::nullopt;
}

int* countOf(Player& p, int order) {
  std::string key = std::to_string(order);
  for (auto& [k, v] : p.redeem_count)
    if (k == key) return &v;
  return nullptr;
}

// The tier the client offers first: the list is built as the client builds it (special tiers and
// tiers with a withdrawal left first, in the count's order), and only its first may be withdrawn.
std::optional<int> firstListed(const Player& p) {
  for (const auto& [k, v] : p.redeem_count) {
    int order = std::atoi(k.c_str());
    if (order > kLastOrdinaryTier || v == 1) return order;
  }
  return std::nullopt;
}

// Withdrawals older than the settling time read as paid out.
void settle(Call& c) {
  for (CashRecord& r : c.player.cash_history)
    if (r.status == 1 && c.now >= r.timestamp + c.rules.cash_settle_s) r.status = 3;
}

eng::Json applyAnswer(const Player& p) { return {{"cash", cashJson(p)}, {"balance", balanceJson(p)}}; }

Reply cashApply(Call& c) {
  Player& p = c.player;
  int64_t order = c.integer("order");
  std::optional<Tier> tier = (order > 0 && order < 1000000) ? tierByOrder(c.rules, int(order)) : std::nullopt;
  if (!tier) return Reply::fail(code::kCashNoTier, "no cash tier of order " + std::to_string(order));
  if (tier->order == kNeverSentTier) return Reply::fail(code::kCashClosed, "tier 187 is not withdrawn here");
  int* left = countOf(p, tier->order);
  if (!left || *left <= 0) return Reply::fail(code::kCashClosed, "tier " + std::to_string(order) + " is used up today");
  if (firstListed(p) != tier->order)
    return Reply::fail(code::kCashNotFirst, "tier " + std::to_string(order) + " is not the first one offered");
  std::optional<int> videos = videosNeeded(c.rules, p.redeem_day_count, tier->order);
  if (!videos) return Reply::fail(code::kCashClosed, "tier " + std::to_string(order) + " has no rule for the day");
  if (p.chips < tier->chips) return Reply::fail(code::kCashChips, "not enough chips");
  if (p.daily_ad_count < *videos)
    return Reply::fail(code::kCashVideos, std::to_string(*videos - p.daily_ad_count) + " more videos needed today");

  c.credit(-int64_t(tier->chips), "cash");
  *left -= 1;
  settle(c);
  p.cash_history.insert(p.cash_history.begin(), CashRecord{++p.cash_seq, 1, tier->cash, tier->chips, c.now});
  if (p.cash_history.size() > size_t(c.rules.cash_history_max)) p.cash_history.resize(size_t(c.rules.cash_history_max));
  p.cash_reward_until = c.now + c.rules.cash_reward_window_s;
  return Reply::ok(applyAnswer(p));
}

Reply cashReward(Call& c) {
  Player& p = c.player;
  if (p.cash_reward_until == 0 || c.now > p.cash_reward_until)
    return Reply::fail(code::kCashNoReward, "no withdrawal reward is open");
  p.cash_reward_until = 0;
  c.credit(c.rules.cash_reward_chips, "cash_reward");
  c.countAd();
  return Reply::ok({{"balance", balanceJson(p)}, {"chips", c.rules.cash_reward_chips}});
}

Reply cashHistory(Call& c) {
  settle(c);
  return Reply::ok({{"cash_history", cashHistoryJson(c.player)}});
}

}  // namespace

void addCashEndpoints(std::vector<Endpoint>& out) {
  out.push_back({"cash/apply", true, false, {{"order", ParamKind::Int}}, cashApply});
  out.push_back({"cash/reward", true, false, kAdReport, cashReward});
  out.push_back({"cash/history", true, false, {}, cashHistory, false, true});
}

}  // namespace farm::server
