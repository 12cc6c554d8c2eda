#pragma once
#include <functional>
#include <vector>

#include "engine/base/lifetime.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"

namespace eng {

enum class ButtonTransition { None, ColorTint };

class Button : public Component, public PointerHandler {
 public:
  using Listener = std::function<void()>;
  Button();
  Status load(Fields& fields) override;

  // Listeners run in the order added. A listener bound to an owner is dropped once the owner
  // died. Changes made while clicking apply from the next click; the remaining listeners of
  // a click still run if one of them destroys the button.
  void addListener(Listener fn, LifeWatch owner = {});
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  // A click from code: runs the listeners whether interactable or not.
  void invoke();

  bool interactable() const { return interactable_; }
  void setInteractable(bool on);
  bool isPressed() const { return pressed_; }
  ButtonTransition transition() const { return transition_; }
  void setTransition(ButtonTransition t) { transition_ = t; }
  // The graphic tinted by the transition; the node's own graphic when unset.
  Graphic* targetGraphic() const;
  void setTargetGraphic(Graphic* g) { target_ = Ref<Graphic>(g); }
  Color normalColor = {1, 1, 1, 1};
  Color pressedColor = {0.784f, 0.784f, 0.784f, 1};
  Color disabledColor = {0.784f, 0.784f, 0.784f, 0.5f};

  void onPointerDown(const PointerEvent&) override;
  void onPointerUp(const PointerEvent&) override;
  void onPointerClick(const PointerEvent&) override;
  void onEnable() override { applyTint(); }
  void onDisable() override;

 private:
  void applyTint();
  struct Entry {
    Listener fn;
    LifeWatch owner;
  };
  std::vector<Entry> listeners_;
  bool interactable_ = true;
  bool pressed_ = false;
  ButtonTransition transition_ = ButtonTransition::ColorTint;
  Ref<Graphic> target_;
};

}  // namespace eng
