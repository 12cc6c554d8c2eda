/*
 * Builds the game's Rules from a full set of built-in defaults with optional overrides laid on
 * top. loadRules() reads the overrides from a file and hands them to parseRules(), which merges
 * them into the default document and then checks it rule by rule while copying the values into
 * typed fields. A Reader carries the document and the first error through those checks. Nothing is
 * returned half-valid: one bad rule turns the whole result into an Error that names the source and
 * the rule. Other game code leans on these limits instead of testing the values again.
 */
#include "server/game/rules.h"

#include <fstream>
#include <sstream>

namespace farm::server {

// The keys here are also the list of permitted rule names, since parseRules() refuses an override
// whose key is not among them. A new rule therefore needs an entry here as well as a read in
// parseRules(). The values pass through the same checks as overrides, so a default outside its
// range would make even the built-in rules fail. Each call parses a new document, which the caller
// is free to change.
eng::Json defaultRulesJson() {
  // Desk-friendly: the first plot is ripe one minute after the first login.
  return eng::Json::parse(R"({
  "land_cd": [60, 90, 120, 180, 240, 300, 420, 600, 900],
  "land_grow_cd": [10, 15, 20, 30, 40, 50, 70, 100, 150],
  "grow_reward": [60, 90, 120, 180, 240, 300, 420, 600, 900],
  "harvest_chips": [300, 350, 400, 450, 500, 600, 700, 800, 1000],
  "harvest_storage": 1,
  "initial_chips": 0,
  "initial_unlocked": 1,
  "unlock_in_order": false,
  "water_daily": 10,
  "water_chips": 100,
  "manure_daily": 5,
  "manure_bonus": 60,
  "manure_speedup_s": 30,
  "bubble_daily": 20,
  "bubble_chips": 300,
  "bubble_no_ad_chips": 50,
  "online_chips": [100, 120, 150, 180, 200, 250],
  "online_daily": 10,
  "online_cd_s": 30,
  "order_key": 1,
  "order_needs_max": 3,
  "order_amount_max": 2,
  "line_daily": 50, "line_chips": 400, "line_no_ad_chips": 80,
  "time_daily": 30, "time_chips": 500, "time_no_ad_chips": 100,
  "sign_chips": [500, 600, 700, 800, 900, 1000, 2000],
  "piggy_percent": 10,
  "piggy_max": 20000,
  "wheel_daily": 20,
  "cash_reward_chips": 500,
  "cash_reward_window_s": 1800,
  "cash_settle_s": 120,
  "cash_history_max": 100,
  "first_day_offers": true,
  "initial_keys": 0,
  "daily_ad_limit": 188,
  "network_worth_max": 1.0,
  "once_answers_max": 32,
  "once_window_s": 3600,
  "cache_players_max": 4096,
  "abtest_tags": {},
  "token_ttl_s": 604800,
  "day_utc_offset_s": 28800,
  "upgrade": 0,
  "upgrade_url": "",
  "wheel": {
    "items": [
      {"order": 1, "type": "chips", "amount": 1},
      {"order": 2, "type": "cash", "amount": 0.3},
      {"order": 3, "type": "chips", "amount": 2},
      {"order": 4, "type": "cash", "amount": 0.5},
      {"order": 5, "type": "chips", "amount": 3},
      {"order": 6, "type": "cash", "amount": 1}
    ],
    "cash": [
      {"target": 10, "cash": 0.3},
      {"target": 30, "cash": 0.5},
      {"target": 60, "cash": 1},
      {"target": 137, "cash": 5}
    ]
  },
  "order_wheel": [
    {"order": 1, "type": "chips", "amount": 500},
    {"order": 2, "type": "cash", "amount": 0.3},
    {"order": 3, "type": "chips", "amount": 800},
    {"order": 4, "type": "chips", "amount": 1000},
    {"order": 5, "type": "cash", "amount": 0.5},
    {"order": 6, "type": "chips", "amount": 1500},
    {"order": 7, "type": "chips", "amount": 2000},
    {"order": 8, "type": "cash", "amount": 1}
  ],
  "cash": {
    "condition": {
      "day_1": [{"order": 1, "type": "ad", "amount": 0}, {"order": 2, "type": "ad", "amount": 10},
                {"order": 3, "type": "ad", "amount": 30}],
      "day_2": [{"order": 1, "type": "ad", "amount": 5}, {"order": 2, "type": "ad", "amount": 15},
                {"order": 3, "type": "ad", "amount": 40}],
      "day_3": [{"order": 1, "type": "ad", "amount": 10}, {"order": 2, "type": "ad", "amount": 20},
                {"order": 3, "type": "ad", "amount": 50}]
    },
    "list": [
      {"order": 1, "chips": 3000, "cash": 0.3},
      {"order": 2, "chips": 10000, "cash": 1},
      {"order": 3, "chips": 50000, "cash": 5}
    ]
  },
  "ad_unit": {
    "video": {"custom": {"X": ["dev-video-0001"]}},
    "inter": {"custom": {"X": ["dev-inter-0001"]}},
    "native": {"custom": {"X": ["dev-native-0001"]}},
    "full": {"custom": {"X": ["dev-full-0001"]}},
    "banner": {"custom": {"X": ["dev-banner-0001"]}}
  },
  "custom_invite": {
    "redeem": {"1": 0.3, "2": 1, "3": 5, "4": 10, "5": 20, "6": 50},
    "large_task": {"target": 10, "reward": 50},
    "small_task": {"1": {"target": 1, "reward": 1}, "2": {"target": 3, "reward": 3},
                   "3": {"target": 5, "reward": 5}, "4": {"target": 8, "reward": 8}},
    "cash_rate": 0.1
  }
})");
}

namespace {

// Reads single rules out of the merged document. A failed read leaves a scalar target as it was
// and records the error, so the reads can run one after another without a test after each;
// parseRules() looks at the error at the end.
struct Reader {
  const eng::Json& doc;
  const std::string& source;
  std::string error;

  bool fail(const std::string& key, const std::string& why) {
    // Only the first complaint is kept, so a file with several bad rules has to be corrected one
    // message at a time.
    if (error.empty()) error = source + ": rule \"" + key + "\" " + why;
    return false;
  }
  void integer(const char* key, int64_t min, int64_t& out) {
    const eng::Json& v = doc[key];
    // A number written with a decimal point, such as 5.0, is not an integer to the JSON library
    // and is refused here.
    if (!v.is_number_integer() || v.get<int64_t>() < min)
      fail(key, "must be an integer of at least " + std::to_string(min));
    else out = v.get<int64_t>();
  }
  // The type of the target field selects this overload. It reads into a 64-bit value first, so
  // that 3000000000 is seen as too large instead of being cut down to an int. If the inner read
  // fails, v still holds the old value and out does not change.
  void integer(const char* key, int min, int& out) {
    int64_t v = out;
    integer(key, int64_t(min), v);
    if (v > INT32_MAX) fail(key, "must be at most " + std::to_string(INT32_MAX));
    else out = int(v);
  }
  void number(const char* key, double min, double max, double& out) {
    const eng::Json& v = doc[key];
    // The range is tested in negated form so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!v.is_number() || !(v.get<double>() >= min && v.get<double>() <= max))
      fail(key, "must be a number within [" + std::to_string(min) + ", " + std::to_string(max) + "]");
    else out = v.get<double>();
  }
  template <size_t N, typename T>
  void array(const char* key, double min, std::array<T, N>& out) {
    const eng::Json& v = doc[key];
    if (!v.is_array() || v.size() != N) {
      fail(key, "must be an array of " + std::to_string(N) + " numbers");
      return;
    }
    for (size_t i = 0; i < N; ++i) {
      bool ok = std::is_integral_v<T> ? v[i].is_number_integer() : v[i].is_number();
      // Comparing as double comes before the conversion to T, so an oversized integer is refused
      // and not narrowed.
      if (!ok || v[i].get<double>() < min || v[i].get<double>() > double(INT32_MAX)) {
        fail(key, "holds a bad value at " + std::to_string(i));
        return;
      }
      out[i] = v[i].get<T>();
    }
  }
};

}  // namespace

// A null `overrides` means the defaults alone, while any other value that is not an object is an
// error. `source` only serves as the prefix of error messages.
eng::Result<Rules> parseRules(const eng::Json& overrides, const std::string& source) {
  eng::Json doc = defaultRulesJson();
  if (!overrides.is_null()) {
    if (!overrides.is_object()) return eng::Error{source + ": rules must be a JSON object"};
    for (const auto& [k, v] : overrides.items()) {
      if (!doc.contains(k)) return eng::Error{source + ": unknown rule \"" + k + "\""};
      // The merge replaces whole top-level values and does not go deeper. An override of "wheel"
      // that holds only "items" also drops the default "cash" steps, and then fails the check for
      // at least 4 of them.
      doc[k] = v;
    }
  }
  Rules r;
  Reader rd{doc, source, {}};
  rd.array("land_cd", 0, r.land_cd);
  rd.array("land_grow_cd", 0, r.land_grow_cd);
  rd.array("grow_reward", 0, r.grow_reward);
  rd.array("harvest_chips", 0, r.harvest_chips);
  rd.array("sign_chips", 0, r.sign_chips);
  rd.integer("harvest_storage", 1, r.harvest_storage);
  rd.integer("initial_chips", 0, r.initial_chips);
  rd.integer("initial_unlocked", 0, r.initial_unlocked);
  // newPlayer() plants the plots from 0 up to this count, so a larger number would index past the
  // end of the player's lands.
  if (r.initial_unlocked > kPlots) rd.fail("initial_unlocked", "must be at most 9");
  if (!doc["unlock_in_order"].is_boolean()) rd.fail("unlock_in_order", "must be true or false");
  else r.unlock_in_order = doc["unlock_in_order"].get<bool>();
  rd.integer("water_daily", 0, r.water_daily);
  rd.integer("water_chips", 0, r.water_chips);
  rd.integer("manure_daily", 0, r.manure_daily);
  rd.integer("manure_bonus", 0, r.manure_bonus);
  rd.integer("manure_speedup_s", 0, r.manure_speedup_s);
  rd.integer("bubble_daily", 0, r.bubble_daily);
  rd.integer("bubble_chips", 0, r.bubble_chips);
  rd.integer("bubble_no_ad_chips", 0, r.bubble_no_ad_chips);
  rd.integer("online_daily", 0, r.online_daily);
  const eng::Json& oc = doc["online_chips"];
  // nextOnlineChips() takes size() - 1 as its last index and so relies on at least one entry.
  if (!oc.is_array() || oc.empty()) rd.fail("online_chips", "must be a non-empty array of integers");
  else
    for (const auto& v : oc) {
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > INT32_MAX)
        rd.fail("online_chips", "holds a bad value");
      else r.online_chips.push_back(v.get<int>());
    }
  rd.integer("order_key", 0, r.order_key);
  // The minimum of 1, here and for order_amount_max, keeps nextOrder() from taking a remainder by
  // zero.
  rd.integer("order_needs_max", 1, r.order_needs_max);
  if (r.order_needs_max > 3) rd.fail("order_needs_max", "must be at most 3");
  rd.integer("order_amount_max", 1, r.order_amount_max);
  rd.integer("line_daily", 0, r.line_daily);
  rd.integer("line_chips", 0, r.line_chips);
  rd.integer("line_no_ad_chips", 0, r.line_no_ad_chips);
  rd.integer("time_daily", 0, r.time_daily);
  rd.integer("time_chips", 0, r.time_chips);
  rd.integer("time_no_ad_chips", 0, r.time_no_ad_chips);
  rd.integer("piggy_percent", 0, r.piggy_percent);
  rd.integer("piggy_max", 0, r.piggy_max);
  rd.integer("wheel_daily", 0, r.wheel_daily);
  rd.integer("cash_reward_chips", 0, r.cash_reward_chips);
  rd.integer("cash_reward_window_s", 0, r.cash_reward_window_s);
  rd.integer("cash_settle_s", 0, r.cash_settle_s);
  rd.integer("cash_history_max", 1, r.cash_history_max);
  rd.integer("initial_keys", 0, r.initial_keys);
  if (!doc["first_day_offers"].is_boolean()) rd.fail("first_day_offers", "must be true or false");
  else r.first_day_offers = doc["first_day_offers"].get<bool>();
  rd.integer("daily_ad_limit", 0, r.daily_ad_limit);
  rd.integer("online_cd_s", 0, r.online_cd_s);
  rd.number("network_worth_max", 0, 1e6, r.network_worth_max);
  rd.integer("once_answers_max", 1, r.once_answers_max);
  rd.integer("once_window_s", 1, r.once_window_s);
  rd.integer("cache_players_max", 1, r.cache_players_max);
  if (!doc["abtest_tags"].is_object()) {
    rd.fail("abtest_tags", "must be an object of test name to group");
  } else {
    for (const auto& [test, group] : doc["abtest_tags"].items()) {
      if (!group.is_string()) rd.fail("abtest_tags", "group of \"" + test + "\" must be a text");
      else r.abtest_tags.emplace_back(test, group.get<std::string>());
    }
  }
  rd.integer("token_ttl_s", 1, r.token_ttl_s);
  // Negative offsets are allowed for zones west of UTC, down to 14 hours; -18000, for example,
  // starts the day five hours after UTC midnight.
  rd.integer("day_utc_offset_s", -14 * 3600, r.day_utc_offset_s);
  rd.integer("upgrade", 0, r.upgrade);
  if (!doc["upgrade_url"].is_string()) rd.fail("upgrade_url", "must be a text");
  else r.upgrade_url = doc["upgrade_url"].get<std::string>();
  auto shaped = [&](const char* key, bool object, eng::Json& out) {
    const eng::Json& v = doc[key];
    if (object ? !v.is_object() : !v.is_array()) rd.fail(key, object ? "must be an object" : "must be an array");
    // The value is copied even when its shape is wrong, so the checks that look inside these
    // members have to wait until no error is recorded.
    out = v;
  };
  shaped("wheel", true, r.wheel);
  shaped("order_wheel", false, r.order_wheel);
  shaped("cash", true, r.cash);
  shaped("ad_unit", true, r.ad_unit);
  shaped("custom_invite", true, r.custom_invite);
  // The empty-error test comes first because looking up "items" in something that is not an object
  // would throw. A missing key reads as null here and gets the ordinary message. The six items
  // match the range 1 to 6 that newPlayer() draws for wheel_next.
  if (rd.error.empty() && (!r.wheel["items"].is_array() || r.wheel["items"].size() != 6))
    rd.fail("wheel", "must hold 6 \"items\"");
  if (rd.error.empty() && (!r.wheel["cash"].is_array() || r.wheel["cash"].size() < 4))
    rd.fail("wheel", "must hold at least 4 \"cash\" steps");
  // nextOrder() takes a remainder by the size of this list.
  if (rd.error.empty() && r.order_wheel.empty()) rd.fail("order_wheel", "must not be empty");
  if (rd.error.empty() && !r.cash["list"].is_array()) rd.fail("cash", "must hold a \"list\"");
  if (!rd.error.empty()) return eng::Error{rd.error};
  // The move comes last because the Reader refers to doc and the fields above are read from it.
  // The Rules keep the merged document, defaults included.
  r.doc = std::move(doc);
  return r;
}

// An empty path is a valid choice and gives the built-in rules, but a path that cannot be opened
// is an error and does not fall back to them. Errors in reading, parsing or checking are returned
// alike as the Result's error, with the path passed along as the source.
eng::Result<Rules> loadRules(const std::string& path) {
  if (path.empty()) return parseRules(nullptr, "built-in rules");
  std::ifstream in(path, std::ios::binary);
  if (!in) return eng::Error{path + ": cannot read the rules file"};
  std::stringstream ss;
  ss << in.rdbuf();
  auto json = eng::parseJson(ss.str(), path);
  if (!json) return json.error();
  return parseRules(*json, path);
}

}  // namespace farm::server
