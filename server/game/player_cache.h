#pragma once
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/game/player.h"

namespace farm::server {

// The players the server holds in memory, the least recently used dropped beyond `capacity`
// (the store keeps them; a dropped player is read back on their next request). The owner
// serialises calls.
class PlayerCache {
 public:
  explicit PlayerCache(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}
  // The player, now the most recently used; nullptr when not held.
  Player* find(const std::string& user_id);
  // Inserts or replaces `p`, dropping the least recently used beyond the capacity.
  void put(const Player& p);
  // The entry of `user_id`, default-made when new (then set it): `cache[id] = player`.
  Player& operator[](const std::string& user_id);
  void erase(const std::string& user_id);
  void clear();
  size_t size() const { return map_.size(); }
  size_t capacity() const { return capacity_; }

 private:
  using List = std::list<std::pair<std::string, Player>>;
  void trim();
  size_t capacity_;
  List order_;  // most recently used first
  std::unordered_map<std::string, List::iterator> map_;
};

}  // namespace farm::server
