#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/base/result.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace eng {

// Owns every node: the current scene's roots and the survivors that outlive scene changes.
// It runs the component hooks; the frame order around it belongs to the host's App.
//
// Mutation during a frame: nodes and components created during a hook take part from the next
// hook pass (their first onStart/onUpdate is next frame). Destroyed ones stop at once (their
// remaining hooks in the current pass are skipped) and are freed by flushDestroyed().
class World {
 public:
  explicit World(Vec2 designSize = {1080, 1920});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Vec2 designSize() const { return designSize_; }

  // A new root node of the current scene.
  Node* createRoot(std::string name);
  // Moves a root out of the scene: it survives scene changes (and is destroyed only explicitly
  // or at shutdown). A non-root node is first made a root, keeping its world position.
  void keepAcrossScenes(Node* node);
  bool survives(const Node* node) const;
  const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }

  Node* resolve(Handle<Node> h) const { return handles_.get(h); }
  // Depth-first over every root (scene roots first, then survivors, in creation order), the
  // first node with this name, inactive nodes included.
  Node* findByName(std::string_view name) const;
  // Every live component of type T anywhere, in tree order.
  template <typename T>
  std::vector<T*> findAll() const {
    std::vector<T*> out;
    visit([&](Node& n) {
      for (T* t : n.getComponents<T>()) out.push_back(t);
    });
    return out;
  }
  template <typename T>
  T* findFirst() const {
    auto all = findAll<T>();
    return all.empty() ? nullptr : all.front();
  }
  // Depth first, parents before children, siblings in order.
  void visit(const std::function<void(Node&)>& fn) const;

  void destroy(Node* node);

  // Scene batches: components attached inside a batch get no hooks until endBatch, which runs
  // every created hook in attach order and then the enabled hooks of those still live.
  void beginBatch();
  void endBatch();
  bool inBatch() const { return batchDepth_ > 0; }

  // --- per-frame passes (called by the App in its fixed order) ---
  void runStarts();
  void runUpdates(float dt);
  void runLateUpdates(float dt);
  // Frees what was destroyed this frame, then performs a requested scene switch.
  void flushDestroyed();
  void applyPendingScene();

  // Scene switching: requestScene returns at once; the switch happens in applyPendingScene,
  // which destroys the scene's roots (not the survivors) and calls the loader.
  using SceneLoaderFn = std::function<Status(World&, const std::string& name)>;
  void setSceneLoader(SceneLoaderFn fn) { sceneLoader_ = std::move(fn); }
  void requestScene(std::string name) { pendingScene_ = std::move(name); }
  const std::string& currentScene() const { return currentScene_; }
  // Loads at once (start-up, tests). Errors come from the loader.
  Status loadSceneNow(const std::string& name);

  void applicationQuit();
  // Destroys everything, survivors included (shutdown).
  void clear();

  size_t nodeCount() const { return handles_.size(); }

  // Changes whenever something a layout reads may have changed: a rect's size, anchors or
  // pivot, the hierarchy or sibling order, activity, components arriving, leaving or being
  // enabled, or what a component reports itself (a label's text). Positions do not count.
  uint64_t shapeVersion() const { return shapeVersion_; }
  void touchShape() { ++shapeVersion_; }

  // Host services (clock, scheduler, tweens, UI context) found by type, so components reach
  // them without globals. The world does not own them: the host keeps each alive for as long
  // as the world can call into it. provide<T>(nullptr) withdraws one.
  template <typename T>
  void provide(T* service) {
    setService(std::type_index(typeid(T)), const_cast<std::remove_const_t<T>*>(service));
  }
  template <typename T>
  T* service() const {
    return static_cast<T*>(findService(std::type_index(typeid(T))));
  }

 private:
  void setService(std::type_index type, void* service);
  void* findService(std::type_index type) const;

  friend class Node;
  friend class Component;
  void registerNode(Node* n) { n->handle_ = handles_.insert(n); }
  void retire(std::unique_ptr<Node> n);
  void retire(std::unique_ptr<Component> c);
  void markDestroyed(Node& n, std::vector<Component*>& hooks);
  void collectLive(std::vector<Component*>& out);
  void attached(Component* c);
  std::unique_ptr<Node> detachRoot(Node* n);

  Vec2 designSize_;
  std::vector<std::unique_ptr<Node>> roots_;
  SlotMap<Node> handles_;
  std::vector<std::unique_ptr<Node>> deadNodes_;
  std::vector<std::unique_ptr<Component>> deadComponents_;
  std::vector<Component*> batchPending_;
  std::vector<Component*> scratch_;
  std::vector<Node*> walk_;
  int batchDepth_ = 0;
  uint64_t shapeVersion_ = 0;
  SceneLoaderFn sceneLoader_;
  std::string pendingScene_;
  std::string currentScene_;
  std::vector<std::pair<std::type_index, void*>> services_;
};

}  // namespace eng
