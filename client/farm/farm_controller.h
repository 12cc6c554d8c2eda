#pragma once
#include <vector>

#include "client/account/player.h"
#include "engine/base/hook_slot.h"
#include "engine/anim/skeleton.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace farm {

class LandAttr;

// The list index of the plot offered once the plot of `unlocked` is unlocked: the kind itself
// (the next plot), except after the third kind, which offers the fifth.
int NextOfferIndex(VegType unlocked);

// Owns the nine plots: refreshes them from the player state, offers the next plot for
// unlocking, harvests all mature plots and plays the farm-wide fertiliser animation.
//
// Scene fields: "btn_claim_all" (the harvest-all button), "spine_sf" (a skeleton playing
// "animation" once), "lands" (the nine plots, entry i of kind i + 1).
class FarmController : public eng::Component {
 public:
  // The controller of the loaded main scene, or nullptr.
  static FarmController* Instance();

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onDestroy() override;

  // Shows every unlocked plot from Player.land; the first plot not unlocked offers unlocking
  // and the later ones stay plain soil.
  void Init();
  void OnClickClaimAll();
  // The plot at list index `index` offers unlocking; 9 or more does nothing. When that plot is
  // already unlocked, the first plot that is not is offered instead.
  void SetNextStatus(int index);
  void ShowMantureAni();
  void FlySF();

  eng::Ref<eng::Node> btn_claim_all;
  eng::Ref<eng::SkeletonAnimation> spine_sf;
  std::vector<eng::Ref<LandAttr>> lands;

 private:
  eng::HookHandle published_;
};

}  // namespace farm
