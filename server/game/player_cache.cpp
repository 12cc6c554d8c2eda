/*
 * Keeps list and map in step: the list holds the players by recent use, and the map finds each
 * one's list node.
 */
#include "server/game/player_cache.h"

namespace farm::server {

Player* PlayerCache::find(const std::string& user_id) {
  auto it = map_.find(user_id);
  if (it == map_.end()) return nullptr;
  // splice relinks the node without copying, so the iterators in map_ stay valid.
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->second;
}

Player& PlayerCache::operator[](const std::string& user_id) {
  if (Player* p = find(user_id)) return *p;
  order_.emplace_front(user_id, Player{});
  map_.emplace(user_id, order_.begin());
  trim();
  return order_.front().second;
}

void PlayerCache::put(const Player& p) { (*this)[p.user_id] = p; }

void PlayerCache::erase(const std::string& user_id) {
  auto it = map_.find(user_id);
  if (it == map_.end()) return;
  order_.erase(it->second);
  map_.erase(it);
}

void PlayerCache::clear() {
  map_.clear();
  order_.clear();
}

void PlayerCache::trim() {
  while (map_.size() > capacity_) {
    // The map entry goes first, since its key is read from the list node.
    map_.erase(order_.back().first);
    order_.pop_back();
  }
}

}  // namespace farm::server
