/*
 * Sets up the game and attribution servers over one in-memory store and mutex, and keeps a guest
 * logged in on the game server. The constructor and a wiping tick both finish with login, which
 * sends a signedCall built on common and keeps the token and user id from the answer. Callers run
 * tick before reading either, since a wipe replaces both.
 */
#include "fuzz/server_fixture.h"

#include "engine/base/log.h"

namespace fuzzing {

using farm::server::HttpRequest;

Servers::Servers() {
  eng::log::setSink([](eng::LogLevel, std::string_view) {});
  settings = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json").value();
  auto opened = farm::server::Store::open(":memory:");
  require(bool(opened));
  store = std::move(*opened);
  game = std::make_unique<farm::server::GameServer>(*store, mutex, settings, farm::server::loadRules("").value(), 1);
  farm::server::GameServer* g = game.get();
  // Both servers tell the same time through this plain pointer, so game must outlive admin;
  // members are destroyed in reverse order, admin first.
  admin = std::make_unique<farm::server::AdminServer>(*store, mutex, settings, [g] { return g->now(); });
  for (auto add : {farm::server::addAccountEndpoints, farm::server::addFarmEndpoints, farm::server::addRewardEndpoints,
                   farm::server::addRankEndpoints, farm::server::addCashEndpoints, farm::server::addInviteEndpoints})
    add(endpoints);
  login();
}

std::map<std::string, std::string> Servers::common() const {
  return {{"udid", "fuzz-udid"}, {"bundle_id", settings.current().bundle_id}, {"version", "5"},
          {"timestamp", "1700000000"}};
}

HttpRequest Servers::signedCall(const std::string& path, const std::map<std::string, std::string>& params,
                                bool auth) const {
  HttpRequest q;
  q.method = path == "upgrade/check" ? "GET" : "POST";
  q.path = "/api/" + path;
  q.remote_addr = "127.0.0.1";
  q.host = "127.0.0.1:8080";
  // The same flag decides the token signed here and the header below; without auth an empty token
  // is signed.
  std::string signature = farm::server::gameSignature(auth ? token : "", params, settings.sign_key);
  if (q.method == "GET") {
    for (const auto& [n, v] : params) q.query += n + "=" + v + "&";
    q.query += "signature=" + signature;
  } else {
    q.content_type = "application/json";
    eng::Json body = eng::Json::object();
    for (const auto& [n, v] : params) body[n] = v;
    body["signature"] = signature;
    q.body = eng::dumpJson(body);
  }
  if (auth) {
    q.has_authorization = true;
    q.authorization = token;
  }
  return q;
}

void Servers::login() {
  auto p = common();
  p.insert({{"timezone", "Asia/Shanghai"}, {"language", "zh"}, {"device_info", "{}"}});
  auto answer = eng::parseJson(game->handle(signedCall("user/guest", p, false)).body);
  eng::Json data = answer ? answer->value("data", eng::Json::object()) : eng::Json::object();
  // A failed login is not reported here: without an answer or its data, both become empty.
  token = data.value("authorization", "");
  user_id = data.value("user_id", "");
}

void Servers::tick() {
  // Calls 1 to 4999 return here; the 5000th goes on to the wipe.
  if (++runs_ % 5000 != 0) return;
  HttpRequest q;
  q.method = "POST";
  q.path = "/control/reset";
  q.remote_addr = "127.0.0.1";
  q.body = R"({"state": true})";
  game->control(q);
  login();
}

std::string withUser(std::string text, const std::string& user_id) {
  const std::string mark = "@user";
  // The search resumes after the inserted id, so an id is not itself searched: with "42", "a@user"
  // becomes "a42" and the search continues at 3.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + user_id.size()))
    text.replace(at, mark.size(), user_id);
  return text;
}

}  // namespace fuzzing
