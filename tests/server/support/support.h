#pragma once
// Test-side client of the stand-in servers: its own signing and a plain libcurl transport, so
// the servers are checked against the wire format rather than against any other code.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/settings/settings.h"
#include "engine/json/json.h"
#include "server/host/host.h"

namespace farmtest {

using Params = std::vector<std::pair<std::string, std::string>>;

// SHA-1 of token + sorted "name=value" pairs joined by "&" + key (no escaping).
std::string gameSignature(const std::string& token, const Params& params, const std::string& key);
// Upper-case MD5 of the lower-cased "name[=escaped value]&..." + "app_key=" + key + secret.
std::string adminSignature(const Params& params, const std::string& app_key, const std::string& secret);
std::string adminEscape(const std::string& value);

struct HttpResult {
  bool transport_ok = false;  // false: the connection failed or broke
  long status = 0;
  std::string body;
  double seconds = 0;
};
HttpResult http(const std::string& method, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers);

struct Answer {
  HttpResult http;
  eng::Json envelope;  // null when the body is not JSON
  int code() const { return envelope.is_object() ? envelope.value("code", -1) : -1; }
  // A copy, so that a missing member reads as null instead of failing.
  eng::Json data() const { return envelope.is_object() ? envelope.value("data", eng::Json()) : eng::Json(); }
};

farm::Settings devSettings();

// A game client that signs correctly unless told otherwise.
class GameClient {
 public:
  GameClient(std::string base_url, farm::Settings settings, std::string udid = "test-udid-1");
  // POST (or GET for "upgrade/check") with the common parameters, then `own`, then the signature.
  Answer call(const std::string& path, const Params& own = {}, bool auth = true);
  Answer raw(const std::string& path, const std::string& method, const Params& all, const std::string* token,
             const std::string& signature);
  Params common() const;  // each call a later "timestamp" than the one before
  Answer guestLogin();  // stores the token
  std::string token;
  std::string user_id;
  farm::Settings settings;
  std::string base;
  std::string udid;
  mutable int64_t last_stamp = 0;
};

Params adReport();

// Rule overrides for a player who starts with 20,000 chips and may redeem one tier, 3,000 chips
// for 0.3 yuan, from the first day and without a video.
eng::Json oneTierRedeemRules();

// Both servers in-process on free ports.
struct Servers {
  explicit Servers(const std::string& db = ":memory:", eng::Json rule_overrides = nullptr, uint64_t seed = 7);
  std::unique_ptr<farm::server::ServerHost> host;
  std::string api() const;      // "http://127.0.0.1:PORT/api/"
  std::string control() const;  // "http://127.0.0.1:PORT/control/"
  std::string admin() const;    // "http://127.0.0.1:PORT/"
  eng::Json controlPost(const std::string& what, const eng::Json& body);
  eng::Json controlGet(const std::string& what);
};

}  // namespace farmtest
