#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"

namespace eng {
class ComponentRegistry;
class Node;
}  // namespace eng

namespace farm {

// Pool keys.
enum class PoolId : int32_t { VegItem = 10001, ImgRb = 10002, ImgKey = 10003 };
// "VegItem", ... ; the number in decimal for an id without a name.
std::string PoolIdName(PoolId id);

// One configured template (scene data).
struct ConfigPool {
  PoolId id = PoolId::VegItem;
  eng::Ref<eng::Node> templ;  // the pool's `template`
  int quantity = 0;           // copies made in advance
};

// The idle copies of one id.
struct Pool {
  double last_operation_time = 0;  // game seconds of the last take or return
  std::deque<eng::Ref<eng::Node>> pool;  // first in, first out
};

// The object pool, a scene component registered as "GameFactory":
//
//   {"class": "GameFactory", "recycle": true, "autoInit": true, "lifetime": 60,
//    "templates": [{"id": "VegItem", "template": "./Templates/VegItem", "quantity": 20},
//                  {"id": 10002, "template": "Canvas/Fly/ImgRb", "quantity": 5}]}
//
// `id` is a PoolId name or number. `template` is a node path as in other scene references
// ("./x", "../x" from the factory's node, else from a root by name), resolved when the factory
// is created. Copies are made with app().scenes().instantiate and kept under the factory's
// node while idle. Times are game time; the idle check runs on the next frame and then every
// 5 game seconds while `lifetime` > 0, and dies with the component.
//
// Created by code instead of a scene: set the fields, then call FactoryInit().
class GameFactory : public eng::Component {
 public:
  static void Register(eng::ComponentRegistry& registry);

  std::vector<ConfigPool> templates;
  bool recycle = true;
  bool autoInit = false;
  float lifetime = 0;

  // An idle node of `id` (the one that waited longest) or a new copy; null with a log line
  // when no template has that id. The node's active flag is set to `enable`; it keeps its
  // parent (the factory's node) until the caller moves it.
  eng::Node* Get(PoolId id, bool enable);
  // A null node is ignored; a node already idle in the pool is reported and ignored.
  void Reclaim(PoolId id, eng::Node* node);
  void FactoryInit();
  void ClearPools();
  void CheckPoolLifeTime();
  static int32_t GetId(PoolId id) { return static_cast<int32_t>(id); }

  // Idle copies of `id` (0 when it has no pool); whether a pool entry exists.
  size_t IdleCount(PoolId id) const;
  bool HasPool(PoolId id) const { return pools_.count(id) != 0; }
  const Pool* FindPool(PoolId id) const;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onDestroy() override;

 private:
  struct PendingTemplate {
    PoolId id;
    std::string path;
    int quantity;
  };
  eng::Node* MakeCopy(const ConfigPool& entry);
  void Park(PoolId id, eng::Node* node);
  double Now() const;
  eng::Node* ResolvePath(const std::string& path) const;

  std::map<PoolId, Pool> pools_;
  std::vector<PendingTemplate> pending_;
  eng::Timer check_;
  eng::Timer firstCheck_;
};

}  // namespace farm
