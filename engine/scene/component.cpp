/*
 * Turns changes of the enabled flag and of node activity into onEnable and onDisable calls, and
 * takes destroyed components out of their node. wasLive_ holds the state the hooks last saw, so
 * repeats run nothing. Changes before creation or inside a world batch leave it untouched.
 */
#include "engine/scene/component.h"

#include <algorithm>

#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace eng {

World& Component::world() const { return node_->world(); }

bool Component::live() const { return enabled_ && !destroyed_ && node_ && node_->activeInHierarchy(); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (node_) node_->world().touchShape();
  changeLive(live());
}

void Component::changeLive(bool nowLive) {
  if (!created_ || world().inBatch() || nowLive == wasLive_) return;
  wasLive_ = nowLive;
  if (nowLive)
    onEnable();
  else
    onDisable();
}

Status Component::load(Fields&) { return {}; }

void Component::destroy() {
  if (destroyed_ || !node_) return;
  if (wasLive_) {
    wasLive_ = false;
    onDisable();
  }
  // Set before onDestroy, so a destroy() call from that hook returns at once.
  destroyed_ = true;
  if (created_) onDestroy();
  lifetime_.end();
  auto& list = node_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
  if (it != list.end()) {
    auto self = std::move(*it);
    list.erase(it);
    node_->refreshKinds();
    world().touchShape();
    // The world takes ownership, since one of this component's own hooks may still be on the call
    // stack.
    world().retire(std::move(self));
  }
}

}  // namespace eng
