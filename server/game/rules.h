#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/result.h"
#include "engine/json/json.h"

namespace farm::server {

constexpr int kPlots = 9;

// Amounts, timers and limits of the game. Loaded from a rules file (data/server/rules.json);
// a member the file leaves out keeps its built-in default, an unknown member is an error.
struct Rules {
  std::array<int, kPlots> land_cd{};          // seconds from planting to mature, per kind
  std::array<double, kPlots> land_grow_cd{};  // seconds per growth reward step, per kind
  std::array<int, kPlots> grow_reward{};      // chips a crop pays while growing
  std::array<int, kPlots> harvest_chips{};    // chips of a harvest red envelope
  int harvest_storage = 1;                    // vegetables stored per harvest
  int initial_chips = 0;
  int initial_unlocked = 1;  // plots planted for a new player
  bool unlock_in_order = false;
  int water_daily = 10;
  int water_chips = 0;
  int manure_daily = 5;
  int manure_bonus = 0;       // chips added to each growing crop's reward by a fertiliser
  int manure_speedup_s = 0;   // seconds a fertiliser takes off each growing crop
  int bubble_daily = 20;
  int bubble_chips = 0;
  int bubble_no_ad_chips = 0;
  std::vector<int> online_chips;  // amount of the n-th online reward of a day (last repeats)
  int online_daily = 10;
  int online_cd_s = 30;  // the online reward's countdown: seconds from one claim to the next
  int order_key = 1;
  int order_needs_max = 3;
  int order_amount_max = 2;
  int line_daily = 50, line_chips = 0, line_no_ad_chips = 0;
  int time_daily = 30, time_chips = 0, time_no_ad_chips = 0;
  std::array<int, 7> sign_chips{};
  int piggy_percent = 10;  // share of every reward that also goes into the piggy bank
  int piggy_max = 20000;
  int wheel_daily = 20;
  // Redemption: the bonus of the progress reward a withdrawal opens for `cash_reward_window_s`,
  // the seconds after which a withdrawal reads as paid out, and the history entries kept.
  int cash_reward_chips = 500;
  int cash_reward_window_s = 1800;
  int cash_settle_s = 120;
  int cash_history_max = 100;
  // Whether a new player may sign in and open the piggy bank on the day they start; when not,
  // both open from their second server day.
  bool first_day_offers = true;
  int initial_keys = 0;  // lucky-draw keys of a new player
  int daily_ad_limit = 188;  // rewarded videos a player is paid for in a server day
  // The revenue of one video the client reports ("network_worth", yuan), which a chips segment
  // of the wheel multiplies: read within [0, network_worth_max], values outside are clamped.
  double network_worth_max = 1.0;
  // Exactly once: the answers a player's committed requests got, kept per player (the newest
  // `once_answers_max`, none older than `once_window_s`), so a resend is answered again instead
  // of carried out twice.
  int once_answers_max = 32;
  int64_t once_window_s = 3600;
  int cache_players_max = 4096;  // players held in memory; others are read from the store
  int64_t token_ttl_s = 7 * 24 * 3600;
  int64_t day_utc_offset_s = 8 * 3600;  // the server's "date" changes at this offset's midnight
  int upgrade = 0;
  std::string upgrade_url;
  // A/B groups a new player is put in ("video_cd" → "B"); none by default.
  std::vector<std::pair<std::string, std::string>> abtest_tags;
  // Passed through to the configuration answer as they stand.
  eng::Json wheel, order_wheel, cash, ad_unit, custom_invite;

  eng::Json doc;  // the merged rules document
};

eng::Json defaultRulesJson();
eng::Result<Rules> parseRules(const eng::Json& overrides, const std::string& source);
eng::Result<Rules> loadRules(const std::string& path);  // empty path: the defaults

}  // namespace farm::server
