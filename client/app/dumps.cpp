/*
 * Builds JSON snapshots of the player, the stored preferences and the server requests from their
 * current state. DumpPlayer turns the player's records into JSON through JsonInterface and adds
 * single values; DumpPrefs walks the preference store; DumpRequests lists what the API recorded.
 * Credentials are replaced on the way: the token by MaskedToken, the WeChat record by
 * MaskCredentialsInPlace, and preferences picked out by IsSecretKey.
 */
#include "client/app/dumps.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <variant>

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/records/json_interface.h"
#include "client/core/local_data.h"
#include "client/net/api.h"
#include "client/net/log_mask.h"
#include "engine/app/app.h"

namespace farm {

namespace {

// Keys whose values are credentials: the token and anything named like a code, key or secret.
bool IsSecretKey(std::string key) {
  // Lower-casing first lets the words below match a key in any letter case. The unsigned char
  // parameter matters because tolower is undefined for negative values other than EOF.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  if (key == PrefKey::UserAuth) return true;
  // A match anywhere in the key is enough, so "login_token" and "AuthCode" both count. The
  // underscore in "_key" keeps words such as "monkey" out.
  constexpr std::array<std::string_view, 5> kWords = {"auth", "token", "secret", "code", "_key"};
  return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return key.find(w) != std::string::npos; });
}

eng::Json MaskedToken() {
  std::string token = LocalData::GetString(PrefKey::UserAuth);
  // An empty token stays an empty string, so a dump still tells a logged-out player from one with
  // a masked token.
  return token.empty() ? eng::Json("") : eng::Json(MaskSecret(token));
}

}  // namespace

eng::Json DumpPlayer() {
  Player& p = Player::Get();
  eng::Json j = eng::Json::object();
  j["user_id"] = p.UserID();
  j["country"] = p.GetAccount().GetCountry().value_or("");
  j["sfx"] = p.GetAccount().IsSfx();
  j["authorization"] = MaskedToken();
  j["date"] = p.Date();
  API* api = API::Get();
  j["server_time"] = api ? api->GetServerTime() : 0;
  // What the top bar shows: the balance less the growth rewards the plots have not shown yet.
  j["chips_shown"] = p.Chips();
  j["balance"] = JsonInterface::ToJson(p.Balance());
  j["balance_cache"] = JsonInterface::ToJson(p.BalanceCache());
  j["land"] = JsonInterface::ToJson(static_cast<const LandGameBean&>(p.Land()));
  eng::Json lands = eng::Json::array();
  for (size_t i = 0; i < p.Land().lands.size(); ++i) {
    const LandInfoBean& l = p.Land().lands[i];
    lands.push_back({{"timestamp", l.timestamp}, {"grow_ts", l.grow_ts}, {"grow_reward", l.grow_reward},
                     {"left_reward", p.GetLeftReward(int(i))}});
  }
  j["lands"] = std::move(lands);
  j["bubble"] = JsonInterface::ToJson(p.BubbleInfo());
  j["wheel"] = JsonInterface::ToJson(p.WheelInfo());
  j["online"] = JsonInterface::ToJson(p.OnlineInfo());
  j["order"] = JsonInterface::ToJson(p.OrderInfo());
  j["chips_box"] = JsonInterface::ToJson(p.PiggyInfo());
  j["count"] = JsonInterface::ToJson(p.GameCount());
  j["guide"] = JsonInterface::ToJson(p.GuideInfo());
  j["cash"] = JsonInterface::ToJson(p.RedeemInfo());
  j["sign"] = JsonInterface::ToJson(p.SignInfo());
  j["abtest_tags"] = JsonInterface::ToJson(p.ABTest());
  j["weixin"] = JsonInterface::ToJson(p.WxInfo());
  j["verification_check"] = p.VerifySeed();
  // The record was written above with its credentials in clear, so this has to run before the
  // object is returned.
  MaskCredentialsInPlace(j["weixin"]);
  return j;
}

eng::Json DumpPrefs() {
  eng::Json j = eng::Json::object();
  for (const auto& [key, value] : Context::current().app().prefs().entries()) {
    eng::Json v = std::visit([](const auto& x) { return eng::Json(x); }, value);
    // The string reference taken below needs a stored string, so values of other types do not take
    // this path.
    if (IsSecretKey(key) && v.is_string())
      v = v.get_ref<const std::string&>().empty() ? eng::Json("") : eng::Json(MaskSecret(v.get_ref<const std::string&>()));
    j[key] = std::move(v);
  }
  return j;
}

eng::Json DumpRequests() {
  eng::Json j = eng::Json::array();
  API* api = API::Get();
  // Without an API the dump is an empty array rather than null.
  if (!api) return j;
  for (const RequestRecord& r : api->Requests())
    j.push_back({{"path", r.path}, {"method", r.method}, {"attempts", r.attempts}, {"outcome", r.outcome}});
  return j;
}

}  // namespace farm
