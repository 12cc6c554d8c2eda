/*
 * Owns the node trees and drives component hooks through creation, frame passes and destruction.
 * attached and the batch pair bring components to life, and the run functions call frame hooks on
 * the live ones. destroy detaches a subtree and ends it at once, but its memory waits in the dead
 * lists until flushDestroyed. That delay lets a hook destroy nodes, even its own, while a pass
 * still holds pointers to them, so flushing must stay outside hooks.
 */
#include "engine/scene/world.h"

#include <algorithm>

#include "engine/base/log.h"

namespace eng {

World::World(Vec2 designSize) : designSize_(designSize) {}

World::~World() { clear(); }

Node* World::createRoot(std::string name) {
  auto n = std::unique_ptr<Node>(new Node(this, std::move(name)));
  Node* raw = n.get();
  raw->activeInHierarchy_ = true;
  roots_.push_back(std::move(n));
  return raw;
}

std::unique_ptr<Node> World::detachRoot(Node* n) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == n; });
  if (it == roots_.end()) return nullptr;
  auto self = std::move(*it);
  roots_.erase(it);
  return self;
}

void World::keepAcrossScenes(Node* node) {
  if (!node || node->destroyed_) return;
  if (node->parent_) node->setParent(nullptr, true);
  node->survives_ = true;
}

// Only the root of a tree carries the flag, so a child is judged by climbing to its root.
bool World::survives(const Node* node) const {
  while (node && node->parent_) node = node->parent_;
  return node && node->survives_;
}

void World::visit(const std::function<void(Node&)>& fn) const {
  // Entries are pushed in reverse so they pop in order: roots A and B go on as B, A, and A's whole
  // subtree comes out before B.
  std::vector<Node*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    fn(*n);
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
  }
}

Node* World::findByName(std::string_view name) const {
  Node* found = nullptr;
  // Small scenes: a full walk is fine and keeps the rule simple (first in tree order).
  visit([&](Node& n) {
    if (!found && n.name() == name) found = &n;
  });
  return found;
}

void World::markDestroyed(Node& n, std::vector<Component*>& hooks) {
  n.destroyed_ = true;
  for (auto& c : n.components_) hooks.push_back(c.get());
  for (auto& k : n.children_) markDestroyed(*k, hooks);
}

void World::destroy(Node* node) {
  if (!node || node->destroyed_) return;
  touchShape();
  // Holds the detached subtree so that nothing frees it while the hooks below run.
  std::unique_ptr<Node> owned;
  if (node->parent_) {
    auto& sib = node->parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == node; });
    owned = std::move(*it);
    sib.erase(it);
  } else {
    owned = detachRoot(node);
  }
  // Disabled hooks for the whole subtree first, then destroyed hooks, both in tree order.
  std::vector<Component*> hooks;
  // Flags the whole subtree before any hook runs, so a hook that calls destroy on a node inside it
  // returns at once.
  markDestroyed(*node, hooks);
  for (Component* c : hooks)
    if (c->wasLive_) {
      c->wasLive_ = false;
      c->onDisable();
    }
  for (Component* c : hooks) {
    if (c->destroyed_) continue;
    c->destroyed_ = true;
    // A component whose onCreate never ran, as in an abandoned batch, gets no onDestroy.
    if (c->created_) c->onDestroy();
    c->lifetime_.end();
  }
  std::vector<Node*> subtree;
  std::vector<Node*> stack{node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    // Handles and node lifetimes end only after the hooks, which can therefore still resolve the
    // dying nodes.
    handles_.erase(n->handle_);
    n->lifetime_.end();
    n->activeInHierarchy_ = false;
    for (auto& k : n->children_) stack.push_back(k.get());
  }
  // endBatch would otherwise read these pointers, possibly after a flush has freed them.
  batchPending_.erase(std::remove_if(batchPending_.begin(), batchPending_.end(),
                                     [](Component* c) { return c->destroyed_; }),
                      batchPending_.end());
  if (owned) retire(std::move(owned));
}

void World::retire(std::unique_ptr<Node> n) { deadNodes_.push_back(std::move(n)); }
void World::retire(std::unique_ptr<Component> c) { deadComponents_.push_back(std::move(c)); }

void World::attached(Component* c) {
  if (batchDepth_ > 0) {
    batchPending_.push_back(c);
    return;
  }
  c->created_ = true;
  c->onCreate();
  if (!c->destroyed_) c->changeLive(c->live());
}

void World::beginBatch() { ++batchDepth_; }

void World::endBatch() {
  // An unmatched call is ignored, and only the outermost endBatch runs hooks.
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  std::vector<Component*> pending;
  // Swapping first lets hooks attach components or open batches without disturbing this list. The
  // onCreate calls all finish before the first component here is made live, so enabling code can
  // count on its batch neighbours being created.
  pending.swap(batchPending_);
  for (Component* c : pending) {
    if (c->destroyed_) continue;
    c->created_ = true;
    c->onCreate();
  }
  for (Component* c : pending)
    if (!c->destroyed_) c->changeLive(c->live());
}

void World::collectLive(std::vector<Component*>& out) {
  out.clear();
  std::vector<Node*>& stack = walk_;
  stack.clear();
  // Subtrees where no component ever had frame hooks are skipped whole.
  auto wanted = [](const Node& n) { return n.activeInHierarchy_ && (n.subtreeKinds_ & kFrameHooks); };
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
    if (wanted(**it)) stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kinds_ & kFrameHooks)
      for (auto& c : n->components_)
        if (c->wasLive_ && (c->kinds_ & kFrameHooks)) out.push_back(c.get());
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
      if (wanted(**it)) stack.push_back(it->get());
  }
}

// Each pass walks a snapshot in scratch_ (reused, so a frame allocates nothing once it has
// grown); hooks cannot start another pass, so the snapshot stays put while they run.
void World::runStarts() {
  collectLive(scratch_);
  for (Component* c : scratch_) {
    // Earlier hooks in the pass may have disabled or destroyed a component in the snapshot.
    if (c->started_ || !c->wasLive_ || c->destroyed_) continue;
    c->started_ = true;
    c->onStart();
  }
}

void World::runUpdates(float dt) {
  // A component enabled since runStarts is live but may not be started, so its updates wait until
  // a later runStarts.
  collectLive(scratch_);
  for (Component* c : scratch_)
    if (c->started_ && c->wasLive_ && !c->destroyed_) c->onUpdate(dt);
}

void World::runLateUpdates(float dt) {
  collectLive(scratch_);
  for (Component* c : scratch_)
    if (c->started_ && c->wasLive_ && !c->destroyed_) c->onLateUpdate(dt);
}

void World::flushDestroyed() {
  // Destructors of components may not destroy more; anything they retire lands in the fresh
  // vectors and is freed next time.
  auto comps = std::move(deadComponents_);
  auto nodes = std::move(deadNodes_);
  deadComponents_.clear();
  deadNodes_.clear();
  comps.clear();
  nodes.clear();
}

void World::applyPendingScene() {
  if (pendingScene_.empty()) return;
  // Taken and cleared before loading, so a scene requested by a hook during the load is kept for
  // the next call.
  std::string name = std::move(pendingScene_);
  pendingScene_.clear();
  Status s = loadSceneNow(name);
  if (!s) log::error(s.error().message);
}

Status World::loadSceneNow(const std::string& name) {
  // Listed first because destroy edits roots_. If a hook destroys a listed root meanwhile,
  // destroy's own check skips it.
  std::vector<Node*> old;
  for (auto& r : roots_)
    if (!r->survives_) old.push_back(r.get());
  for (Node* n : old) destroy(n);
  // Set before the loader runs, so hooks see the new name; it stays even if loading fails.
  currentScene_ = name;
  if (!sceneLoader_) return Error{"no scene loader for scene '" + name + "'"};
  return sceneLoader_(*this, name);
}

void World::applicationQuit() {
  visit([](Node& n) {
    for (auto& c : n.components_)
      if (c->created_ && !c->destroyed_) c->onApplicationQuit();
  });
}

void World::setService(std::type_index type, void* service) {
  for (auto it = services_.begin(); it != services_.end(); ++it)
    if (it->first == type) {
      if (service)
        it->second = service;
      else
        services_.erase(it);
      return;
    }
  if (service) services_.emplace_back(type, service);
}

void* World::findService(std::type_index type) const {
  for (auto& [t, s] : services_)
    if (t == type) return s;
  return nullptr;
}

void World::clear() {
  while (!roots_.empty()) destroy(roots_.back().get());
  // Component destructors may retire more objects during the first flush; the second frees those.
  flushDestroyed();
  flushDestroyed();
}

}  // namespace eng
