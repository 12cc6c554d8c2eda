#pragma once

namespace eng {

class ComponentRegistry;

// "SkeletonAnimation" and "StateAnimator".
void registerAnimComponents(ComponentRegistry& registry);

}  // namespace eng
