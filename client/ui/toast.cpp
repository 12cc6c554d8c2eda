#include "client/ui/toast.h"

#include <algorithm>

#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/ui/pointer.h"
#include "client/ui/layer.h"
#include "client/ui/ui_tool.h"
#include "engine/anim/state_animator.h"
#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

constexpr float kMaxLabelWidth = 960;
constexpr float kLabelSideAir = 24;
// Half the height of a tall button around the tap, the air between it and the bubble, and the
// top bar's band, which a bubble moved up stays under.
constexpr float kTapButtonHalf = 80;
constexpr float kTapGap = 24;
constexpr float kTopBarHeight = 200;

struct ToastSlot {
  eng::Ref<Toast> instance;
  eng::Ref<eng::Node> target;
};

}  // namespace

Toast* Toast::Get() {
  if (!Context::installed()) return nullptr;
  auto& slot = Context::current().singleton<ToastSlot>();
  return FindOrCreateLayer<Toast>(slot.instance, slot.target, "Toast", "Toast/ToastPrefab", 1000);
}

void Toast::Message(std::string_view msg, float time) {
  if (Toast* t = Get())
    t->ShowMessage(msg, time);
  else
    eng::log::error("Toast: no toast layer for \"" + std::string(msg) + "\"");
}

eng::Status Toast::load(eng::Fields& fields) {
  fields.ref("backgroundTransform", backgroundTransform);
  fields.ref("messageTransform", messageTransform);
  return {};
}

void Toast::onDestroy() {
  if (!Context::installed()) return;
  auto& slot = Context::current().singleton<ToastSlot>();
  if (slot.instance.get() == this) slot.instance = {};
}

eng::Scheduler* Toast::scheduler() const { return node()->world().service<eng::Scheduler>(); }

// A message that comes while another is showing or still hiding is dropped before it reaches the
// queue.
void Toast::ShowMessage(std::string_view msg, float time) {
  if (isShowing) return;
  queue.push_back({std::string(msg), time});
  ShowOldestToast();
}

void Toast::ShowOldestToast() {
  if (queue.empty() || isShowing) return;
  AToast t = std::move(queue.front());
  queue.pop_front();
  Show(t);
}

void Toast::Show(const AToast& t) {
  node()->setAsLastSibling();
  SetMessage(t.msg);
  PlaceClearOfTap();
  SetEnabled(true);
  SetShowParameter(true);
  if (auto* s = scheduler()) showTimer_ = s->after(eng::realSeconds(t.time), [this] { Hide(); }, eng::Owner(this));
  isShowing = true;
}

void Toast::Hide() {
  // Hide may come before the display time has run out; left running, the timer would call Hide a
  // second time.
  showTimer_.cancel();
  SetShowParameter(false);
  hideTimer_.cancel();
  if (auto* s = scheduler()) hideTimer_ = s->after(eng::realSeconds(0.2), [this] { CompleteHiding(); }, eng::Owner(this));
}

void Toast::CompleteHiding() {
  hideTimer_.cancel();
  SetEnabled(false);
  isShowing = false;
  ShowOldestToast();
}

void Toast::SetMessage(std::string_view msg) {
  eng::Node* label = messageTransform.get();
  eng::Text* text = label ? label->getComponent<eng::Text>() : nullptr;
  if (!text) return;
  text->setText(std::string(msg));
  // The label takes its text's size at once, so the bubble is sized from this message and not
  // from last frame's layout. Its rect keeps some air beside the glyphs, clear of the bubble's
  // round ends; past kMaxLabelWidth the text wraps.
  float width = std::min(text->preferredSize().x + 2 * kLabelSideAir, kMaxLabelWidth);
  // Set in two steps because the height depends on the width at which the text wraps. A text 400
  // wide gives 400 + 48 = 448; one of 950 would give 998 and is held at 960. With a height of 60,
  // the first gets a bubble of 468 by 108.
  label->setSize({width, label->size().y});
  label->setSize({width, text->preferredSize().y});
  UITool::SetRectTransformSize(backgroundTransform.get(), label->size() + eng::Vec2{20, 48});
}

void Toast::PlaceClearOfTap() {
  eng::Node* bg = backgroundTransform.get();
  if (!bg) return;
  if (!homePosition_) homePosition_ = bg->localPosition();
  eng::Vec3 at = *homePosition_;
  // Layer-local: the layer covers the canvas, its children placed from its centre.
  eng::Vec2 half = node()->size() * 0.5f;
  eng::Vec2 tap = Context::current().app().pointer().position() - half;
  float h = bg->size().y;
  if (tap.y + kTapButtonHalf > at.y - h / 2 && tap.y - kTapButtonHalf < at.y + h / 2) {
    float above = tap.y + kTapButtonHalf + kTapGap + h / 2;
    at.y = above + h / 2 <= half.y - kTopBarHeight ? above : tap.y - kTapButtonHalf - kTapGap - h / 2;
  }
  bg->setLocalPosition(at);
}

void Toast::SetEnabled(bool enabled) {
  eng::Node* n = node();
  for (size_t i = 0; i < n->childCount(); ++i) n->child(i)->setActive(enabled);
}

void Toast::SetShowParameter(bool show) {
  if (auto* anim = node()->getComponent<eng::StateAnimator>()) anim->setBool("show", show);
}

}  // namespace farm
