#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/handle.h"
#include "engine/base/lifetime.h"
#include "engine/base/math.h"
#include "engine/scene/component.h"

namespace eng {

class World;

// A scene node: a name, an own active flag, ordered children it owns, components it owns, and a
// rect transform in design units (1080 × 1920 canvas, y up).
//
// Geometry: the rect size is parentSize × (anchorMax − anchorMin) + sizeDelta. The local position
// is the offset of this node's pivot from the parent's pivot; the anchored position is the
// offset from the anchor reference point and is what is stored, so stretched children follow a
// resized parent. Rotation is a quaternion; Euler angles are read and written per axis.
//
// Destroying a node detaches it from its parent at once and runs its disabled and destroyed
// hooks; every handle and LifeWatch to it reads dead from then on; the memory is freed at the
// end of the frame (World::flushDestroyed).
class Node {
 public:
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  World& world() const { return *world_; }
  Handle<Node> handle() const { return handle_; }
  LifeWatch watch() const { return lifetime_.watch(); }
  bool destroyed() const { return destroyed_; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // --- hierarchy ---
  Node* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  Node* firstChild() const { return child(0); }
  // Creates a child at the end of the list. Components added to it later get their created hook
  // when added; enabled hooks follow if the child is active in hierarchy.
  Node* createChild(std::string name);
  // Moves this node under `newParent` (nullptr = a scene root). keepWorld keeps the world
  // position (pool reclaim); otherwise the local layout is kept (rows, cells).
  void setParent(Node* newParent, bool keepWorld = false);
  size_t siblingIndex() const;
  void setSiblingIndex(size_t index);
  void setAsLastSibling();
  void setAsFirstSibling();
  // "Bg/btn_close": each step searches direct children by name, first match in order, inactive
  // nodes included. A missing step gives nullptr. An empty path gives this node.
  Node* find(std::string_view path) const;
  bool isAncestorOf(const Node* other) const;
  std::string path() const;  // from the scene root, e.g. "Canvas/UI/LoginPanel"

  // --- activity ---
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Fires enabled/disabled hooks on every component of the subtree whose effective state changes.
  void setActive(bool active);

  // --- components ---
  template <typename T, typename... Args>
  T* addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  // Attaches an already built component (scene loading). Runs created (and enabled) hooks unless
  // the world is in a load batch, which runs them for the whole scene afterwards.
  Component* attach(std::unique_ptr<Component> component);
  template <typename T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !componentDead(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !componentDead(c.get())) out.push_back(t);
    return out;
  }
  // On this node or its nearest ancestor.
  template <typename T>
  T* getComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (T* t = n->getComponent<T>()) return t;
    return nullptr;
  }
  template <typename T>
  T* findComponent(std::string_view path) const {
    Node* n = find(path);
    return n ? n->getComponent<T>() : nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // The kinds of this node's components, and a superset of those anywhere in its subtree (bits
  // are added as components arrive and never cleared), so walks can skip whole subtrees.
  KindBits kinds() const { return kinds_; }
  bool hasKind(KindBits kind) const { return (kinds_ & kind) != 0; }
  bool subtreeMayHave(KindBits kind) const { return (subtreeKinds_ & kind) != 0; }
  // The first live component declaring `kind`, without a type lookup: only T and its
  // subclasses may declare that bit.
  template <typename T>
  T* componentOfKind(KindBits kind) const {
    if (!(kinds_ & kind)) return nullptr;
    for (auto& c : components_)
      if ((c->kinds() & kind) && !c->destroyed()) return static_cast<T*>(c.get());
    return nullptr;
  }

  // --- transform ---
  Vec3 localPosition() const;
  void setLocalPosition(Vec3 p);
  void setLocalPositionX(float x);
  void setLocalPositionY(float y);
  void setLocalPositionZ(float z);
  Vec3 worldPosition() const;  // of the pivot, in canvas units
  void setWorldPosition(Vec3 p);
  Vec3 localScale() const { return scale_; }
  void setLocalScale(Vec3 s) { scale_ = s; }
  void setLocalScale(float s) { scale_ = {s, s, s}; }
  Quat localRotation() const { return rotation_; }
  void setLocalRotation(Quat q) { rotation_ = q; }
  Vec3 eulerAngles() const { return rotation_.euler(); }
  void setEulerAngles(Vec3 deg) { rotation_ = Quat::fromEuler(deg); }
  void setEulerZ(float deg);
  // Position (0,0,0), identity rotation, scale 1.
  void resetTransform();

  // --- rect transform ---
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  Vec2 anchoredPosition() const { return anchored_; }
  // These three change what a layout reads (World::shapeVersion); positions do not.
  void setAnchors(Vec2 min, Vec2 max);
  void setPivot(Vec2 p);
  void setSizeDelta(Vec2 s);
  void setAnchoredPosition(Vec2 p) { anchored_ = p; }
  // Width and height of the rect. Setting it changes sizeDelta only.
  Vec2 size() const;
  void setSize(Vec2 s);
  Vec2 offsetMin() const { return anchored_ - sizeDelta_ * pivot_; }
  Vec2 offsetMax() const { return anchored_ + sizeDelta_ * (Vec2{1, 1} - pivot_); }
  void setOffsets(Vec2 min, Vec2 max);
  // The rect in local space (relative to the pivot).
  Rect localRect() const;
  // Axis-aligned bounds of the rect's transformed corners in canvas units (hit tests, layout).
  Rect worldRect() const;
  // The transformed corners in canvas units: bottom-left, top-left, top-right, bottom-right.
  void worldCorners(Vec2 out[4]) const;
  // Canvas point to this node's local space (relative to the pivot); ignores z.
  Vec2 worldToLocal(Vec2 p) const;
  Vec2 localToWorld(Vec2 p) const;

  // A 2D affine map, x' = a x + c y + tx, y' = b x + d y + ty.
  struct Affine {
    float a, b, c, d, tx, ty;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This map after `m`.
    Affine operator*(const Affine& m) const {
      return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d, a * m.tx + c * m.ty + tx,
              b * m.tx + d * m.ty + ty};
    }
    friend bool operator==(const Affine&, const Affine&) = default;
  };
  // Local space (relative to the pivot) to canvas units. Each call climbs to the root.
  Affine worldMatrix() const;
  // Walks down the tree carry the parent's matrix and size instead: the same values, in
  // constant time per node. A root's parent is the canvas: rootParent() and the design size.
  Affine worldMatrixUnder(const Affine& parentWorld, Vec2 parentSize) const;
  Vec2 sizeUnder(Vec2 parentSize) const;
  Affine rootParent() const;

  // Opacity multiplied into this node's subtree when drawn (group alpha).
  float groupAlpha() const { return groupAlpha_; }
  void setGroupAlpha(float a) { groupAlpha_ = a; }

 private:
  friend class World;
  friend class Component;
  Node(World* world, std::string name);
  static bool componentDead(const Component* c);
  void refreshActive(bool parentActive);
  void refreshKinds();
  void addSubtreeKinds(KindBits kinds);
  void touchShape();
  Vec2 parentSize() const;
  Vec2 anchorReference() const;  // the anchor reference point relative to the parent's pivot
  Affine localMatrix(Vec2 parentSize) const;

  // What every frame walk reads comes first, in one cache line.
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool survives_ = false;
  KindBits kinds_ = 0;
  KindBits subtreeKinds_ = 0;
  float groupAlpha_ = 1;
  World* world_;
  Handle<Node> handle_;
  Lifetime lifetime_;
  std::string name_;
  Node* parent_ = nullptr;

  Vec2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100, 100};
  Vec2 anchored_{};
  float z_ = 0;
  Vec3 scale_{1, 1, 1};
  Quat rotation_{};
};

}  // namespace eng
