#pragma once
#include <functional>

#include "client/ui/panel_args.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/tween/tween.h"

namespace eng {
class Fields;
class Node;
}  // namespace eng

namespace farm {

enum class AnimationType { None = 0, Scale = 1, Left = 2 };

// The base of every dialog. A panel is a pre-built node of the main scene that UICenter finds
// once and then only activates and deactivates. Show sequence: BeforeShow → OnShow (animation
// starts, the node is raised) → OnShowAnimationEnd. Hide sequence: Hide → animation →
// BeforeHide → deactivation → open count − 1 → scale reset.
//
// Scene fields: "show_top", "init_hide", "singleton", "animationType" ("None", "Scale",
// "Left"), "aniamtion_transform" (a node; empty means the panel's own node). A subclass with
// fields of its own reads them in load() after calling BasePanel::load; a subclass that
// overrides a hook calls the base version.
class BasePanel : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;

  virtual void OnShowAnimationEnd() {}
  // Starts the show animation, then raises the node above its siblings when show_top is set.
  virtual void OnShow(const PanelArgs& args);
  // Runs after the close animation, just before the node is deactivated.
  virtual void BeforeHide() {}
  virtual void BeforeShow(const PanelArgs& args);
  virtual void Hide();

  void ShowAnimation(std::function<void()> complete);
  void HideAnimation(std::function<void()> complete);

  // The node the animation moves or scales.
  eng::Node* AnimatedNode() const;

  bool show_top = true;
  bool init_hide = true;
  bool singleton = false;
  AnimationType animationType = AnimationType::None;
  eng::Ref<eng::Node> aniamtion_transform;

 private:
  void HideCompletion();
  eng::Tweens* tweens() const;
};

}  // namespace farm
