#pragma once
#include <array>
#include <vector>

#include "engine/base/hook_slot.h"
#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/tween/tween.h"

namespace farm {

// The first-time guide: a pointer per step (harvest, open a red envelope with a video, deliver
// an order, redeem cash, drag in the link game) shows while the step is open and goes when the
// player does it. The game server keeps which steps are done.
//
// Scene fields: "guide_trans" (the pointers of steps 1 to 4). Step 5 uses the link game's
// own pointer, handed to TryTriggerGuide5.
class GuideController : public eng::Component {
 public:
  static GuideController* Instance();

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  // One hand at a time on the farm: of the farm's steps waiting (harvest, order, cash, link),
  // the first in that order shows and the others wait their turn; none shows while a panel
  // covers the farm. The offer's hand (step 2) lives in its panel and is not held back.
  void onUpdate(float dt) override;

  // Shows the pointer of an open step.
  void TryTriggerGuide(int index);
  // Hides the pointer of an open step and reports the step; a step whose pointer was never
  // triggered reports nothing. The step stays open until the server's answer arrives.
  void CompleteGuide(int index);
  // Shows `node` and moves it from `start` to `end` and back, without end, while step 5 is open.
  void TryTriggerGuide5(eng::Node* node, eng::Vec2 start, eng::Vec2 end);
  void CompleteGuide5(eng::Node* node);

  std::vector<eng::Ref<eng::Node>> guide_trans;

 private:
  eng::Node* Pointer(int index) const;
  eng::Tween guide5_;
  eng::Ref<eng::Node> guide5Node_;
  std::array<bool, 6> waiting_{};  // by step: triggered and not completed
  eng::HookHandle published_;
};

// A marker on guide nodes.
class GuideAttr : public eng::Component {};

// While active, the node's scale pulses between "max" and "min" every "dtTime" seconds; when
// deactivated it stops at "endScale".
class AutoScaleAttr : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onEnable() override;
  void onDisable() override;

  float min = 0;
  float max = 1;
  float dtTime = 0.4f;
  float endScale = 1;

 private:
  eng::Tween pulse_;
};

// When a press begins it moves itself to the pointer and "target" along, keeping the offset
// between them that they had at the start.
class MouseFollow : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onStart() override;
  void onUpdate(float dt) override;

  eng::Ref<eng::Node> target;

 private:
  eng::Vec3 offset_;
};

// While the pointer is held, turns its node with the pointer's motion ("sensitivity" degrees
// per unit): horizontal motion about the vertical axis, vertical motion about the horizontal
// one, as seen from the camera looking into the screen.
class RoateByHandAttr : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onUpdate(float dt) override;

  float sensitivity = 5;
};

}  // namespace farm
