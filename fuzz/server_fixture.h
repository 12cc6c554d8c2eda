#pragma once
// The stand-in servers in one process for the server harnesses: an in-memory store, the game
// server with a logged-in guest, the attribution server, and a wipe that keeps a long run's
// memory bounded.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/settings/settings.h"
#include "server/admin/admin_server.h"
#include "server/core/store.h"
#include "server/game/game_server.h"

namespace fuzzing {

struct Servers {
  Servers();
  // A POST of `params` to "/api/<path>" signed as the client signs, with the token if `auth`.
  farm::server::HttpRequest signedCall(const std::string& path, const std::map<std::string, std::string>& params,
                                       bool auth) const;
  // The common parameters of every game request.
  std::map<std::string, std::string> common() const;
  // Every few thousand calls: the store emptied and the guest logged in again.
  void tick();

  std::unique_ptr<farm::server::Store> store;
  std::mutex mutex;
  farm::Settings settings;
  std::unique_ptr<farm::server::GameServer> game;
  std::unique_ptr<farm::server::AdminServer> admin;
  std::vector<farm::server::Endpoint> endpoints;  // every path the game server answers
  std::string token, user_id;

 private:
  void login();
  int runs_ = 0;
};

// `text` with every "@user" replaced by the guest's user id, so seeds can name the real player.
std::string withUser(std::string text, const std::string& user_id);

// A check that fails the run: the harnesses state what must hold for every input.
inline void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace fuzzing
