#pragma once
#include <cstdint>
#include <functional>

#include "client/play/fly_in.h"
#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/registry.h"

namespace eng {
class Node;
class Text;
class Clock;
}  // namespace eng

namespace farm {

// A text label that rolls up to a new number ("N0": 12,345) and drops to a lower one at once.
// A roll takes at most 20 steps (15 for gains of 200 or more), one per frame and at least 0.05
// real seconds apart.
class IntNumAttr : public eng::Component {
 public:
  void onCreate() override;
  void onUpdate(float dt) override;

  // Shows `amount` without rolling.
  void Init(int64_t amount);
  // times > 0 fixes the number of steps.
  void SetTarget(int64_t num, int times);
  // One frame of the roll at real time `now` (onUpdate passes the clock's).
  void Step(double now);

  eng::Text* label = nullptr;
  int64_t current = 0;
  int64_t target = 0;
  double last_change_time = 0;
  int maxCount = 0;
  int count = 0;

 private:
  void Show();
  float fontSize_ = 0;  // the label's own size; a long figure is drawn smaller to stay on one line
};

// The top bar: the rolling chips counter, the key count, the buttons to redemption, the lucky
// draw and the settings, and the target of the reward fly-ins. The static entry points do
// nothing while no top bar exists.
//
// Nodes: "btn_setting", "btn_redeem", "btn_cj", "text_rp" (with IntNumAttr), "text_key",
// "img_rb" (with ChipsFlyAttr), "img_key" (with KeyFlyAttr): the bar registers these two as the
// targets of every fly-in (FlyIn).
class TopMenuBar : public eng::Component {
 public:
  static TopMenuBar* Instance();

  void onCreate() override;
  void onDestroy() override;

  // Keys, and the counter jumps to the player's chips.
  void Init();
  void UpdateKeys();
  void UpdateBalance();
  // A full-screen activity panel opens over the farm: the bar is drawn above it without its
  // three buttons. SetFirst puts it back beneath.
  static void SetLast();
  static void SetFirst();

  void OnClickSetting();
  void OnClickRedeem();
  void OnClickDraw();

  IntNumAttr* text_rp = nullptr;
  eng::Text* text_key = nullptr;
  ChipsFlyAttr* rb_fly = nullptr;
  KeyFlyAttr* key_fly = nullptr;
  eng::Node* btn_setting = nullptr;
  eng::Node* btn_redeem = nullptr;
  eng::Node* btn_cj = nullptr;

 private:
  eng::HookHandle published_;
  eng::HookHandle flyTargets_;
};

void registerRewardsComponents(eng::ComponentRegistry& registry);

}  // namespace farm
