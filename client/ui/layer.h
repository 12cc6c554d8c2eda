#pragma once
#include <string>

#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/ref.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"

namespace farm {

// The toast and loading layers: the scene object `name`, or else an instance of `resource`
// that survives scene changes and draws as an overlay at `sortingOrder`. Then the live T
// anywhere, or the one on the layer.
template <typename T>
T* FindOrCreateLayer(eng::Ref<T>& instance, eng::Ref<eng::Node>& target, const char* name, const char* resource,
                     int sortingOrder) {
  eng::App& app = Context::current().app();
  eng::World& world = app.world();
  if (!target) target = eng::Ref<eng::Node>(world.findByName(name));
  if (!target) {
    auto made = app.scenes().loadPrefab(world, resource, nullptr);
    if (!made) {
      eng::log::error(std::string("cannot build ") + resource + ": " + made.error().message);
      return nullptr;
    }
    eng::Node* layer = *made;
    world.keepAcrossScenes(layer);
    auto* canvas = layer->getComponent<eng::Canvas>();
    if (!canvas) canvas = layer->addComponent<eng::Canvas>();
    canvas->setSortingOrder(sortingOrder);
    target = eng::Ref<eng::Node>(layer);
  }
  if (!instance) instance = eng::Ref<T>(world.findFirst<T>());
  if (!instance) instance = eng::Ref<T>(target->getComponent<T>());
  return instance.get();
}

}  // namespace farm
