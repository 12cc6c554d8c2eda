/*
 * These functions build and advance one player's game state inside a Call, which brings the
 * player, the rules, the time and the random draws together. newPlayer() plants the first plots,
 * runs the daily reset and then makes the first order, while enterDay() decides for an existing
 * player whether a reset is due. harvest() ends in plant(), so a harvested plot starts growing
 * again at once.
 */
#include <algorithm>
#include <ctime>

#include "common/verify/verify_target.h"
#include "server/game/game_server.h"

namespace farm::server::logic {

// The offset is added before gmtime_r, so the host's time zone has no say: 57600 with an offset of
// 28800 gives 86400, which is "1970-01-02".
std::string serverDate(int64_t now, const Rules& r) {
  std::time_t t = std::time_t(now + r.day_utc_offset_s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

void dailyReset(Call& c) {
  Player& p = c.player;
  const Rules& r = c.rules;
  bool first_day = p.day.empty();
  p.water_count = 0;
  p.bubble_remain = r.bubble_daily;
  p.bubble_no_ad_chips = r.bubble_no_ad_chips;
  p.online_remain = r.online_daily;
  p.online_claimed = 0;
  p.daily_ad_count = 0;
  p.manure_daily_life = r.manure_daily;
  p.line_count = p.time_count = 0;
  p.wheel_remain = r.wheel_daily;
  p.pig_chance = 1;
  // A signed day (2) opens the next one, wrapping after 7: 3 becomes 4 and 7 becomes 1. An
  // unsigned day stays open.
  if (p.sign_status == 2) {
    p.sign_now_days = p.sign_now_days % 7 + 1;
    p.sign_status = 1;
  }
  if (!first_day) p.redeem_day_count += 1;
  else p.first_day = c.date;
  p.redeem_count.clear();
  for (const auto& tier : r.cash["list"])
    if (tier.contains("order") && tier["order"].is_number_integer())
      p.redeem_count.emplace_back(std::to_string(tier["order"].get<int>()), 1);
  p.day = c.date;
}

void enterDay(Call& c) {
  // Year-month-day text sorts by time, so when the clock moves back the player's later day is kept
  // and no second reset runs.
  if (c.player.day > c.date) c.date = c.player.day;
  else if (c.player.day != c.date) dailyReset(c);
}

bool mature(const Plot& p, int k, int64_t now, const Rules& r) {
  return p.timestamp != 0 && now >= p.timestamp + r.land_cd[size_t(k)];
}

void plant(Call& c, int k) {
  Plot& p = c.player.lands[size_t(k)];
  p.timestamp = c.now;
  p.grow_ts = c.now;
  p.grow_reward = c.rules.grow_reward[size_t(k)];
  // The growth reward is credited at once; the client counts down the part not yet shown.
  c.credit(p.grow_reward, "grow");
}

int harvest(Call& c, int k) {
  int chips = c.rules.harvest_chips[size_t(k)];
  c.credit(chips, "harvest");
  c.player.storage[size_t(k)] += c.rules.harvest_storage;
  plant(c, k);
  return chips;
}

void nextOrder(Call& c) {
  Player& p = c.player;
  p.order_need.clear();
  std::vector<int> kinds;
  for (int k = 0; k < kPlots; ++k)
    if (p.lands[size_t(k)].timestamp != 0) kinds.push_back(k + 1);
  if (kinds.empty()) kinds.push_back(1);
  if (p.order_seq == 0) {
    // The first order asks for one vegetable of the first plot: the first harvest fulfils it.
    p.order_need.push_back({++p.order_seq, 21, 1});
  } else {
    // With two plots planted and a limit of 3, the minimum is 2, so one or two needs come out.
    // Erasing each pick keeps the kinds distinct, and the minimum keeps the list from running
    // empty.
    int needs = 1 + int(c.draw() % uint64_t(std::min<int>(c.rules.order_needs_max, int(kinds.size()))));
    for (int i = 0; i < needs; ++i) {
      size_t pick = size_t(c.draw() % kinds.size());
      int kind = kinds[pick];
      kinds.erase(kinds.begin() + long(pick));
      int amount = 1 + int(c.draw() % uint64_t(c.rules.order_amount_max));
      p.order_need.push_back({++p.order_seq, 20 + kind, amount});
    }
  }
  p.next_reward_order = 1 + int(c.draw() % c.rules.order_wheel.size());
}

void newPlayer(Call& c, const std::string& user_id) {
  Player& p = c.player;
  p = Player{};
  p.user_id = user_id;
  p.udid = c.params.count("udid") ? c.params.at("udid") : "";
  p.abtest = c.rules.abtest_tags;
  c.has_player = true;
  c.new_player = true;
  c.credit(c.rules.initial_chips, "initial");
  for (int k = 0; k < c.rules.initial_unlocked; ++k) plant(c, k);
  p.wheel_next = 1 + int(c.draw() % 6);
  p.verification_check = int64_t(c.draw() % uint64_t(c.settings.verify.n));
  // Has to run before the block below, because it sets pig_chance to 1 itself.
  dailyReset(c);
  p.key = c.rules.initial_keys;
  if (!c.rules.first_day_offers) {
    // Day 0 counts as signed, so the next day's reset opens day 1 of the calendar.
    p.sign_status = 2;
    p.sign_now_days = 0;
    p.pig_chance = 0;
  }
  nextOrder(c);
}

std::pair<int64_t, int64_t> verifyTarget(int64_t seed, const VerifyConstants& v) { return VerifyHolePosition(seed, v); }

}  // namespace farm::server::logic
