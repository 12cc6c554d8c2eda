#pragma once
#include <string>

#include "client/account/player.h"
#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/describe.h"
#include "engine/scene/ref.h"
#include "engine/tween/tween.h"
#include "engine/ui/pointer.h"

namespace eng {
class Image;
class SkeletonAnimation;
}  // namespace eng

namespace farm {

class EliminateController;
class VegScript;

// One cell of the link board: a pooled node (pool id VegItem) that shows a vegetable, reports
// the pointer to the board and plays its own shake, fall and clearing animations. Scene fields:
//   "vegRes": the VegScript asset (icon and highlight per kind); "img_icon", "img_active": the two
//   images; "spine_eff": the clearing effect's node, holding a SkeletonAnimation with the colour
//   animations and an Image for its burst.
// A cell reacts to the pointer only while it sits in the board's grid: a cell being cleared
// has left it.
class EliminateAttr : public eng::Component, public eng::PointerHandler, public eng::Describable {
 public:
  EliminateAttr();
  eng::Status load(eng::Fields& fields) override;
  void onDestroy() override;

  void Init(VegType type, int x, int y, bool ani);
  void SetXy(int x, int y);
  void Rename();
  void Set2Normal();
  void Set2Shadow();
  void Set2Seleted();
  void Shake();
  // Shrinks the icon, plays the clearing effect, then hides the node and returns it to the pool.
  void OnEliminate();
  void Move2TargetPostion(eng::Vec3 position);

  void onPointerDown(const eng::PointerEvent&) override;
  void onPointerEnter(const eng::PointerEvent&) override;
  void onPointerUp(const eng::PointerEvent&) override;
  void onPointerExit(const eng::PointerEvent&) override {}

  // {"veg": "QieZi", "type": 2, "x", "y", "selected", "shadow"}, for scripts that look for a chain.
  void describe(eng::Json& out) const override;

  VegType type = VegType::YuMi;
  int x = 0;
  int y = 0;
  EliminateController* controller = nullptr;  // the board that dealt this cell
  bool canSelect = true;
  bool isSeleced = false;
  int inListIndex = 0;  // 1-based place in the chain, 0 when not in it
  bool isShakeing = false;
  eng::Tween shake_sequqnce;

  eng::Ref<eng::Image> img_icon;
  eng::Ref<eng::Image> img_active;
  eng::Ref<eng::Node> spine_eff;
  std::string vegRes;

 private:
  void OnSelect();
  void EffectDone();
  bool InGrid() const;
  const VegScript* Veg() const;
  std::string AnimationName() const;

  eng::Tween move_;
  eng::Tween shrink_;
  eng::Tween burst_;
  bool eliminating_ = false;
};

}  // namespace farm
