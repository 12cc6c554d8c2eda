// The game server's request handling behind the signature. The first byte picks the path and
// whether the request carries the login token; the rest is the body. A body that is a JSON
// object of texts is signed again as a client would sign it, so the checks and handlers behind
// the signature see the fuzzed parameters. Every few thousand inputs the store is wiped, so
// the players a long run creates do not fill the memory.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/settings/settings.h"
#include "engine/base/log.h"
#include "server/core/store.h"
#include "server/game/game_server.h"

namespace {

using farm::server::HttpRequest;

const std::vector<std::string> kPaths = {
    "upgrade/check", "guide/complete", "cut",          "real/verify",     "sign/claim",   "chips_box/claim",
    "user/weixin",   "user/guest",     "user/auto_login", "configs",      "land/unlock",  "land/claim",
    "land/water",    "land/claim_all", "land/manure",  "game/manure",     "bubble/claim", "bubble/no_ad",
    "online_rp/claim", "order/complete", "line/claim", "line/no_ad",      "time/claim",   "time/no_ad",
    "unknown/path"};

struct Server {
  std::unique_ptr<farm::server::Store> store;
  std::mutex mutex;
  farm::Settings settings = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json").value();
  std::unique_ptr<farm::server::GameServer> game;
  std::string token;
  int runs = 0;

  Server() {
    eng::log::setSink([](eng::LogLevel, std::string_view) {});
    auto opened = farm::server::Store::open(":memory:");
    if (!opened) __builtin_trap();
    store = std::move(*opened);
    game = std::make_unique<farm::server::GameServer>(*store, mutex, settings,
                                                      farm::server::loadRules("").value(), 1);
    login();
  }

  HttpRequest post(const std::string& path, const std::map<std::string, std::string>& params, bool auth) {
    HttpRequest q;
    q.method = path == "upgrade/check" ? "GET" : "POST";
    q.path = "/api/" + path;
    q.content_type = "application/json";
    q.remote_addr = "127.0.0.1";
    eng::Json body = eng::Json::object();
    for (const auto& [n, v] : params) body[n] = v;
    body["signature"] = farm::server::gameSignature(auth ? token : "", params, settings.sign_key);
    q.body = eng::dumpJson(body);
    if (auth) {
      q.has_authorization = true;
      q.authorization = token;
    }
    return q;
  }

  void login() {
    std::map<std::string, std::string> p = {{"udid", "fuzz-udid"},
                                            {"bundle_id", settings.current().bundle_id},
                                            {"version", "5"},
                                            {"timestamp", "1700000000"},
                                            {"timezone", "Asia/Shanghai"},
                                            {"language", "zh"},
                                            {"device_info", "{}"}};
    auto answer = eng::parseJson(game->handle(post("user/guest", p, false)).body);
    token = answer ? answer->value("data", eng::Json::object()).value("authorization", "") : "";
  }

  void wipe() {
    HttpRequest q;
    q.method = "POST";
    q.path = "/control/reset";
    q.remote_addr = "127.0.0.1";
    q.body = R"({"state": true})";
    game->control(q);
    login();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  if (++server.runs % 5000 == 0) server.wipe();
  if (size == 0) return 0;
  uint8_t pick = data[0];
  std::string path = kPaths[pick % kPaths.size()];
  bool auth = (pick & 0x80) == 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  HttpRequest q;
  auto body = eng::parseJson(text, "fuzz");
  std::map<std::string, std::string> params;
  bool texts = body && body->is_object();
  if (texts)
    for (const auto& [n, v] : body->items()) {
      if (!v.is_string()) texts = false;
      else if (n != "signature") params[n] = v.get<std::string>();
    }
  if (texts) {
    q = server.post(path, params, auth);
  } else {
    // Not signable: sent as it came, to reach the checks in front of the signature.
    q.method = (pick & 0x40) ? "GET" : "POST";
    q.path = "/api/" + path;
    q.query = (pick & 0x40) ? text : "";
    q.body = text;
    q.content_type = "application/json";
    q.has_authorization = auth;
    q.authorization = server.token;
  }
  farm::server::HttpResponse res = server.game->handle(q);
  auto answer = eng::parseJson(res.body, "answer");
  if (!answer || !answer->is_object() || !answer->contains("code")) __builtin_trap();  // every answer is an envelope
  return 0;
}
