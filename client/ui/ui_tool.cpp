/*
 * Gives screens null-tolerant shortcuts for scene nodes: finding components by path, binding
 * buttons, changing one axis of a transform, toggling visibility and fitting text into labels.
 * Binding by path or by node first resolves the button and then ends in the same UITool overload,
 * so the click sound is added in one place. Nothing is stored here between calls; a delayed show
 * lives on as a scheduler timer.
 */
#include "client/ui/ui_tool.h"

#include <cmath>

#include "client/ui/zb_sound2d.h"
#include "engine/anim/skeleton.h"
#include "engine/scene/world.h"
#include "engine/time/scheduler.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

eng::Text* TransformExt::FindText(const eng::Node* node, std::string_view path) {
  return FindT<eng::Text>(node, path);
}
eng::Image* TransformExt::FindImage(const eng::Node* node, std::string_view path) {
  return FindT<eng::Image>(node, path);
}
eng::Button* TransformExt::FindButton(const eng::Node* node, std::string_view path) {
  return FindT<eng::Button>(node, path);
}
eng::SkeletonAnimation* TransformExt::FindSpine(const eng::Node* node, std::string_view path) {
  return FindT<eng::SkeletonAnimation>(node, path);
}

void TransformExt::BindClick(const eng::Node* node, std::string_view path, std::function<void()> handler,
                             eng::LifeWatch owner) {
  UITool::BindClick(FindButton(node, path), std::move(handler), std::move(owner));
}

void UITool::BindClick(const eng::Node* node, std::function<void()> handler, eng::LifeWatch owner) {
  BindClick(node ? node->getComponent<eng::Button>() : nullptr, std::move(handler), std::move(owner));
}

// Listeners add up, so binding the same button again keeps the earlier handler and its sound as
// well.
void UITool::BindClick(eng::Button* button, std::function<void()> handler, eng::LifeWatch owner) {
  if (!button) return;
  // An empty handler is skipped, but the button still gets its sound. The owner is passed on
  // without a move because the second listener needs it too.
  if (handler) button->addListener(std::move(handler), owner);
  button->addListener([] { ZBSound2D::PlayEffectOneShot(AudioID::eff_btn_click, 0.5f); }, owner);
}

void TransformExt::Show(eng::Node* node) {
  if (node) node->setActive(true);
}
void TransformExt::Hide(eng::Node* node) {
  if (node) node->setActive(false);
}
void SceneNodeExt::Show(eng::Node* node) { TransformExt::Show(node); }
void SceneNodeExt::Hide(eng::Node* node) { TransformExt::Hide(node); }

namespace {

// Reads the whole world position, lets `f` change it in place and writes it back, so the axes that
// `f` leaves alone return with the values just read. A null node never reaches `f`.
template <typename F>
void withWorld(eng::Node* node, F f) {
  if (!node) return;
  eng::Vec3 p = node->worldPosition();
  f(p);
  node->setWorldPosition(p);
}
template <typename F>
void withEuler(eng::Node* node, F f) {
  if (!node) return;
  eng::Vec3 e = node->eulerAngles();
  f(e);
  node->setEulerAngles(e);
}
template <typename F>
void withScale(eng::Node* node, F f) {
  if (!node) return;
  eng::Vec3 s = node->localScale();
  f(s);
  node->setLocalScale(s);
}

}  // namespace

void TransformExt::SetPositionX(eng::Node* n, float v) { withWorld(n, [v](eng::Vec3& p) { p.x = v; }); }
void TransformExt::SetPositionY(eng::Node* n, float v) { withWorld(n, [v](eng::Vec3& p) { p.y = v; }); }
void TransformExt::SetPositionZ(eng::Node* n, float v) { withWorld(n, [v](eng::Vec3& p) { p.z = v; }); }
void TransformExt::SetLocalPositionX(eng::Node* n, float v) {
  if (n) n->setLocalPositionX(v);
}
void TransformExt::SetLocalPositionY(eng::Node* n, float v) {
  if (n) n->setLocalPositionY(v);
}
void TransformExt::SetLocalPositionZ(eng::Node* n, float v) {
  if (n) n->setLocalPositionZ(v);
}
void TransformExt::SetEulerAnglesX(eng::Node* n, float v) { withEuler(n, [v](eng::Vec3& e) { e.x = v; }); }
void TransformExt::SetEulerAnglesY(eng::Node* n, float v) { withEuler(n, [v](eng::Vec3& e) { e.y = v; }); }
void TransformExt::SetEulerAnglesZ(eng::Node* n, float v) { withEuler(n, [v](eng::Vec3& e) { e.z = v; }); }
void TransformExt::SetLocalScaleX(eng::Node* n, float v) { withScale(n, [v](eng::Vec3& s) { s.x = v; }); }
void TransformExt::SetLocalScaleY(eng::Node* n, float v) { withScale(n, [v](eng::Vec3& s) { s.y = v; }); }
void TransformExt::SetLocalScaleZ(eng::Node* n, float v) { withScale(n, [v](eng::Vec3& s) { s.z = v; }); }

void TransformExt::Reset(eng::Node* node) {
  if (node) node->resetTransform();
}

// Only the child is checked; a null parent is handed on to setParent as it is.
void TransformExt::AddChild(eng::Node* parent, eng::Node* child) {
  if (child) child->setParent(parent, true);
}

// Takes the last child each time. The loop relies on destroy removing the child from the list at
// once; with a deferred removal it would keep fetching the same child.
void TransformExt::ClearChild(eng::Node* node) {
  if (!node) return;
  while (eng::Node* c = node->child(node->childCount() - 1)) node->world().destroy(c);
}

void UITool::SetActive(eng::Node* target, bool status) {
  if (target && target->activeSelf() != status) target->setActive(status);
}
// The conditional yields a node pointer even for a null target, so the call goes to the node
// overload, which ignores null.
void UITool::SetActive(eng::Image* target, bool status) { SetActive(target ? target->node() : nullptr, status); }
void UITool::SetActive(eng::Button* target, bool status) { SetActive(target ? target->node() : nullptr, status); }
void UITool::SetActive(const std::vector<eng::Node*>& targets, bool status) {
  for (eng::Node* n : targets) SetActive(n, status);
}

// A later call does not cancel an earlier timer: with delays of 3 and then 5 seconds pending, the
// node is shown after the first one.
void UITool::DelayShow(eng::Node* node, float seconds) {
  if (!node) return;
  node->setActive(false);
  // Without a scheduler no timer is set and the node stays hidden.
  if (auto* s = node->world().service<eng::Scheduler>())
    s->after(eng::realSeconds(seconds), [ref = eng::Ref<eng::Node>(node)] {
      if (eng::Node* n = ref.get()) n->setActive(true);
    }, eng::Owner(node));
}
void UITool::DelayShow(eng::Button* button, float seconds) { DelayShow(button ? button->node() : nullptr, seconds); }

// Example for one axis: growing from 100 to 140 with pivot 0.25 gives delta 40, so the lower
// offset moves by −10 and the upper by +30, and the pivot point stays put.
void UITool::SetRectTransformSize(eng::Node* rect, eng::Vec2 newSize) {
  if (!rect) return;
  eng::Vec2 delta = newSize - rect->size();
  eng::Vec2 pivot = rect->pivot();
  rect->setOffsets(rect->offsetMin() - delta * pivot, rect->offsetMax() + delta * (eng::Vec2{1, 1} - pivot));
}

// Example: 1.25 with one digit gives floor(12.5 + 0.5) / 10 = 1.3, while −2.5 with no digits gives
// floor(−2.0) = −2.
double SceneNodeExt::RoundChinese(double value, int digits) {
  double scale = std::pow(10.0, digits);
  return std::floor(value * scale + 0.5) / scale;
}

// The whole calculation stays in float, with about seven significant digits, so large values round
// less exactly than in the double overload.
float SceneNodeExt::RoundChinese(float value, int digits) {
  float scale = std::pow(10.0f, float(digits));
  return std::floor(value * scale + 0.5f) / scale;
}

// Measures the text the label already holds, so set the text before calling this.
void UITool::FitOneLine(eng::Text* label, float fontSize) {
  if (!label) return;
  label->setWrap(false);
  // The requested size goes in before measuring; otherwise a size shrunk by an earlier call would
  // distort the ratio below.
  label->setFontSize(fontSize);
  float width = label->node()->size().x, wide = label->preferredSize().x;
  // Example: size 24, label width 120 and text width 150 give floor(19.2) = 19. A label without a
  // width keeps the requested size.
  if (width > 0 && wide > width) label->setFontSize(std::floor(fontSize * width / wide));
}

void UITool::Ellipsize(eng::Text* label, std::string_view text) {
  if (!label) return;
  label->setWrap(false);
  label->setText(std::string(text));
  float width = label->node()->size().x;
  if (width <= 0 || label->preferredSize().x <= width) return;
  // Whole UTF-8 characters only: continuation bytes go with the byte that leads them.
  std::string cut(text);
  // Drops one character per round and measures again with the ellipsis attached. If not even one
  // character fits, the label ends up showing "…" alone.
  while (!cut.empty()) {
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    // Removes the lead byte whose continuation bytes just went, or a plain one-byte character.
    if (!cut.empty()) cut.pop_back();
    label->setText(cut + "…");
    if (label->preferredSize().x <= width) return;
  }
}

}  // namespace farm
