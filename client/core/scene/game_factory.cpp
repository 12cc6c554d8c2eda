/*
 * Pools scene nodes by id, so that used copies of a template can be handed out again. load stores
 * template paths, onCreate resolves them to nodes and may prefill the pools through FactoryInit.
 * Get takes an idle node or copies the template; Reclaim parks the node again, or destroys it when
 * recycling is off. A timed check started by FactoryInit destroys the contents of pools left
 * unused for longer than lifetime.
 */
#include "client/core/scene/game_factory.h"

#include <algorithm>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace farm {
namespace {

constexpr double kCheckInterval = 5;

// Accepts an integer, taken as the id without a check against the known ones, or a string that
// must equal a PoolIdName result. A new named id has to be added both to this list and to
// PoolIdName.
bool parsePoolId(const eng::Json& j, PoolId& out) {
  if (j.is_number_integer()) {
    out = static_cast<PoolId>(j.get<int32_t>());
    return true;
  }
  if (!j.is_string()) return false;
  std::string s = j.get<std::string>();
  for (PoolId id : {PoolId::VegItem, PoolId::ImgRb, PoolId::ImgKey})
    if (s == PoolIdName(id)) {
      out = id;
      return true;
    }
  return false;
}

}  // namespace

std::string PoolIdName(PoolId id) {
  switch (id) {
    case PoolId::VegItem: return "VegItem";
    case PoolId::ImgRb: return "ImgRb";
    case PoolId::ImgKey: return "ImgKey";
  }
  return std::to_string(static_cast<int32_t>(id));
}

void GameFactory::Register(eng::ComponentRegistry& registry) { registry.add<GameFactory>("GameFactory"); }

// Problems are reported through fields.fail, and reading stops at the first one; entries accepted
// before it stay in pending_. Paths are only stored here, since onCreate is what looks the nodes
// up.
eng::Status GameFactory::load(eng::Fields& fields) {
  fields.get("recycle", recycle);
  fields.get("autoInit", autoInit);
  fields.get("lifetime", lifetime);
  if (const eng::Json* list = fields.raw("templates")) {
    if (!list->is_array()) {
      fields.fail("field 'templates': expected an array");
      return {};
    }
    for (size_t i = 0; i < list->size(); ++i) {
      const eng::Json& e = (*list)[i];
      std::string where = "field 'templates[" + std::to_string(i) + "]': ";
      // Without a 'quantity' the entry keeps 0: nothing is prefilled, and copies are made when Get
      // asks for them.
      PendingTemplate p{PoolId::VegItem, "", 0};
      if (!e.is_object()) {
        fields.fail(where + "expected an object");
        return {};
      }
      auto id = e.find("id");
      if (id == e.end() || !parsePoolId(*id, p.id)) {
        fields.fail(where + "missing or unknown 'id'");
        return {};
      }
      auto path = e.find("template");
      if (path == e.end() || !path->is_string()) {
        fields.fail(where + "missing 'template' path");
        return {};
      }
      p.path = path->get<std::string>();
      if (auto q = e.find("quantity"); q != e.end()) {
        if (!q->is_number_integer()) {
          fields.fail(where + "'quantity' must be an integer");
          return {};
        }
        p.quantity = q->get<int>();
      }
      for (auto it = e.begin(); it != e.end(); ++it)
        if (it.key() != "id" && it.key() != "template" && it.key() != "quantity") {
          fields.fail(where + "unknown key '" + it.key() + "'");
          return {};
        }
      pending_.push_back(std::move(p));
    }
  }
  return {};
}

// Resolves three forms: "." and "./A" start at this node, "../../A/B" climbs two parents and then
// finds "A/B", and "Root/A/B" names a root first. Returns null when nothing matches.
eng::Node* GameFactory::ResolvePath(const std::string& path) const {
  eng::Node* self = node();
  if (path == ".") return self;
  if (path.rfind("./", 0) == 0) return self->find(path.substr(2));
  if (path.rfind("../", 0) == 0) {
    eng::Node* at = self;
    std::string_view rest = path;
    while (rest.rfind("../", 0) == 0) {
      // Climbing past the root leaves at null for the remaining steps, so the lookup below is
      // skipped.
      at = at ? at->parent() : nullptr;
      rest.remove_prefix(3);
    }
    return at ? at->find(rest) : nullptr;
  }
  size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
  eng::Node* top = self;
  while (top->parent()) top = top->parent();
  // This node's own tree is tried first, so it wins when another root has the same name.
  if (top->name() == first) return top->find(rest);
  for (auto& root : world().roots())
    if (root->name() == first) return root->find(rest);
  return nullptr;
}

void GameFactory::onCreate() {
  for (auto& p : pending_) {
    eng::Node* t = ResolvePath(p.path);
    if (!t) eng::log::error("GameFactory " + node()->path() + ": template '" + p.path + "' not found");
    // An entry is added even when its template was not found; MakeCopy then logs an error and
    // returns null for it.
    templates.push_back(ConfigPool{p.id, eng::Ref<eng::Node>(t), p.quantity});
  }
  pending_.clear();
  ClearPools();
  if (autoInit) FactoryInit();
}

void GameFactory::onDestroy() {
  // The timed calls capture this, so they are cancelled before the pools are emptied.
  check_.cancel();
  firstCheck_.cancel();
  ClearPools();
}

double GameFactory::Now() const { return Context::current().app().clock().gameTime(); }

eng::Node* GameFactory::MakeCopy(const ConfigPool& entry) {
  eng::Node* templ = entry.templ.get();
  if (!templ) {
    eng::log::error("GameFactory: the template of " + PoolIdName(entry.id) + " is gone");
    return nullptr;
  }
  auto copy = Context::current().app().scenes().instantiate(*templ, node());
  if (!copy) {
    eng::log::error("GameFactory: copying the template of " + PoolIdName(entry.id) + ": " + copy.error().message);
    return nullptr;
  }
  return *copy;
}

// Nodes join at the back while Get takes from the front, so the one idle longest is reused first.
// Parking also restarts the lifetime of the whole pool.
void GameFactory::Park(PoolId id, eng::Node* n) {
  if (n->parent() != node()) n->setParent(node(), true);
  n->setActive(false);
  auto it = pools_.find(id);
  if (it == pools_.end()) it = pools_.emplace(id, Pool{}).first;
  it->second.last_operation_time = Now();
  it->second.pool.push_back(eng::Ref<eng::Node>(n));
}

// Adds quantity copies per entry to whatever is already pooled, so a second call with quantity 3
// parks three more.
void GameFactory::FactoryInit() {
  for (const ConfigPool& entry : templates) {
    for (int i = 0; i < entry.quantity; ++i) {
      eng::Node* copy = MakeCopy(entry);
      // One failure ends this entry, which avoids logging the same error for each remaining copy;
      // the other entries still run.
      if (!copy) break;
      Park(entry.id, copy);
    }
  }
  // Cancelled before rescheduling, so that a repeated call does not leave two sets of checks
  // running.
  check_.cancel();
  firstCheck_.cancel();
  // With a lifetime of zero or less no check is scheduled, and idle nodes stay until they are
  // taken or cleared.
  if (lifetime > 0) {
    auto& scheduler = Context::current().app().scheduler();
    firstCheck_ = scheduler.nextPass([this] { CheckPoolLifeTime(); }, eng::Owner(this));
    check_ = scheduler.every(eng::gameSeconds(kCheckInterval), [this] { CheckPoolLifeTime(); }, eng::Owner(this));
  }
}

eng::Node* GameFactory::Get(PoolId id, bool enable) {
  if (auto it = pools_.find(id); it != pools_.end()) {
    auto& queue = it->second.pool;
    while (!queue.empty()) {
      eng::Node* n = queue.front().get();
      queue.pop_front();
      if (!n) continue;  // destroyed by someone else while idle
      it->second.last_operation_time = Now();
      n->setActive(enable);
      return n;
    }
  }
  // No idle node was left, so a new one is copied. When several entries share an id, the first
  // decides.
  for (const ConfigPool& entry : templates) {
    if (entry.id != id) continue;
    eng::Node* copy = MakeCopy(entry);
    if (copy) copy->setActive(enable);
    return copy;
  }
  Debuger::Log(">>>>>没有找到该对象的id: " + PoolIdName(id));
  return nullptr;
}

// Takes back a node under the id it was fetched with, as only that pool is searched for
// duplicates. Null or already destroyed nodes are ignored.
void GameFactory::Reclaim(PoolId id, eng::Node* n) {
  if (!n || n->destroyed()) return;
  if (!recycle) {
    n->world().destroy(n);
    return;
  }
  if (auto it = pools_.find(id); it != pools_.end()) {
    auto& queue = it->second.pool;
    // A node queued twice would later be handed to two callers at once, so the second return is
    // dropped with a warning.
    if (std::any_of(queue.begin(), queue.end(), [n](const eng::Ref<eng::Node>& r) { return r.get() == n; })) {
      Debuger::LogWarning(">>>>>检测到有对象在重复回收，请检查代码逻辑");
      return;
    }
  }
  Park(id, n);
}

// Destroys idle nodes only; those handed out by Get are no longer in a queue and are not touched.
void GameFactory::ClearPools() {
  for (auto& [id, pool] : pools_)
    for (auto& ref : pool.pool)
      if (eng::Node* n = ref.get()) n->world().destroy(n);
  pools_.clear();
}

void GameFactory::CheckPoolLifeTime() {
  double now = Now();
  for (auto& [id, pool] : pools_) {
    // A pool ages as a whole. With lifetime 60 and the last use at 100, its nodes survive a check
    // at 160 and go at the next one, at 165.
    if (now - pool.last_operation_time <= lifetime) continue;
    for (auto& ref : pool.pool)
      if (eng::Node* n = ref.get()) n->world().destroy(n);
    // Only the queue is emptied; the pool's entry stays, so FindPool still returns it.
    pool.pool.clear();
  }
}

// Nodes destroyed elsewhere while idle may still have a reference in the queue; these are not
// counted, so the result can be below the queue's size.
size_t GameFactory::IdleCount(PoolId id) const {
  auto it = pools_.find(id);
  if (it == pools_.end()) return 0;
  return static_cast<size_t>(std::count_if(it->second.pool.begin(), it->second.pool.end(),
                                           [](const eng::Ref<eng::Node>& r) { return r.get() != nullptr; }));
}

// Null until a node has first been parked under this id. The pointer must not be used after
// ClearPools.
const Pool* GameFactory::FindPool(PoolId id) const {
  auto it = pools_.find(id);
  return it == pools_.end() ? nullptr : &it->second;
}

}  // namespace farm
