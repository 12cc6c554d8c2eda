/*
 * Opens and closes a panel with one of three animations: none, a scale from zero, or a slide in
 * from the left. OnShow and Hide hand a callback to ShowAnimation or HideAnimation, which run it
 * at once when there is nothing to animate with and otherwise when the tween ends. Closing
 * finishes in HideCompletion, which tells UICenter that one panel fewer is open.
 */
#include "client/ui/base_panel.h"

#include "client/ui/ui_center.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace farm {

eng::Status BasePanel::load(eng::Fields& fields) {
  fields.get("show_top", show_top);
  fields.get("init_hide", init_hide);
  fields.get("singleton", singleton);
  fields.getEnum("animationType", animationType,
                 {{"None", AnimationType::None}, {"Scale", AnimationType::Scale}, {"Left", AnimationType::Left}});
  if (fields.has("aniamtion_transform")) fields.ref("aniamtion_transform", aniamtion_transform);
  return {};
}

eng::Node* BasePanel::AnimatedNode() const {
  eng::Node* n = aniamtion_transform.get();
  return n ? n : node();
}

eng::Tweens* BasePanel::tweens() const { return node()->world().service<eng::Tweens>(); }

void BasePanel::BeforeShow(const PanelArgs&) {}

void BasePanel::OnShow(const PanelArgs&) {
  // With AnimationType::None or no tween service the callback runs inside this call, so
  // OnShowAnimationEnd may come before the node is raised.
  ShowAnimation([this] { OnShowAnimationEnd(); });
  if (show_top) node()->setAsLastSibling();
}

void BasePanel::Hide() {
  HideAnimation([this] { HideCompletion(); });
}

// A BeforeHide override cannot rely on an active node: None has deactivated the panel by then, and
// Left the node it moved.
void BasePanel::HideCompletion() {
  BeforeHide();
  node()->setActive(false);
  UICenter::ReduceOpenPanel();
  node()->setLocalScale(1);
}

void BasePanel::ShowAnimation(std::function<void()> complete) {
  eng::Node* self = node();
  eng::Node* target = AnimatedNode();
  eng::Tweens* tw = tweens();
  switch (animationType) {
    case AnimationType::None:
      self->setActive(true);
      complete();
      return;
    case AnimationType::Scale: {
      if (self->activeInHierarchy()) return;
      target->setLocalScale(0);
      // Activated only after the scale is 0, so the panel is not seen at full size before the
      // tween starts.
      self->setActive(true);
      if (!tw) {
        target->setLocalScale(1);
        complete();
        return;
      }
      tw->scale(target, 1, 0.45).ease(eng::Ease::OutBack).bindTo(eng::Owner(this)).onComplete(std::move(complete));
      return;
    }
    case AnimationType::Left: {
      if (self->activeInHierarchy()) return;
      float w = target->size().x;
      // The x that puts the node's centre on its parent's origin, whatever its pivot: width 1000
      // gives 0 for pivot 0.5 and -500 for pivot 0. The slide starts one width further left, at
      // -1000 or -1500.
      float rest = w * (target->pivot().x - 0.5f);
      target->setLocalPositionX(rest - w);
      self->setActive(true);
      if (!tw) {
        target->setLocalPositionX(rest);
        complete();
        return;
      }
      tw->moveX(target, rest, 0.3).bindTo(eng::Owner(this)).onComplete(std::move(complete));
      return;
    }
  }
}

void BasePanel::HideAnimation(std::function<void()> complete) {
  eng::Node* self = node();
  eng::Node* target = AnimatedNode();
  eng::Tweens* tw = tweens();
  switch (animationType) {
    case AnimationType::None:
      self->setActive(false);
      complete();
      return;
    case AnimationType::Scale: {
      // Returning without calling complete keeps a panel that is already hidden from being counted
      // down again in UICenter.
      if (!self->activeInHierarchy()) return;
      target->setLocalScale(1);
      if (!tw) {
        target->setLocalScale(0);
        complete();
        return;
      }
      tw->scale(target, 0, 0.3).bindTo(eng::Owner(this)).onComplete(std::move(complete));
      return;
    }
    case AnimationType::Left: {
      if (!self->activeInHierarchy()) return;
      float w = target->size().x;
      float out = w * (target->pivot().x - 0.5f) - w;
      eng::Ref<eng::Node> moved(target);
      auto finish = [moved, complete = std::move(complete)] {
        if (eng::Node* n = moved.get()) {
          n->setActive(false);
          n->setLocalPositionX(0);
        }
        complete();
      };
      if (!tw) {
        target->setLocalPositionX(out);
        finish();
        return;
      }
      tw->moveX(target, out, 0.3).bindTo(eng::Owner(this)).onComplete(std::move(finish));
      return;
    }
  }
}

}  // namespace farm
