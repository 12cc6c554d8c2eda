/*
 * Turns pointer events into a pressed state, a tint and listener calls. Press, release, disabling
 * and setInteractable() update the state and then call applyTint(), which works the colour out
 * afresh from interactable_ and pressed_. A click goes to invoke() only while the button is
 * interactable.
 */
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace eng {

Button::Button() : PointerHandler(kPointerDown | kPointerUp | kPointerClick) {}

Status Button::load(Fields& fields) {
  fields.get("interactable", interactable_);
  fields.getEnum("transition", transition_, {{"none", ButtonTransition::None}, {"colorTint", ButtonTransition::ColorTint}});
  fields.get("normalColor", normalColor);
  fields.get("pressedColor", pressedColor);
  fields.get("disabledColor", disabledColor);
  fields.ref("targetGraphic", target_);
  return {};
}

void Button::addListener(Listener fn, LifeWatch owner) { listeners_.push_back({std::move(fn), std::move(owner)}); }

void Button::invoke() {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.owner.alive(); }),
                   listeners_.end());
  // Iterates over a copy because a listener may add or clear listeners or destroy the button, so
  // no member is touched once the first one runs. Owners are checked again since an earlier
  // listener can end a later one's owner.
  std::vector<Entry> snapshot = listeners_;
  for (const Entry& e : snapshot)
    if (e.owner.alive() && e.fn) e.fn();
}

void Button::setInteractable(bool on) {
  interactable_ = on;
  if (!on) pressed_ = false;
  applyTint();
}

Graphic* Button::targetGraphic() const {
  if (Graphic* g = target_.get()) return g;
  return node() ? node()->getComponent<Graphic>() : nullptr;
}

void Button::onPointerDown(const PointerEvent&) {
  if (!interactable_) return;
  pressed_ = true;
  applyTint();
}

void Button::onPointerUp(const PointerEvent&) {
  pressed_ = false;
  applyTint();
}

void Button::onPointerClick(const PointerEvent&) {
  if (interactable_) invoke();
}

void Button::onDisable() {
  pressed_ = false;
  applyTint();
}

void Button::applyTint() {
  if (transition_ != ButtonTransition::ColorTint) return;
  Graphic* g = targetGraphic();
  if (!g) return;
  // Disabled takes precedence over pressed.
  g->setTint(!interactable_ ? disabledColor : pressed_ ? pressedColor : normalColor);
}

}  // namespace eng
