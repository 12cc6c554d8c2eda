/*
 * Keeps the node tree and works out rect sizes and 2D transforms from it. Parents own their
 * children and the world owns the roots, so moving a node means moving its owning pointer between
 * or within those lists. Active state flows down through refreshActive, while component kinds flow
 * up through addSubtreeKinds. Sizes and matrices are not cached: they are computed from the stored
 * anchors, deltas and pivots, climbing the parents unless the caller passes the parent's values
 * in. Changes to structure or rect shape call touchShape; moving, turning or scaling does not.
 */
#include "engine/scene/node.h"

#include <algorithm>

#include "engine/scene/component.h"
#include "engine/scene/world.h"

namespace eng {

Node::Node(World* world, std::string name) : world_(world), name_(std::move(name)) { world_->registerNode(this); }

Node::~Node() = default;

bool Node::componentDead(const Component* c) { return c->destroyed_; }

void Node::touchShape() { world_->touchShape(); }

// Rebuilds this node's own bits only; `subtreeKinds_` keeps old bits here and in the ancestors.
void Node::refreshKinds() {
  kinds_ = 0;
  for (auto& c : components_)
    if (!c->destroyed_) kinds_ |= c->kinds_;
}

void Node::addSubtreeKinds(KindBits kinds) {
  // Stops at the first node that already has all the bits. That is enough because whatever a
  // node's subtree mask holds, its ancestors' masks hold too; setParent and attach must keep this
  // true.
  for (Node* n = this; n && (n->subtreeKinds_ & kinds) != kinds; n = n->parent_) n->subtreeKinds_ |= kinds;
}

void Node::setAnchors(Vec2 min, Vec2 max) {
  if (min == anchorMin_ && max == anchorMax_) return;
  anchorMin_ = min, anchorMax_ = max;
  touchShape();
}

void Node::setPivot(Vec2 p) {
  if (p == pivot_) return;
  pivot_ = p;
  touchShape();
}

void Node::setSizeDelta(Vec2 s) {
  if (s == sizeDelta_) return;
  sizeDelta_ = s;
  touchShape();
}

Node* Node::createChild(std::string name) {
  touchShape();
  auto n = std::unique_ptr<Node>(new Node(world_, std::move(name)));
  Node* raw = n.get();
  raw->parent_ = this;
  children_.push_back(std::move(n));
  // A new child has its own flag set and no components yet, so it can copy the parent's state
  // without running hooks.
  raw->activeInHierarchy_ = activeInHierarchy_;
  return raw;
}

void Node::setParent(Node* newParent, bool keepWorld) {
  // Moving under itself or a descendant would cut a loop of nodes off from the tree, so such calls
  // do nothing.
  if (newParent == parent_ || newParent == this || (newParent && isAncestorOf(newParent)) || destroyed_) return;
  // Taken before the move, because it depends on the old ancestors.
  Vec3 world = worldPosition();
  Vec3 worldScale = scale_;
  std::unique_ptr<Node> self;
  if (parent_) {
    auto& sib = parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
    // Ownership is taken out before the erase; erasing the slot while it still held the node would
    // delete `this`.
    self = std::move(*it);
    sib.erase(it);
  } else {
    self = world_->detachRoot(this);
  }
  parent_ = newParent;
  if (newParent) {
    newParent->children_.push_back(std::move(self));
  } else {
    world_->roots_.push_back(std::move(self));
  }
  if (keepWorld) {
    setWorldPosition(world);
    scale_ = worldScale;
  }
  // The new ancestors must learn these bits before hooks run below, or walks would skip the moved
  // subtree.
  if (parent_) parent_->addSubtreeKinds(subtreeKinds_);
  touchShape();
  // Runs last because it can fire hooks, which should see the finished move. A root counts as
  // having an active parent.
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

size_t Node::siblingIndex() const {
  const auto& sib = parent_ ? parent_->children_ : world_->roots_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return i;
  return 0;
}

void Node::setSiblingIndex(size_t index) {
  auto& sib = parent_ ? parent_->children_ : world_->roots_;
  size_t from = siblingIndex();
  if (from >= sib.size()) return;
  // Clamping lets SIZE_MAX mean the last place. The index is the final position, after removal:
  // moving A to 2 in A, B, C leaves B, C, and inserting at 2 gives B, C, A.
  index = std::min(index, sib.size() - 1);
  if (index == from) return;
  auto self = std::move(sib[from]);
  sib.erase(sib.begin() + static_cast<long>(from));
  sib.insert(sib.begin() + static_cast<long>(index), std::move(self));
  touchShape();
}

void Node::setAsLastSibling() { setSiblingIndex(SIZE_MAX); }
void Node::setAsFirstSibling() { setSiblingIndex(0); }

Node* Node::find(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty steps are skipped, so "A//B" and "A/B/" work like "A/B". There is no backtracking: if
    // two children are called A, only the first is searched for B.
    if (step.empty()) continue;
    const Node* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name_ == step) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Node*>(cur);
}

bool Node::isAncestorOf(const Node* other) const {
  for (const Node* n = other ? other->parent_ : nullptr; n; n = n->parent_)
    if (n == this) return true;
  return false;
}

std::string Node::path() const {
  std::string p = name_;
  for (const Node* n = parent_; n; n = n->parent_) p = n->name_ + "/" + p;
  return p;
}

void Node::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  touchShape();
  // Under an inactive parent only the own flag changes; refreshActive finds the same effective
  // state and fires nothing.
  if (!destroyed_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::refreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // Nothing below can change either, since children depend on this node only through its effective
  // state.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Hooks may add, destroy or move things; work on snapshots and skip what left. Retired
  // objects stay allocated until the end of the frame, so the pointers remain valid.
  std::vector<Component*> comps;
  comps.reserve(components_.size());
  for (auto& c : components_) comps.push_back(c.get());
  for (Component* c : comps)
    if (!c->destroyed_ && c->node_ == this) c->changeLive(c->live());
  std::vector<Node*> kids;
  kids.reserve(children_.size());
  for (auto& c : children_) kids.push_back(c.get());
  // The member is read again for each child instead of using `now`, because a hook may have
  // switched this node meanwhile.
  for (Node* k : kids)
    if (!k->destroyed_ && k->parent_ == this) k->refreshActive(activeInHierarchy_);
}

Component* Node::attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->node_ = this;
  components_.push_back(std::move(component));
  kinds_ |= raw->kinds_;
  addSubtreeKinds(raw->kinds_);
  touchShape();
  // Comes last because it may run hooks, which need the owner pointer, the list entry and the kind
  // bits in place.
  world_->attached(raw);
  return raw;
}

// --- transform ---

Vec2 Node::parentSize() const { return parent_ ? parent_->size() : world_->designSize(); }

Vec2 Node::size() const {
  Vec2 ps = parentSize();
  // Under a parent 1080 wide, anchors 0 to 1 with a delta of -40 give 1040; with equal anchors the
  // delta alone is the size.
  return {ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x, ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

void Node::setSize(Vec2 s) {
  Vec2 ps = parentSize();
  setSizeDelta({s.x - ps.x * (anchorMax_.x - anchorMin_.x), s.y - ps.y * (anchorMax_.y - anchorMin_.y)});
}

void Node::setOffsets(Vec2 min, Vec2 max) {
  setSizeDelta(max - min);
  // Uses the delta just set. Offsets 10 and -30 give a delta of -40, and with pivot 0.5 an
  // anchored value of -10, from which offsetMin and offsetMax return 10 and -30 again.
  anchored_ = min + sizeDelta_ * pivot_;
}

Vec2 Node::anchorReference() const {
  Vec2 ps = parentSize();
  Vec2 parentPivot = parent_ ? parent_->pivot_ : Vec2{0.5f, 0.5f};
  Vec2 a = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  // With a parent 1080 wide and its pivot at 0.5, both anchors at 1 give (1 - 0.5) * 1080 = 540.
  return (a - parentPivot) * ps;
}

Vec3 Node::localPosition() const {
  Vec2 p = anchorReference() + anchored_;
  return {p.x, p.y, z_};
}

void Node::setLocalPosition(Vec3 p) {
  // The reference point is subtracted because only the anchored offset is stored; localPosition
  // adds it back.
  anchored_ = Vec2{p.x, p.y} - anchorReference();
  z_ = p.z;
}

void Node::setLocalPositionX(float x) {
  Vec3 p = localPosition();
  p.x = x;
  setLocalPosition(p);
}
void Node::setLocalPositionY(float y) {
  Vec3 p = localPosition();
  p.y = y;
  setLocalPosition(p);
}
void Node::setLocalPositionZ(float z) { z_ = z; }

// Flattens the 3D rotation onto the canvas by dropping the z of each turned axis: 60 degrees about
// y halves the width. The position repeats anchorReference with the given parent size, which saves
// a climb, so the two formulas must stay in step.
Node::Affine Node::localMatrix(Vec2 ps) const {
  bool turned = rotation_.x != 0 || rotation_.y != 0 || rotation_.z != 0 || rotation_.w != 1;  // most are not
  Vec3 ex = turned ? rotation_.rotate({scale_.x, 0, 0}) : Vec3{scale_.x, 0, 0};
  Vec3 ey = turned ? rotation_.rotate({0, scale_.y, 0}) : Vec3{0, scale_.y, 0};
  Vec2 parentPivot = parent_ ? parent_->pivot_ : Vec2{0.5f, 0.5f};
  Vec2 a = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  Vec2 p = (a - parentPivot) * ps + anchored_;
  return {ex.x, ex.y, ey.x, ey.y, p.x, p.y};
}

Node::Affine Node::rootParent() const {
  // Roots sit on the canvas: their parent pivot is the canvas centre.
  Vec2 c = world_->designSize() * 0.5f;
  return {1, 0, 0, 1, c.x, c.y};
}

Vec2 Node::sizeUnder(Vec2 ps) const {
  // The same formula as size(), with the parent's size handed in; change both together.
  return {ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x, ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

Node::Affine Node::worldMatrixUnder(const Affine& parentWorld, Vec2 parentSize) const {
  return parentWorld * localMatrix(parentSize);
}

Node::Affine Node::worldMatrix() const {
  if (!parent_) return worldMatrixUnder(rootParent(), world_->designSize());
  return worldMatrixUnder(parent_->worldMatrix(), parent_->size());
}

Vec3 Node::worldPosition() const {
  Affine m = worldMatrix();
  float z = z_;
  // Depth is a plain sum up the tree, untouched by the scale or rotation of the parents.
  for (const Node* n = parent_; n; n = n->parent_) z += n->z_;
  return {m.tx, m.ty, z};
}

void Node::setWorldPosition(Vec3 p) {
  Vec2 local;
  float parentZ = 0;
  if (parent_) {
    local = parent_->worldToLocal({p.x, p.y});
    Vec3 pw = parent_->worldPosition();
    parentZ = pw.z;
  } else {
    // A root's parent matrix is only a shift to the canvas centre, so subtracting it is the full
    // inverse.
    local = Vec2{p.x, p.y} - world_->designSize() * 0.5f;
  }
  setLocalPosition({local.x, local.y, p.z - parentZ});
}

void Node::setEulerZ(float deg) {
  Vec3 e = eulerAngles();
  e.z = deg;
  rotation_ = Quat::fromEuler(e);
}

void Node::resetTransform() {
  // Puts the pivot on the parent's pivot. The anchored position becomes minus the anchor
  // reference, which is zero only when the two points coincide.
  setLocalPosition({0, 0, 0});
  rotation_ = {};
  scale_ = {1, 1, 1};
}

Rect Node::localRect() const {
  Vec2 s = size();
  // A 100 × 40 rect with pivot (0.5, 0) gives x -50, y 0, so the origin lies on the middle of the
  // bottom edge.
  return {-s.x * pivot_.x, -s.y * pivot_.y, s.x, s.y};
}

void Node::worldCorners(Vec2 out[4]) const {
  Rect r = localRect();
  Affine m = worldMatrix();
  out[0] = m.apply({r.x, r.y});
  out[1] = m.apply({r.x, r.y + r.h});
  out[2] = m.apply({r.x + r.w, r.y + r.h});
  out[3] = m.apply({r.x + r.w, r.y});
}

Rect Node::worldRect() const {
  Vec2 c[4];
  worldCorners(c);
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  // All four corners are needed because a turned rect can have its extremes at any of them; the
  // box is then larger than the rect.
  for (auto& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vec2 Node::localToWorld(Vec2 p) const { return worldMatrix().apply(p); }

Vec2 Node::worldToLocal(Vec2 p) const {
  Affine m = worldMatrix();
  float det = m.a * m.d - m.b * m.c;
  // A zero scale or an edge-on turn flattens the map and leaves no inverse, so the local origin is
  // returned instead of dividing by nearly zero.
  if (std::fabs(det) < 1e-12f) return {};
  float x = p.x - m.tx, y = p.y - m.ty;
  // Inverse of the 2 × 2 part. With scale 2 and the pivot at (100, 50), the point (110, 50) gives
  // x = 2 * 10 / 4 = 5 and y = 0.
  return {(m.d * x - m.c * y) / det, (-m.b * x + m.a * y) / det};
}

}  // namespace eng
