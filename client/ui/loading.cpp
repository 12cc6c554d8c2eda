/*
 * Shows and hides a spinner cover through one layer that the Context remembers. The static Show
 * and Hide fetch it with Get, which finds or builds it, and do nothing when none can be had.
 */
#include "client/ui/loading.h"

#include "client/ui/layer.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace farm {
namespace {

struct LoadingSlot {
  eng::Ref<Loading> instance;
  eng::Ref<eng::Node> target;
};

}  // namespace

Loading* Loading::Get() {
  if (!Context::installed()) return nullptr;
  auto& slot = Context::current().singleton<LoadingSlot>();
  return FindOrCreateLayer<Loading>(slot.instance, slot.target, "Loading", "Loading/Loading", 1001);
}

void Loading::Show() {
  if (Loading* l = Get()) l->ShowCover();
}

void Loading::Hide() {
  if (Loading* l = Get()) l->HideCover();
}

eng::Status Loading::load(eng::Fields& fields) {
  fields.ref("circle", circle);
  return {};
}

// Clears the slot only if it holds this instance, so a different cover already stored there is
// kept.
void Loading::onDestroy() {
  if (!Context::installed()) return;
  auto& slot = Context::current().singleton<LoadingSlot>();
  if (slot.instance.get() == this) slot.instance = {};
}

void Loading::SetEnabled(bool enabled) {
  eng::Node* n = node();
  for (size_t i = 0; i < n->childCount(); ++i) n->child(i)->setActive(enabled);
}

void Loading::ShowCover() {
  SetEnabled(true);
  isShowing = true;
  // A second Show keeps the one turn that is running, so the spinner never speeds up.
  if (spin_.valid()) return;
  // One turn of 360 degrees takes 0.5 s and repeats until HideCover kills it.
  if (auto* tw = node()->world().service<eng::Tweens>(); tw && circle)
    spin_ = tw->rotateZBy(circle.get(), 360, 0.5).ease(eng::Ease::Linear).loops(-1);
}

void Loading::HideCover() {
  SetEnabled(false);
  isShowing = false;
  spin_.kill();
}

}  // namespace farm
