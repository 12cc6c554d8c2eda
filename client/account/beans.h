#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/records/json_interface.h"
#include "client/net/answer.h"
#include "engine/base/log.h"
#include "engine/base/result.h"
#include "engine/json/json.h"

namespace farm {

// A JSON object mapped to text keys, in the server's key order (some screens list entries in
// that order).
template <typename T>
using TextMap = JsonMap<T>;

namespace bean_detail {
// Binds "a, b, c" to the fields, in order.
template <typename V, typename... F>
void BindAll(V& v, const char* names, F&... fields) {
  auto next = [&names]() {
    while (*names == ' ' || *names == ',') ++names;
    const char* b = names;
    while (*names && *names != ',' && *names != ' ') ++names;
    return std::string_view(b, size_t(names - b));
  };
  (v.Bind(next(), fields), ...);
}
}  // namespace bean_detail

// Records of the server's answers, mapped by member name through JsonInterface. Each lists its
// members once, in declaration order.
#define FARM_FIELDS(...)                                        \
  template <typename V>                                         \
  void Visit(V& v) {                                            \
    ::farm::bean_detail::BindAll(v, #__VA_ARGS__, __VA_ARGS__); \
  }

struct BalanceBean {
  float money = 0;
  int chips = 0;
  FARM_FIELDS(money, chips)
};

// The new balance a reward answer carries: without its chips it says nothing about them, and
// ReadBean refuses the answer rather than showing 0.
struct AnswerBalance : BalanceBean {
  template <typename V>
  void Visit(V& v) {
    v.Bind("money", money);
    v.Require("chips", chips);
  }
};

struct LandInfoBean {
  int64_t timestamp = 0;
  int64_t grow_ts = 0;
  int grow_reward = 0;
  FARM_FIELDS(timestamp, grow_ts, grow_reward)
  // Both stamps are taken in milliseconds by the growth sums.
  eng::Status Check() const {
    if (!IsAnswerSeconds(timestamp) || !IsAnswerSeconds(grow_ts)) return eng::Error{"time stamp out of range"};
    return {};
  }
};

struct WaterInfoBean {
  int count = 0;
  int remain = 0;
  FARM_FIELDS(count, remain)
};

struct LandGameBean {
  std::vector<LandInfoBean> lands;
  std::vector<int> storage;
  WaterInfoBean water;
  FARM_FIELDS(lands, storage, water)
};

struct BubbleBean {
  int remain = 0;
  int no_ad_chips = 0;
  FARM_FIELDS(remain, no_ad_chips)
};

struct OnlineBean {
  int remain = 0;
  int next_chips = 0;
  FARM_FIELDS(remain, next_chips)
};

struct OrderNeedBean {
  int order = 0;
  int type = 0;
  int amount = 0;
  FARM_FIELDS(order, type, amount)
};

struct OrderBean {
  std::vector<OrderNeedBean> order_need;
  int key = 0;
  int complete_count = 0;
  int wheel_count = 0;
  int next_reward_order = 0;
  FARM_FIELDS(order_need, key, complete_count, wheel_count, next_reward_order)
};

struct WheelBean {
  int remain = 0;
  int progress = 0;
  int cash_progress = 0;
  int next = 0;
  FARM_FIELDS(remain, progress, cash_progress, next)
};

struct PigBean {
  int chance = 0;
  int chips = 0;
  int cache = 0;
  FARM_FIELDS(chance, chips, cache)
};

struct PigNotiBean {
  int chips = 0;
  int add = 0;
  int cache = 0;
  FARM_FIELDS(chips, add, cache)
};

struct GameCountBean {
  int game_manure_count = 0;
  int daily_ad_count = 0;
  int manure_daily_life = 0;
  FARM_FIELDS(game_manure_count, daily_ad_count, manure_daily_life)
};

struct SignInfoBean {
  int status = 0;
  int now_days = 0;
  FARM_FIELDS(status, now_days)
};

struct RedeemInfoBean {
  TextMap<int> count;
  int day_count = 0;
  FARM_FIELDS(count, day_count)
};

struct WxInfoBean {
  std::string nickname;
  std::string headimgurl;
  FARM_FIELDS(nickname, headimgurl)
};

struct WxBindInfoBean {
  int bind = 0;
  eng::Json wechat_info;
  eng::Json info;
  eng::Json exist;
  FARM_FIELDS(bind, wechat_info, info, exist)
};

// The "data" of every login answer.
struct LoginInfoBean {
  std::string user_id;
  std::string authorization;
  BalanceBean balance;
  std::string date;
  std::string country;
  int country_code = 0;
  std::optional<WxInfoBean> weixin;  // absent for a guest
  LandGameBean land;
  BubbleBean bubble;
  WheelBean wheel;
  PigBean chips_box;
  OnlineBean online;
  OrderBean order;
  GameCountBean count;
  TextMap<int> guide;
  TextMap<std::string> abtest_tags;
  RedeemInfoBean cash;
  SignInfoBean sign;
  int64_t verification_check = 0;
  FARM_FIELDS(user_id, authorization, balance, date, country, country_code, weixin, land, bubble, wheel,
              chips_box, online, order, count, guide, abtest_tags, cash, sign, verification_check)
};

// --- configuration records ---

struct WheelItemBean {
  int order = 0;
  std::string type;
  float amount = 0;
  FARM_FIELDS(order, type, amount)
};

struct WheelCashBean {
  int target = 0;
  float cash = 0;
  FARM_FIELDS(target, cash)
};

struct WheelConfigBean {
  std::vector<WheelItemBean> items;
  std::vector<WheelCashBean> cash;
  FARM_FIELDS(items, cash)
};

struct RedeemItemBean {
  int order = 0;
  int chips = 0;
  float cash = 0;
  FARM_FIELDS(order, chips, cash)
};

struct RedeemLimitBean {
  int order = 0;
  std::string type;
  int amount = 0;
  FARM_FIELDS(order, type, amount)
};

struct RedeemConfigBean {
  TextMap<std::vector<RedeemLimitBean>> condition;
  std::vector<RedeemItemBean> list;
  FARM_FIELDS(condition, list)
};

struct InviteTaskBean {
  float target = 0;
  float reward = 0;
  FARM_FIELDS(target, reward)
};

struct InviteConfigBean {
  TextMap<float> redeem;
  InviteTaskBean large_task;
  TextMap<InviteTaskBean> small_task;
  float cash_rate = 0;
  FARM_FIELDS(redeem, large_task, small_task, cash_rate)
};

// Server answers are read with ReadBean (client/core/json_interface.h): the record or an error.
// The lenient reading the game needs on short or malformed answers: the fields mapped before a
// bad member keep their values, the rest their defaults, and the reason goes to the log. Defined
// here so that the features' own records read the same way.
template <typename T>
T FromJson(const eng::Json& json) {
  T out{};
  if (!json.is_object()) return out;
  // Whatever the logger switch says: a malformed answer is worth knowing about.
  if (auto status = JsonInterface::ReadInto(json, out); !status) eng::log::warning(status.error().message);
  return out;
}

// Writes a record as a JSON object, fields in declaration order.
template <typename T>
eng::Json ToJson(const T& record);

}  // namespace farm
