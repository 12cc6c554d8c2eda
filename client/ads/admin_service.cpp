#include "client/ads/admin_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/account/game_const.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/core/utils/utils.h"
#include "client/net/ad_report.h"
#include "client/net/log_mask.h"
#include "engine/crypto/crypto.h"

namespace farm {
namespace {

struct Endpoint {
  const char* path;
  int retries;
};

// Retries, interval and time-out of each endpoint; the interval is only logged by the transport.
constexpr float kRetryInterval = 1;
constexpr int kTimeout = 15;

// What this run has sent already: the device report goes at most once per run, also when the
// stored flag is not set yet because its answer has not come.
struct AdminRunState {
  bool deviceSent = false;
};

void Post(const Endpoint& e, TParams params, ResponseHandler handler, TParams headers = {}) {
  AdminService::CommonParams(params);
  AdminService::Signature(params);
  TNetwork::Proxy(GameConst::AdminUrl(), e.path, "post", e.retries, kRetryInterval, kTimeout)(
      params, headers, std::move(handler), nullptr);
}

// The server keeps a user's settings for that user alone: it wants the login token the game
// server gave, as the game requests send it.
TParams LoginToken() {
  std::string token = LocalData::GetString(PrefKey::UserAuth, "");
  if (token.empty()) return {};
  return {{"authorization", token}};
}

ResponseHandler LogAction() {
  return [](const Response& r) {
    if (!Debuger::EnableLog()) return;
    if (r.Request) Debuger::Log("通用后台请求成功:" + MaskedUrl(r.Request->Url));
    Debuger::Log("通用后台请求成功返回:" + MaskCredentialsText(r.ResponseBody.value_or("")));
  };
}

std::string Idfa() { return LocalData::GetString(PrefKey::UserIdfa, ""); }

// "af_id", "idfa", "timezone", "user_id", "oaid": the identity of the login and device reports.
TParams Identity(const std::string& user_id, bool timezoneBeforeUser) {
  TParams p;
  p.emplace_back("af_id", Platform::AppflyersID());
  p.emplace_back("idfa", Idfa());
  std::string zone = Utils::GetTimeZone().value_or("");
  if (timezoneBeforeUser) {
    p.emplace_back("timezone", zone);
    p.emplace_back("user_id", user_id);
  } else {
    p.emplace_back("user_id", user_id);
    p.emplace_back("timezone", zone);
  }
  p.emplace_back("oaid", ZBUtils::GetOAID());
  return p;
}

// The login and device reports go through the transport's two steps: the worker step only
// formats the advertising id read here on the main thread, and the send happens on the main
// thread, where the transport, the clock and the preferences live.
void TwoStep(std::string idfa, std::function<void()> send) {
  auto line = std::make_shared<std::string>();
  TNetwork::RunAsync([line, idfa = std::move(idfa)] { *line = "idfa:" + idfa; },
                     [line, send = std::move(send)] {
                       Debuger::Log(*line);
                       send();
                     });
}

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The next UTF-16 code unit sequence of a UTF-8 text: a code point at `i`, advanced past it.
// Malformed bytes count as themselves.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra && i < s.size() && IsUtf8Continuation(static_cast<unsigned char>(s[i])); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// The first UTF-16 unit of a code point decides the order against a different one, except
// between two supplementary points with the same lead unit, which order by code point too.
uint32_t Utf16Key(uint32_t cp) {
  if (cp < 0x10000) return cp << 10;
  uint32_t lead = 0xD800 + ((cp - 0x10000) >> 10);
  return (lead << 10) | ((cp - 0x10000) & 0x3FF);
}

}  // namespace

bool AdminService::NameLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (ca != cb) return ca < cb;
      ++i;
      ++j;
      continue;
    }
    uint32_t ka = Utf16Key(NextCodePoint(a, i)), kb = Utf16Key(NextCodePoint(b, j));
    if (ka != kb) return ka < kb;
  }
  return i == a.size() && j < b.size();
}

std::string AdminService::SignText(const TParams& params, std::string_view appKey, std::string_view secret) {
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(params.size());
  for (const auto& p : params) sorted.push_back(&p);
  std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) { return NameLess(x->first, y->first); });
  std::string text;
  text.reserve(256);
  for (const auto* p : sorted) {
    text += p->first;
    std::string value = TNetwork::UrlEncode(p->second);
    if (!value.empty()) {
      text += '=';
      text += value;
    }
    text += '&';
  }
  text += "app_key=";
  text += appKey;
  text += secret;
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string AdminService::SignatureOf(const TParams& params, std::string_view appKey, std::string_view secret) {
  std::string md5 = eng::crypto::md5Hex(SignText(params, appKey, secret));
  for (char& c : md5)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return md5;
}

void AdminService::CommonParams(TParams& params) {
  auto add = [&params](const char* name, auto make) {
    for (const auto& p : params)
      if (p.first == name) return;
    params.emplace_back(name, make());
  };
  add("bundle_id", [] { return Platform::BoundleID(); });
  add("timestamp", [] { return std::to_string(Utils::GetTimeStamp(true)); });
  add("version", [] { return std::string(GameConst::adminVersion); });
  add("nonce", [] { return Utils::GetRandomString(); });
}

void AdminService::Signature(TParams& params) {
  std::string key = GameConst::AdminKey();
  params.emplace_back("signature", SignatureOf(params, key, GameConst::AdminSecret()));
  params.emplace_back("app_key", std::move(key));
}

// --- reports ---

void AdminService::ReportLogin(const std::string& user_id) {
  std::string idfa = Idfa();
  TwoStep(idfa, [user_id] { Post({API_ReportLogin, 2}, Identity(user_id, true), LogAction()); });
}

void AdminService::ReportDevice(const std::string& user_id) {
  if (LocalData::GetInt(PrefKey::AppFirstLogin, 0) == 1) return;
  AdminRunState& run = Context::current().singleton<AdminRunState>();
  bool realUser = user_id != "0";
  if (realUser && run.deviceSent) return;
  if (realUser) run.deviceSent = true;
  TwoStep(Idfa(), [user_id] {
    TParams p = Identity(user_id, false);
    p.emplace_back("media_source", AndroidMultipleChannelManager::GetChannelName());
    p.emplace_back("mac", ZBUtils::GetMac());
    p.emplace_back("imei", ZBUtils::GetIemi());
    p.emplace_back("android_id", ZBUtils::GetAndroidID());
    p.emplace_back("device_info", eng::crypto::base64Encode(Utils::GetDeviceInfo()));
    ResponseHandler log = LogAction();
    Post({API_ReportDevice, 2}, std::move(p), [user_id, log](const Response& r) {
      log(r);
      // Only an accepted report marks the installation, so a failed first start sends again
      // (and so does the next login of this run).
      if (user_id == "0") return;
      if (r.Successful) LocalData::SetInt(PrefKey::AppFirstLogin, 1);
      else Context::current().singleton<AdminRunState>().deviceSent = false;
    });
  });
}

void AdminService::GetInitConfig(ResponseHandler action) { Post({API_INIT_CONFIG, 0}, {}, std::move(action)); }

void AdminService::SaveSetting(const std::string& user_id, const std::string& content) {
  TwoStep(Idfa(), [user_id, content] {
    TParams p{{"af_id", Platform::AppflyersID()}, {"idfa", Idfa()}, {"user_id", user_id}, {"content", content}};
    Post({API_SaveSetting, 0}, std::move(p), LogAction(), LoginToken());
  });
}

void AdminService::GetSetting(const std::string& user_id, ResponseHandler action) {
  TwoStep(Idfa(), [user_id, action = std::move(action)] {
    TParams p{{"af_id", Platform::AppflyersID()}, {"idfa", Idfa()}, {"user_id", user_id},
              {"identify_field", "user_id"}};
    Post({API_GetSetting, 0}, std::move(p), action, LoginToken());
  });
}

void AdminService::ReportABTest(const std::string& test_name, const std::string& test_group) {
  std::string key = PrefKey::Ab(test_name);
  if (LocalData::GetInt(key, 0) == 1) return;
  LocalData::SetInt(key, 1);
  int n = LocalData::GetInt(PrefKey::AbTestNo, 0) + 1;
  LocalData::SetInt(PrefKey::AbTestNo, n);
  TParams p{{"af_id", Platform::AppflyersID()},
            {"test_no", std::to_string(n)},
            {"test_name", test_name},
            {"test_group", test_group},
            {"test_group_name", test_name + "_" + test_group}};
  Post({API_ReportABTest, 0}, std::move(p), LogAction());
}

void AdminService::ReportAdWorth(const std::string& ad_source, const std::string& network_id,
                                 const std::string& revenue, const std::string& type) {
  TParams p{{"af_id", Platform::AppflyersID()},
            {"network_id", network_id.empty() ? "network_id_empty" : network_id},
            {"ad_source", ad_source.empty() ? "ad_source_empty" : ad_source},
            {"revenue", revenue},
            {"extra_id", AdReport::Get().reward_custom_data.value_or("")},
            {"type", type.empty() ? "1" : type}};
  Post({API_Worth, 0}, std::move(p), [](const Response& r) {
    if (!r.Successful) Debuger::Log("回传价值error");
    else Debuger::Log("WorthAction " + r.ResponseBody.value_or(""));
  });
}

void AdminService::ReportAdClick(const std::string& ad_source, const std::string& network_id,
                                 const std::string& revenue, const std::string& type) {
  TParams p{{"af_id", Platform::AppflyersID()},
            {"network_id", network_id.empty() ? "network_id_default" : network_id},
            {"ad_source", ad_source.empty() ? "ad_source_default" : ad_source},
            {"revenue", revenue},
            {"type", type.empty() ? "1" : type}};
  Post({API_Click, 0}, std::move(p), LogAction());
}

void AdminService::ReportAdShow(const std::string& adinfo) {
  TParams p{{"af_id", Platform::AppflyersID()}, {"content", eng::crypto::base64Encode(adinfo)}};
  Post({API_SHOW, 0}, std::move(p), LogAction());
  Debuger::Log("回传成功");
}

}  // namespace farm
