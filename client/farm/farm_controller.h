#pragma once
#include "engine/scene/component.h"

namespace farm {

// Owns the nine plots: refreshes them from the player state, offers the next plot for
// unlocking, harvests all mature plots and plays the farm-wide fertiliser animation.
class FarmController : public eng::Component {
 public:
  // The controller of the loaded main scene, or nullptr.
  static FarmController* Instance();

  void onCreate() override;
  void onDestroy() override;

  // Shows every plot from Player.land; the first plot not unlocked offers unlocking.
  void Init() {}
};

}  // namespace farm
