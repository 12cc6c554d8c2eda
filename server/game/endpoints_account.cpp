// Upgrade check, guide, risk token, slider verification, sign-in, piggy bank, login and
// configuration.
#include <algorithm>
#include <cctype>
#include <functional>

#include "server/game/game_server.h"

namespace farm::server {
namespace {

// Answers the account requests: each handler reads its parameters from the call, refuses with a
// code or changes c.player in place, and builds its answer from the changed player. The guest and
// WeChat logins look up a row and meet in enter(), which loads that player or starts a new one;
// auto login skips this step. All three end in loginAnswer(), which issues the token. Store
// failures reach the client as a plain server error without the cause.
const std::vector<ParamSpec> kLoginParams = {{"timezone", ParamKind::Text},
                                             {"language", ParamKind::Text},
                                             {"device_info", ParamKind::JsonText}};

// The first list is taken by value, so the shared constants stay unchanged; its entries come first
// in the result.
std::vector<ParamSpec> with(std::vector<ParamSpec> a, const std::vector<ParamSpec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Reply upgradeCheck(Call& c) {
  return Reply::ok({{"upgrade", c.rules.upgrade}, {"url", c.rules.upgrade_url}, {"version", "5"}});
}

Reply guideComplete(Call& c) {
  int64_t index = c.integer("index");
  // The range also bounds the stored list: this handler can add at most 99 different keys to it.
  if (index < 1 || index > 99) return Reply::fail(code::kBadParam, "parameter \"index\" must be a guide step 1..99");
  std::string key = std::to_string(index);
  auto it = std::find_if(c.player.guide.begin(), c.player.guide.end(), [&](auto& g) { return g.first == key; });
  if (it == c.player.guide.end()) c.player.guide.emplace_back(key, 1);
  else it->second = 1;  // a repeated step is harmless
  return Reply::ok({{"guide", guideJson(c.player)}});
}

// The longest risk token kept: the player's state holds it.
constexpr size_t kMaxRiskToken = 4096;

Reply cut(Call& c) {
  if (c.text("type") != "ali") return Reply::fail(code::kBadParam, "parameter \"type\" must be \"ali\"");
  // Counts bytes, and a token of exactly 4096 is still taken. The check comes before the
  // assignment, so a refused token leaves the earlier one in place.
  if (c.text("token").size() > kMaxRiskToken)
    return Reply::fail(code::kBadParam,
                       "parameter \"token\" is longer than " + std::to_string(kMaxRiskToken) + " bytes");
  c.player.risk_token = c.text("token");
  return Reply::ok();
}

Reply realVerify(Call& c) {
  // The target is worked out again from the player's stored check, not taken from the request, and
  // both coordinates must match exactly. A miss leaves `verified` as it was.
  auto [x, y] = logic::verifyTarget(c.player.verification_check, c.settings.verify);
  if (c.integer("verify_x") != x || c.integer("verify_y") != y)
    return Reply::fail(code::kVerifyFailed, "verification position does not match");
  c.player.verified = true;
  return Reply::ok({{"pass", 1}});
}

Reply signClaim(Call& c) {
  if (c.player.sign_status != 1) return Reply::fail(code::kSignedToday, "already signed in today");
  // Days outside 1..7 use the nearest end: day 3 reads entry 2, day 9 reads entry 6, day 0 reads
  // entry 0. The rules must therefore hold seven amounts.
  int chips = c.rules.sign_chips[size_t(std::clamp(c.player.sign_now_days, 1, 7) - 1)];
  c.credit(chips, "sign");
  c.player.sign_status = 2;
  c.countAd();
  return Reply::ok({{"sign", signJson(c.player)}, {"balance", balanceJson(c.player)}, {"chips", chips}});
}

Reply piggyClaim(Call& c) {
  if (c.player.pig_chance != 1 || c.player.pig_chips <= 0)
    return Reply::fail(code::kPiggyClosed, "the piggy bank cannot be opened now");
  // Copied before the box is emptied, because both the credit and the answer need the old amount.
  int chips = c.player.pig_chips;
  c.player.pig_chips = 0;
  c.player.pig_chance = 0;
  c.credit(chips, "piggy");
  return Reply::ok({{"chips_box", piggyJson(c.player)}, {"balance", balanceJson(c.player)}, {"chips", chips}});
}

Reply loginAnswer(Call& c) {
  std::string token;
  if (auto st = c.issueToken(token); !st) return Reply::fail(code::kServerError, "server error");
  return Reply::ok(loginJson(c.player, c.rules, token, c.date, c.base_url));
}

// Loads a found row, or starts a new player.
Reply enter(Call& c, const std::optional<Store::PlayerRow>& row, const std::function<void(Player&)>& fresh) {
  if (row) {
    auto p = playerFromStorage(row->state);
    if (!p) return Reply::fail(code::kServerError, "server error");
    // The loaded player must be in the call before enterDay(), which is handed nothing but the
    // call.
    c.player = std::move(*p);
    c.has_player = true;
    logic::enterDay(c);
  } else {
    auto id = c.server.store().nextUserId();
    if (!id) return Reply::fail(code::kServerError, "server error");
    logic::newPlayer(c, *id);
    // Runs after newPlayer() because the guest name is built from the new user_id. A returning
    // player never passes here, so a stored nickname is not replaced at login.
    fresh(c.player);
  }
  return loginAnswer(c);
}

Reply userGuest(Call& c) {
  auto row = c.server.store().playerByUdid(c.text("udid"));
  // Only a failed lookup stops here. A lookup that finds nothing is a success holding an empty
  // row, which makes enter() start a player; mixing the two up would give a known device a second
  // account.
  if (!row) return Reply::fail(code::kServerError, "server error");
  return enter(c, *row, [](Player& p) { p.nickname = "游客" + p.user_id; });
}

Reply userWeixin(Call& c) {
  // The WeChat identity is the code up to its first ":" (the rest tells codes apart).
  const std::string& code = c.text("code");
  // "anna:1" and "anna:2" both give "anna" and so the same player; without a colon find() returns
  // npos and the whole code is kept.
  std::string openid = code.substr(0, code.find(':'));
  // The empty test is needed on its own, since all_of is true for an empty string, as ":1" would
  // give.
  if (openid.empty() || openid.size() > 64 ||
      !std::all_of(openid.begin(), openid.end(), [](unsigned char ch) { return std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.'; }))
    return Reply::fail(code::kBadParam, "parameter \"code\" is not a WeChat authorisation code");
  auto row = c.server.store().playerByWx(openid);
  if (!row) return Reply::fail(code::kServerError, "server error");
  return enter(c, *row, [&](Player& p) {
    p.wx_openid = openid;
    // Takes the last four characters: "abcdef" gives "cdef". The size test keeps the unsigned
    // subtraction from wrapping, so "ab" is used whole.
    p.nickname = "微信用户" + openid.substr(openid.size() > 4 ? openid.size() - 4 : 0);
  });
}

Reply autoLogin(Call& c) { return loginAnswer(c); }

Reply configs(Call& c) {
  const Rules& r = c.rules;
  eng::Json cd = eng::Json::array(), grow = eng::Json::array();
  // Order matters: land_cd is indexed by plot, so the entry at position k belongs to plot k + 1.
  for (int v : r.land_cd) cd.push_back(v);
  for (double v : r.land_grow_cd) grow.push_back(v);
  return Reply::ok({{"configs",
                     {{"land", {{"cd", cd}, {"grow_cd", grow}}},
                      {"wheel", r.wheel},
                      {"order_wheel", r.order_wheel},
                      {"custom_invite", r.custom_invite},
                      {"ad_unit", r.ad_unit},
                      {"cash", r.cash},
                      {"other_limit", {{"daily_ad", r.daily_ad_limit}}}}}});
}

}  // namespace

// Entries are filled by position, so the order of the flags matters. The second field is false for
// upgrade/check, user/weixin and user/guest, which expect no player in the call; user/auto_login
// has true because its handler uses c.player at once.
void addAccountEndpoints(std::vector<Endpoint>& out) {
  out.push_back({"upgrade/check", false, true, {}, upgradeCheck, false, true});
  out.push_back({"guide/complete", true, false, {{"index", ParamKind::Int}}, guideComplete});
  out.push_back({"cut", true, false, {{"type", ParamKind::NonEmpty}, {"token", ParamKind::Text}}, cut});
  out.push_back({"real/verify", true, false, {{"verify_x", ParamKind::Int}, {"verify_y", ParamKind::Int}}, realVerify});
  out.push_back({"sign/claim", true, false, kAdReport, signClaim});
  out.push_back({"chips_box/claim", true, false, {}, piggyClaim});
  out.push_back({"user/weixin", false, false, with({{"code", ParamKind::NonEmpty}}, kLoginParams), userWeixin, true});
  out.push_back({"user/guest", false, false, kLoginParams, userGuest, true});
  out.push_back({"user/auto_login", true, false, kLoginParams, autoLogin, true, true});
  out.push_back({"configs", true, false, {}, configs, false, true});
}

}  // namespace farm::server
