// Invitations: invited friends and the commission they bring, withdrawals of commission in
// fixed tiers with daily chances, the invite tasks, both histories; the avatars and invite
// pages the answers point at; and the controls that let a test invite and activate friends.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/crypto/crypto.h"
#include "engine/image/image.h"
#include "server/game/game_server.h"

namespace farm::server {
namespace {

// Keeps each player's invitations, commission and withdrawals in one JSON object inside the player
// record, and answers the invite calls from it. Handlers look up the tier or task in the rules,
// bring the object up to date through state(), make every check before the first change, and then
// answer with the full picture from infoJson(). The test control works on the same object but
// loads, stores and caches the player itself under the server's mutex. Pages need no player: they
// are built from the path alone, with their hit counts under a mutex of their own.
constexpr int kNoSuchTier = 6101;
constexpr int kCashTooLow = 6102;
constexpr int kNoChance = 6103;
constexpr int kNoSuchTask = 6104;
constexpr int kTaskNotReached = 6105;
constexpr int kTaskClaimed = 6106;

// A withdrawal is paid out this long after it was asked for; until then it is "in progress".
constexpr int64_t kPayoutDelayS = 60;

// Withdrawals allowed per tier and server day.
int dailyChances(const std::string& tier) {
  if (tier == "2" || tier == "3") return 2;
  return 1;
}

// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string utcText(int64_t t) {
  // Rounds down for times before 1970 too, so the seconds stay within 0 to 86399: t = -1 gives day
  // -1 and second 86399.
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  int64_t secs = t - days * 86400;
  // Moves day 0 to 1 March of year 0. With years that start in March the leap day comes last, and
  // the calendar repeats every 146097 days (400 years).
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned doe = unsigned(days - era * 146097);
  // Takes the leap days out before dividing by 365. For t = 0, doe is 135080, so yoe is (135080 -
  // 92 + 3 - 0) / 365 = 369 and y becomes 1969.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = int64_t(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Continuing with t = 0: doy is 306, mp is 10, d is 1 and m is 1;
  // January and February belong to the next calendar year, so y goes from 1969 to 1970.
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
  return buf;
}

// Yuan kept to 1/10000 (one coin), so sums of commission stay exact on screen.
double coins(double yuan) { return std::round(yuan * 10000.0) / 10000.0; }

// A null or a value of another type reads as 0, so sums never throw on a badly typed member.
double number(const eng::Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

// The invite configuration the "configs" answer hands the client.
const eng::Json* tierAmount(const Rules& r, const std::string& tier) {
  // The rules are const here, and operator[] on a const JSON object must not be given a missing
  // key, hence a contains() check ahead of each lookup. The pointer returned leads into the rules
  // themselves and is not a copy.
  if (!r.custom_invite.is_object() || !r.custom_invite.contains("redeem")) return nullptr;
  const eng::Json& tiers = r.custom_invite["redeem"];
  if (!tiers.is_object() || !tiers.contains(tier) || !tiers[tier].is_number()) return nullptr;
  return &tiers[tier];
}

// An empty id selects the large task and any other id an entry of "small_task". The result is null
// when the configuration lacks the task or holds something other than an object there.
const eng::Json* task(const Rules& r, const std::string& id) {
  if (!r.custom_invite.is_object()) return nullptr;
  if (id.empty()) {
    const eng::Json* t = r.custom_invite.contains("large_task") ? &r.custom_invite["large_task"] : nullptr;
    return t && t->is_object() ? t : nullptr;
  }
  if (!r.custom_invite.contains("small_task") || !r.custom_invite["small_task"].is_object()) return nullptr;
  const eng::Json& tasks = r.custom_invite["small_task"];
  return tasks.contains(id) && tasks[id].is_object() ? &tasks[id] : nullptr;
}

// The player's invite state with every member present, today's counters reset on a new server
// day and withdrawals whose time has come paid out.
eng::Json& state(Player& p, const std::string& date, int64_t now) {
  // A reference into the player, so whatever callers change through it is changed in the player
  // record directly.
  eng::Json& s = p.invite;
  if (!s.is_object()) s = eng::Json::object();
  // Fills in absent members only; values already stored are kept, and a state saved without some
  // member gains it here.
  auto init = [&](const char* k, eng::Json v) {
    if (!s.contains(k)) s[k] = std::move(v);
  };
  init("code", "FM" + p.user_id);
  init("cash", 0.0);
  init("cash_today", 0.0);
  init("day", date);
  init("large", 0);
  init("small", eng::Json::object());
  init("redeem_used", eng::Json::object());
  init("friends", eng::Json::array());
  init("redeems", eng::Json::array());
  init("credits", eng::Json::array());
  // One counter serves both withdrawals and invited friends, so neither kind is numbered without
  // gaps.
  init("next_id", 1);
  // A state created just now already carries today's date and skips the reset. Only the daily
  // figures are cleared; the cash balance, the friends' total rewards and the task claims live on.
  if (s["day"] != date) {
    s["day"] = date;
    s["cash_today"] = 0.0;
    s["redeem_used"] = eng::Json::object();
    for (eng::Json& f : s["friends"]) f["daily_reward_money"] = 0.0;
  }
  // Nothing pays withdrawals on a timer: status 1 turns into 3 the next time the state is read.
  // The update time is the moment payment fell due, not the moment of reading: asked at 1000 and
  // read at 5000, it shows 1060; read at 1059, it is still in progress.
  for (eng::Json& w : s["redeems"])
    if (w.value("status", 0) == 1 && now - w.value("ts", int64_t(0)) >= kPayoutDelayS) {
      w["status"] = 3;
      w["updated_at"] = utcText(w.value("ts", int64_t(0)) + kPayoutDelayS);
    }
  return s;
}

// This count is both the "invite_success" shown to the client and the figure task targets are
// measured against.
int activated(const eng::Json& s) {
  int n = 0;
  for (const eng::Json& f : s["friends"]) n += f.value("active", 0) == 1;
  return n;
}

// Even this read may change the player, since it goes through state(). Calling it again with the
// same date and time changes nothing further.
eng::Json infoJson(Player& p, const Rules& r, const std::string& date, int64_t now, const std::string& base) {
  eng::Json& s = state(p, date, now);
  eng::Json invites = eng::Json::array(), pending = eng::Json::array();
  // The friends are read as const, so the two reward members must exist in each entry;
  // inviteControl() writes them when it adds a friend.
  for (const eng::Json& f : s["friends"]) {
    // A friend with no such member counts as registered. Unregistered ones go to the second list
    // and get an empty avatar address.
    bool registered = f.value("registered", true);
    std::string id = f.value("user_id", "");
    eng::Json out = {{"user_id", id},
                     {"progress", f.value("progress", 0)},
                     {"target", f.value("target", 0)},
                     {"nickname", f.value("nickname", "")},
                     {"headimgurl", registered ? avatarUrl(base, id) : std::string()},
                     {"active", f.value("active", 0)},
                     {"assist", f.value("assist", 0)},
                     {"reward_money", number(f["reward_money"])},
                     {"daily_reward_money", number(f["daily_reward_money"])},
                     {"created_at", f.value("created_at", "")}};
    (registered ? invites : pending).push_back(std::move(out));
  }
  // Lists the tiers the rules configure, used or not. Tier "2" with one withdrawal today shows 2 -
  // 1 = 1, and the floor of 0 keeps the count from going negative.
  eng::Json chances = eng::Json::object();
  if (r.custom_invite.is_object() && r.custom_invite.contains("redeem") && r.custom_invite["redeem"].is_object())
    for (const auto& [tier, amount] : r.custom_invite["redeem"].items())
      chances[tier] = std::max(0, dailyChances(tier) - s["redeem_used"].value(tier, 0));
  // Each configured small task appears, with 0 until it is claimed.
  eng::Json small = eng::Json::object();
  if (const eng::Json* tasks = r.custom_invite.is_object() && r.custom_invite.contains("small_task")
                                   ? &r.custom_invite["small_task"]
                                   : nullptr;
      tasks && tasks->is_object())
    for (const auto& [id, t] : tasks->items()) small[id] = s["small"].value(id, 0);
  std::string code = s.value("code", "");
  return {{"custom_invite",
           {{"invites", invites},
            {"invites_not_register", pending},
            {"invite_code", code},
            {"invite_url", base + "invite/" + code},
            {"invite_by", ""},
            {"invite_cash", number(s["cash"])},
            {"invite_cash_today", number(s["cash_today"])},
            {"invite_success", activated(s)},
            {"task_claim_large", s.value("large", 0)},
            {"redeem_chance", chances},
            {"task_claim_small", small}}}};
}

// Only records the withdrawal; taking the money from the balance is up to the caller. The
// reference returned is good until the next entry is appended, which may move the array.
eng::Json& newWithdrawal(eng::Json& s, double yuan, int64_t now) {
  int id = s.value("next_id", 1);
  s["next_id"] = id + 1;
  s["redeems"].push_back({{"cash_id", id},
                          {"status", 1},
                          {"money", coins(yuan)},
                          {"created_at", utcText(now)},
                          {"updated_at", utcText(now)},
                          {"ts", now}});
  return s["redeems"].back();
}

Reply info(Call& c) { return Reply::ok(infoJson(c.player, c.rules, c.date, c.now, c.base_url)); }

Reply redeem(Call& c) {
  const std::string& tier = c.text("order");
  const eng::Json* amount = tierAmount(c.rules, tier);
  if (!amount) return Reply::fail(kNoSuchTier, "no withdrawal tier \"" + tier + "\"");
  eng::Json& s = state(c.player, c.date, c.now);
  double yuan = number(*amount);
  // The tiny allowance keeps a balance equal to the tier from being refused over binary rounding.
  if (number(s["cash"]) + 1e-9 < yuan) return Reply::fail(kCashTooLow, "commission below the tier");
  // Counted per tier: for tier "2" the counts 0 and 1 pass and 2 is refused until the day changes.
  int used = s["redeem_used"].value(tier, 0);
  if (used >= dailyChances(tier)) return Reply::fail(kNoChance, "no withdrawal of tier " + tier + " left today");
  // Only the balance goes down; "cash_today" is what was earned today and stays as it is.
  s["cash"] = coins(number(s["cash"]) - yuan);
  s["redeem_used"][tier] = used + 1;
  newWithdrawal(s, yuan, c.now);
  return info(c);
}

// A task pays its reward out at once, as a withdrawal of its own.
Reply claimTask(Call& c, const std::string& id) {
  const eng::Json* t = task(c.rules, id);
  if (!t) return Reply::fail(kNoSuchTask, id.empty() ? "no large task" : "no small task \"" + id + "\"");
  eng::Json& s = state(c.player, c.date, c.now);
  // state() does not clear these marks on a new day, so a player can claim each task once.
  bool claimed = id.empty() ? s.value("large", 0) == 1 : s["small"].value(id, 0) != 0;
  if (claimed) return Reply::fail(kTaskClaimed, "the task is claimed");
  // A fractional target is rounded up, so 2.5 needs 3 activated friends. A missing or non-numeric
  // target reads as 0.
  if (activated(s) < int(std::ceil(number(t->value("target", eng::Json())))))
    return Reply::fail(kTaskNotReached, "not enough activated friends");
  if (id.empty()) s["large"] = 1;
  else s["small"][id] = 1;
  // The reward comes on top of the commission: the balance is not touched and no daily chance is
  // used.
  newWithdrawal(s, number(t->value("reward", eng::Json())), c.now);
  return info(c);
}

Reply smallTask(Call& c) { return claimTask(c, c.text("order")); }
Reply largeTask(Call& c) { return claimTask(c, ""); }

// Newest first.
eng::Json newestFirst(const eng::Json& list, std::initializer_list<const char*> keep) {
  // Entries are appended as they happen, so walking backwards gives the newest first. Only the
  // listed members are copied, which keeps the internal "ts" of withdrawals out of the answer.
  eng::Json out = eng::Json::array();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    eng::Json e = eng::Json::object();
    for (const char* k : keep)
      if (it->contains(k)) e[k] = (*it)[k];
    out.push_back(std::move(e));
  }
  return out;
}

Reply redeemHistory(Call& c) {
  eng::Json& s = state(c.player, c.date, c.now);
  return Reply::ok(
      {{"custom_invite_redeem_history", newestFirst(s["redeems"], {"cash_id", "status", "money", "created_at", "updated_at"})}});
}

Reply cashHistory(Call& c) {
  eng::Json& s = state(c.player, c.date, c.now);
  return Reply::ok({{"custom_invite_cash_history", newestFirst(s["credits"], {"type", "guest", "amount", "created_at"})}});
}

// page() puts the code into its HTML without escaping, so this set must not grow to include markup
// characters or quotes. The cast to unsigned char is needed because isalnum is undefined for
// negative values.
bool safeName(const std::string& s) {
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](unsigned char ch) {
    return std::isalnum(ch) || ch == '-' || ch == '_';
  });
}

// A friendly face on a colour of its own, the same for the same id.
std::string avatarPng(const std::string& id) {
  std::string h = eng::crypto::md5Hex(id);
  // MD5 gives 32 hex digits, so i may run from 0 to 15.
  auto byte = [&](int i) { return uint8_t(std::stoi(h.substr(size_t(i) * 2, 2), nullptr, 16)); };
  const int n = 132;
  // The offsets and remainders are chosen to fit a byte: the largest background value is 90 + 139
  // = 229. A hash byte of 200 gives 90 + 60 = 150.
  eng::Rgba8 bg{uint8_t(90 + byte(0) % 140), uint8_t(90 + byte(1) % 140), uint8_t(90 + byte(2) % 140), 255};
  eng::Rgba8 skin{255, uint8_t(214 + byte(3) % 30), uint8_t(170 + byte(4) % 40), 255};
  eng::Rgba8 hair{uint8_t(40 + byte(5) % 80), uint8_t(25 + byte(6) % 50), uint8_t(10 + byte(7) % 30), 255};
  eng::Rgba8 dark{60, 40, 30, 255}, cheek{255, 150, 140, 255};
  eng::Bitmap img(n, n, bg);
  auto inCircle = [](int x, int y, double cx, double cy, double r) {
    // Measures from the centre of the pixel, which keeps the circles symmetric.
    double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    return dx * dx + dy * dy <= r * r;
  };
  // Later shapes paint over earlier ones, so the order matters: the hair must follow the skin to
  // cover the top of the face.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // y grows upwards: the face sits a little low, hair on top.
      if (inCircle(x, y, 66, 58, 44)) img.setPixel(x, y, skin);
      if (inCircle(x, y, 66, 70, 46) && y > 78) img.setPixel(x, y, hair);
      if (inCircle(x, y, 50, 62, 5) || inCircle(x, y, 82, 62, 5)) img.setPixel(x, y, dark);
      if (inCircle(x, y, 42, 48, 6) || inCircle(x, y, 90, 48, 6)) img.setPixel(x, y, cheek);
      // The smile: a ring segment below the eyes.
      if (inCircle(x, y, 66, 52, 18) && !inCircle(x, y, 66, 52, 14) && y < 46) img.setPixel(x, y, dark);
    }
  auto bytes = img.encodePng();
  return bytes ? *bytes : std::string();
}

}  // namespace

// The base address must end in a slash, as baseUrl() makes it. The "avatar/" part and the ".png"
// ending have to match what page() parses.
std::string avatarUrl(const std::string& base_url, const std::string& id) { return base_url + "avatar/" + id + ".png"; }

std::string baseUrl(const HttpRequest& req) {
  // Only a plain host[:port] is echoed into addresses.
  bool ok = !req.host.empty() && req.host.size() <= 255 && std::all_of(req.host.begin(), req.host.end(), [](unsigned char ch) {
    return std::isalnum(ch) || ch == '.' || ch == ':' || ch == '-' || ch == '[' || ch == ']';
  });
  return "http://" + (ok ? req.host : std::string("127.0.0.1:8080")) + "/";
}

// "small_task_claim" asks for a non-empty order because claimTask() takes an empty id to mean the
// large task.
void addInviteEndpoints(std::vector<Endpoint>& out) {
  out.push_back({"custom_invite/info", true, false, {}, info, false, true});
  out.push_back({"custom_invite/redeem", true, false, {{"order", ParamKind::NonEmpty}}, redeem});
  out.push_back({"custom_invite/small_task_claim", true, false, {{"order", ParamKind::NonEmpty}}, smallTask});
  out.push_back({"custom_invite/large_task_claim", true, false, {}, largeTask});
  out.push_back({"custom_invite/redeem_history", true, false, {}, redeemHistory, false, true});
  out.push_back({"custom_invite/cash_history", true, false, {}, cashHistory, false, true});
}

HttpResponse GameServer::page(const HttpRequest& req) {
  HttpResponse r;
  auto notFound = [&] {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "not found";
    return r;
  };
  if (req.method != "GET") return notFound();
  {
    std::lock_guard lock(pages_mutex_);
    // Counted before the path is checked, so paths answered with 404 appear as well. The cap
    // bounds the map; once it holds 10000 paths, counting stops for known paths too.
    if (page_hits_.size() < 10000) ++page_hits_[req.path];
  }
  if (req.path.rfind("/avatar/", 0) == 0) {
    std::string name = req.path.substr(8);
    // At least one character must precede ".png"; the length test comes first because the
    // subtraction would wrap around on a shorter name.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) return notFound();
    std::string id = name.substr(0, name.size() - 4);
    if (!safeName(id)) return notFound();
    r.content_type = "image/png";
    r.body = avatarPng(id);
    return r;
  }
  // Anything that is not an avatar path is treated as an invite page, so callers must pass only
  // paths with one of these two prefixes.
  std::string code = req.path.substr(std::string("/invite/").size());
  if (!safeName(code)) return notFound();
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>开心农场</title></head><body>"
           "<h1>开心农场</h1><p>好友邀请你一起种菜赚红包，邀请码 " + code + "</p></body></html>";
  return r;
}

// An empty result means the name is not one of these controls; a wrong request to a known control
// gets an error response instead.
std::optional<HttpResponse> GameServer::inviteControl(const std::string& what, const HttpRequest& req,
                                                      const eng::Json& body) {
  auto reply = [](int status, const eng::Json& j) {
    HttpResponse r;
    r.status = status;
    r.body = eng::dumpJson(j);
    return r;
  };
  if (what == "pages" && req.method == "GET") {
    std::lock_guard lock(pages_mutex_);
    eng::Json hits = eng::Json::object();
    for (const auto& [path, n] : page_hits_) hits[path] = n;
    return reply(200, {{"pages", hits}});
  }
  if (what != "invite_friend" && what != "invite_activate" && what != "invite_commission") return std::nullopt;
  if (req.method != "POST" || !body.is_object() || !body.contains("user") || !body["user"].is_string())
    return reply(400, {{"error", what + ": POST {\"user\": id, ...} expected"}});
  std::lock_guard lock(mutex_);
  auto loaded = loadPlayer(body["user"].get<std::string>());
  if (!loaded) return reply(404, {{"error", loaded.error().message}});
  // The work is done on a local player, so an early return with an error drops all changes made so
  // far, the daily reset included.
  Player p = std::move(*loaded);
  int64_t t = now();
  std::string date = logic::serverDate(t, rules_);
  eng::Json& s = state(p, date, t);
  auto find = [&](const std::string& id) -> eng::Json* {
    for (eng::Json& f : s["friends"])
      if (f.value("user_id", "") == id) return &f;
    return nullptr;
  };
  auto text = [&](const char* k, const std::string& fallback) {
    return body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : fallback;
  };
  // An absent amount takes the fallback, while a present one of the wrong type or outside 0 to
  // 10000 gives no value, which the caller answers with 400.
  auto amountOf = [&](double fallback) -> std::optional<double> {
    if (!body.contains("amount")) return fallback;
    if (!body["amount"].is_number() || number(body["amount"]) < 0 || number(body["amount"]) > 10000) return std::nullopt;
    return number(body["amount"]);
  };
  std::string friendId;
  if (what == "invite_friend") {
    // User "7" with a next id of 4 gets the friend "7f4", and the counter moves on to 5.
    int id = s.value("next_id", 1);
    s["next_id"] = id + 1;
    friendId = p.user_id + "f" + std::to_string(id);
    // Absent means registered; a present value other than true means not registered.
    bool registered = !body.contains("registered") || body["registered"] == true;
    std::string nickname = text("nickname", (registered ? "好友" : "新朋友") + std::to_string(id));
    // The limit is in bytes: a Chinese character usually takes three in UTF-8, so about 21 of them
    // fit.
    if (nickname.size() > 64) return reply(400, {{"error", "nickname: at most 64 bytes"}});
    s["friends"].push_back({{"user_id", friendId},
                            {"nickname", nickname},
                            {"registered", registered},
                            {"active", 0},
                            {"progress", 0},
                            {"target", 3},
                            {"assist", 0},
                            {"reward_money", 0.0},
                            {"daily_reward_money", 0.0},
                            {"created_at", utcText(t)}});
  } else {
    friendId = text("friend", "");
    eng::Json* f = find(friendId);
    if (!f) return reply(404, {{"error", "no invited friend \"" + friendId + "\""}});
    auto amount = amountOf(what == "invite_activate" ? 0.5 : 0.1);
    if (!amount) return reply(400, {{"error", "amount: a number of yuan from 0 to 10000"}});
    std::string type = text("type", "ad");
    if (type.size() > 32) return reply(400, {{"error", "type: at most 32 bytes"}});
    // Activation also registers the friend, which moves them out of the pending list. Repeating it
    // leaves the activated count alone but pays the commission again.
    if (what == "invite_activate") {
      (*f)["registered"] = true;
      (*f)["active"] = 1;
      (*f)["progress"] = (*f).value("target", 3);
    }
    (*f)["assist"] = (*f).value("assist", 0) + 1;
    // An amount of 0 still counts as an assist but leaves no credit in the history. Otherwise the
    // friend's totals, the balance and the history move together, each rounded to a coin so that
    // 0.1 + 0.2 is kept as 0.3.
    if (*amount > 0) {
      (*f)["reward_money"] = coins(number((*f)["reward_money"]) + *amount);
      (*f)["daily_reward_money"] = coins(number((*f)["daily_reward_money"]) + *amount);
      s["cash"] = coins(number(s["cash"]) + *amount);
      s["cash_today"] = coins(number(s["cash_today"]) + *amount);
      s["credits"].push_back({{"type", type}, {"guest", friendId}, {"amount", coins(*amount)}, {"created_at", utcText(t)}});
    }
  }
  if (auto st = store_.begin(); !st) return reply(500, {{"error", st.error().message}});
  if (auto st = store_.putPlayer(p.user_id, p.udid, p.wx_openid, storageText(p)); !st) {
    store_.rollback();
    return reply(500, {{"error", st.error().message}});
  }
  if (auto st = store_.commit(); !st) return reply(500, {{"error", st.error().message}});
  eng::Json answer = infoJson(p, rules_, date, t, baseUrl(req));
  // The cache is replaced only after the commit, so a failed save leaves it with the earlier
  // player.
  cache_[p.user_id] = p;
  answer["ok"] = true;
  answer["friend"] = friendId;
  return reply(200, answer);
}

}  // namespace farm::server
