#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/settings.h"
#include "engine/base/result.h"
#include "server/game/faults.h"
#include "server/game/game_server.h"
#include "server/game/rules.h"

namespace farm::server {

struct HostOptions {
  std::string host = "127.0.0.1";
  int port = 8080;        // game server; 0 = any free port
  int admin_port = 8081;  // attribution server; 0 = any free port
  std::string db = ":memory:";
  Settings settings;
  Rules rules;
  uint64_t seed = 1;
  std::vector<Fault> faults;
  bool control = true;  // the test control endpoint "/control/..." on the game port
  std::string web_dir;  // static files served at "/" of the game port (the browser build); "" = none
};

// Both servers of one process over HTTP: the game server ("/api/..." and "/control/...") on
// `port`, the attribution server on `admin_port`. Serves from its own threads until stop().
// The control endpoint answers only what a page in a browser cannot send: no Origin header, a
// loopback Host, and a JSON body.
class ServerHost {
 public:
  static eng::Result<std::unique_ptr<ServerHost>> start(HostOptions options);
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  int port() const;
  int adminPort() const;
  GameServer& game();
  void stop();

 private:
  ServerHost();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace farm::server
