/*
 * Turns a Player into two kinds of JSON: the stored text, which carries the state across restarts,
 * and the answer records sent to the client. The macros define the stored form, used by
 * storageText() and playerFromStorage(). The small record functions each pick out one part of the
 * state, and loginJson() joins most of them into one answer. Answers may hold derived values such
 * as remaining counts, which need the rules as well as the player.
 */
#include "server/game/player.h"

#include <algorithm>

namespace farm::server {

// The member names double as the stored JSON keys, so renaming a member loses its old value on the
// next read. A key absent from a stored row takes the value of a default-made object, which lets
// rows written before a member existed still load. A member left out of these lists would not be
// stored at all.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Plot, timestamp, grow_ts, grow_reward)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OrderNeed, order, type, amount)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CashRecord, cash_id, status, cash, chips, timestamp)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Player, user_id, udid, wx_openid, nickname, headimgurl, country,
                                                country_code, chips, lands, storage, water_count, bubble_remain,
                                                bubble_no_ad_chips, online_remain, online_claimed, online_next_at, order_need, key,
                                                complete_count, wheel_count, next_reward_order, order_seq,
                                                wheel_remain, wheel_progress, wheel_cash_progress, wheel_next,
                                                pig_chance, pig_chips, pig_cache, game_manure_count, daily_ad_count,
                                                manure_daily_life, guide, abtest, redeem_count, redeem_day_count,
                                                cash_history, cash_seq, cash_reward_until,
                                                sign_status, sign_now_days, verification_check, verified, line_count,
                                                time_count, day, first_day, rng_counter, risk_token, invite)

eng::Json balanceJson(const Player& p) {
  return {{"money", double(p.chips) / 10000.0}, {"chips", p.chips}};
}

eng::Json landJson(const Player& p, const Rules& r) {
  eng::Json lands = eng::Json::array();
  for (const Plot& l : p.lands)
    lands.push_back({{"timestamp", l.timestamp}, {"grow_ts", l.grow_ts}, {"grow_reward", l.grow_reward}});
  eng::Json storage = eng::Json::array();
  for (int s : p.storage) storage.push_back(s);
  // The clamp matters when water_daily is lowered during a day: 12 waterings used against a new
  // limit of 10 give 0 remaining, not -2.
  return {{"lands", lands},
          {"storage", storage},
          {"water", {{"count", p.water_count}, {"remain", std::max(0, r.water_daily - p.water_count)}}}};
}

eng::Json bubbleJson(const Player& p) {
  return {{"remain", p.bubble_remain}, {"no_ad_chips", p.bubble_no_ad_chips}};
}

// The reward follows the online_chips list by the number of claims made and then stays on its last
// entry: with six entries, 7 claims give index 5. The list must not be empty, or size() - 1 would
// wrap around; parseRules() refuses an empty one. A negative claim count is read as 0.
int nextOnlineChips(const Player& p, const Rules& r) {
  size_t i = std::min<size_t>(size_t(std::max(0, p.online_claimed)), r.online_chips.size() - 1);
  return r.online_chips[i];
}

eng::Json onlineJson(const Player& p, const Rules& r) {
  // Once no claims remain the next reward is shown as 0, although the list would still give an
  // amount.
  return {{"remain", p.online_remain}, {"next_chips", p.online_remain > 0 ? nextOnlineChips(p, r) : 0}};
}

eng::Json orderJson(const Player& p) {
  eng::Json needs = eng::Json::array();
  for (const OrderNeed& n : p.order_need) needs.push_back({{"order", n.order}, {"type", n.type}, {"amount", n.amount}});
  return {{"order_need", needs},
          {"key", p.key},
          {"complete_count", p.complete_count},
          {"wheel_count", p.wheel_count},
          {"next_reward_order", p.next_reward_order}};
}

eng::Json wheelJson(const Player& p) {
  return {{"remain", p.wheel_remain},
          {"progress", p.wheel_progress},
          {"cash_progress", p.wheel_cash_progress},
          {"next", p.wheel_next}};
}

eng::Json piggyJson(const Player& p) {
  return {{"chance", p.pig_chance}, {"chips", p.pig_chips}, {"cache", p.pig_cache}};
}

eng::Json countJson(const Player& p) {
  return {{"game_manure_count", p.game_manure_count},
          {"daily_ad_count", p.daily_ad_count},
          {"manure_daily_life", p.manure_daily_life}};
}

eng::Json guideJson(const Player& p) {
  // Starting from an explicit object makes an empty guide come out as {} instead of null. If a key
  // occurs twice in the list, the later value wins.
  eng::Json g = eng::Json::object();
  for (const auto& [k, v] : p.guide) g[k] = v;
  return g;
}

eng::Json signJson(const Player& p) {
  return {{"status", p.sign_status}, {"now_days", p.sign_now_days}};
}

eng::Json cashJson(const Player& p) {
  eng::Json count = eng::Json::object();
  for (const auto& [k, v] : p.redeem_count) count[k] = v;
  return {{"count", count}, {"day_count", p.redeem_day_count}};
}

eng::Json cashHistoryJson(const Player& p) {
  eng::Json list = eng::Json::array();
  for (const CashRecord& r : p.cash_history)
    list.push_back({{"cash_id", r.cash_id},
                    {"status", r.status},
                    {"cash", r.cash},
                    {"chips", r.chips},
                    {"timestamp", r.timestamp}});
  return list;
}

eng::Json loginJson(const Player& p, const Rules& r, const std::string& token, const std::string& date,
                    const std::string& base_url) {
  // The player's own picture comes first. The server's address is used only when there is none and
  // base_url is given; with both empty the field stays empty.
  std::string avatar = p.headimgurl.empty() && !base_url.empty() ? avatarUrl(base_url, p.user_id) : p.headimgurl;
  eng::Json ab = eng::Json::object();
  for (const auto& [k, v] : p.abtest) ab[k] = v;
  return {{"user_id", p.user_id},
          {"authorization", token},
          {"balance", balanceJson(p)},
          {"date", date},
          {"country", p.country},
          {"country_code", p.country_code},
          {"weixin", {{"nickname", p.nickname}, {"headimgurl", avatar}}},
          {"land", landJson(p, r)},
          {"bubble", bubbleJson(p)},
          {"wheel", wheelJson(p)},
          {"chips_box", piggyJson(p)},
          {"online", onlineJson(p, r)},
          {"order", orderJson(p)},
          {"count", countJson(p)},
          {"guide", guideJson(p)},
          {"abtest_tags", ab},
          {"cash", cashJson(p)},
          {"sign", signJson(p)},
          {"verification_check", p.verification_check}};
}

std::string storageText(const Player& p) {
  nlohmann::json j = p;
  // With the default handler, dump() throws on text that is not valid UTF-8. Here the bad bytes
  // are written as replacement characters, so one odd nickname cannot stop a player from being
  // saved.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Text that is not JSON, or a member of the wrong type, makes the library throw; both end up as an
// Error, so callers test the result and need no catch of their own.
eng::Result<Player> playerFromStorage(std::string_view text) {
  try {
    nlohmann::json plain = nlohmann::json::parse(text.begin(), text.end());
    return plain.get<Player>();
  } catch (const std::exception& e) {
    return eng::Error{std::string("stored player: ") + e.what()};
  }
}

}  // namespace farm::server
