/*
 * Registers the two animation components under the type names by which the scene system looks them
 * up.
 */
#include "engine/anim/anim.h"

#include "engine/anim/skeleton.h"
#include "engine/anim/state_animator.h"
#include "engine/scene/registry.h"

namespace eng {

void registerAnimComponents(ComponentRegistry& registry) {
  registry.add<SkeletonAnimation>("SkeletonAnimation");
  registry.add<StateAnimator>("StateAnimator");
}

}  // namespace eng
