#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/result.h"
#include "engine/json/json.h"
#include "server/game/rules.h"

namespace farm::server {

struct Plot {
  int64_t timestamp = 0;  // planting time; 0 = not unlocked
  int64_t grow_ts = 0;
  int grow_reward = 0;
  bool operator==(const Plot&) const = default;
};

struct OrderNeed {
  int order = 0;
  int type = 0;  // vegetable kind + 20
  int amount = 0;
  bool operator==(const OrderNeed&) const = default;
};

// One withdrawal; status 1 while it is paid out, 3 once paid (4 would be a refused payout).
struct CashRecord {
  int cash_id = 0;
  int status = 1;
  double cash = 0;
  int chips = 0;
  int64_t timestamp = 0;
  bool operator==(const CashRecord&) const = default;
};

// One player's whole state on the server. Stored as JSON (storageJson) in one row.
struct Player {
  std::string user_id, udid, wx_openid;
  std::string nickname, headimgurl;
  std::string country = "CN";
  int country_code = 86;
  int64_t chips = 0;
  std::array<Plot, kPlots> lands{};
  std::array<int, kPlots> storage{};
  int water_count = 0;
  int bubble_remain = 0, bubble_no_ad_chips = 0;
  int online_remain = 0, online_claimed = 0;
  int64_t online_next_at = 0;  // the online reward's countdown ends here
  std::vector<OrderNeed> order_need;
  int key = 0, complete_count = 0, wheel_count = 0, next_reward_order = 1, order_seq = 0;
  int wheel_remain = 0, wheel_progress = 0, wheel_cash_progress = 0, wheel_next = 1;
  int pig_chance = 0, pig_chips = 0, pig_cache = 0;
  int game_manure_count = 0, daily_ad_count = 0, manure_daily_life = 0;
  std::vector<std::pair<std::string, int>> guide;
  std::vector<std::pair<std::string, std::string>> abtest;
  std::vector<std::pair<std::string, int>> redeem_count;
  int redeem_day_count = 1;
  std::vector<CashRecord> cash_history;  // newest first
  int cash_seq = 0;
  int64_t cash_reward_until = 0;  // end of the progress reward a withdrawal opened; 0 = none
  int sign_status = 1, sign_now_days = 1;
  int64_t verification_check = 0;
  bool verified = false;
  int line_count = 0, time_count = 0;
  std::string day;           // server date of the last daily reset
  // Server date of the player's first day; empty for players stored before it was kept (they
  // count as having played every day before today).
  std::string first_day;
  uint64_t rng_counter = 0;  // outcome draws so far (seeded, reproducible)
  std::string risk_token;    // last "cut" token
  // Invited friends, commission, withdrawals and task claims (endpoints_invite.cpp).
  eng::Json invite = eng::Json::object();

  bool operator==(const Player&) const = default;
};

// Answer records, named and shaped as the client maps them.
eng::Json balanceJson(const Player& p);
eng::Json landJson(const Player& p, const Rules& r);
eng::Json bubbleJson(const Player& p);
eng::Json onlineJson(const Player& p, const Rules& r);
int nextOnlineChips(const Player& p, const Rules& r);
eng::Json orderJson(const Player& p);
eng::Json wheelJson(const Player& p);
eng::Json piggyJson(const Player& p);
eng::Json countJson(const Player& p);
eng::Json guideJson(const Player& p);
eng::Json signJson(const Player& p);
eng::Json cashJson(const Player& p);
eng::Json cashHistoryJson(const Player& p);
// The login answer; `token` goes in as "authorization".
// The address of a player's or an invited friend's avatar, served by GameServer::page().
std::string avatarUrl(const std::string& base_url, const std::string& id);

// A player without an avatar of their own gets the one the server draws, under `base_url`.
eng::Json loginJson(const Player& p, const Rules& r, const std::string& token, const std::string& date,
                    const std::string& base_url = "");

std::string storageText(const Player& p);
eng::Result<Player> playerFromStorage(std::string_view text);

}  // namespace farm::server
