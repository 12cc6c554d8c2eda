/*
 * Binds an owner to a node's or component's lifetime; a null one watches a local Lifetime that has
 * already ended.
 */
#include "engine/time/owner.h"

#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace eng {
namespace {
LifeWatch deadWatch() {
  Lifetime gone;
  return gone.watch();
}
}  // namespace

Owner::Owner(const Node* node) : watch_(node ? node->watch() : deadWatch()), key_(node) {}
Owner::Owner(const Component* component)
    : watch_(component ? component->watch() : deadWatch()), key_(component) {}

}  // namespace eng
