#pragma once
#include <string>

#include "client/ui/base_panel.h"
#include "engine/time/scheduler.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

namespace farm {

// After a withdrawal: how far the chips are from the next tier, and for 30 minutes a bonus red
// envelope for one rewarded video. The window is not kept across closing.
//
// Nodes: "Bg/text_next", "Bg/text_bar", "Bg/text_time", "Bg/bar" (a fill image),
// "Bg/btn_close", "Bg/btn_get".
class RedeemRewardPanel : public BasePanel {
 public:
  static constexpr int kWindowSeconds = 1800;

  void onCreate() override;
  void onDisable() override;

  // `amount`: the next tier's cash; `current`: the player's chips; `target`: its price.
  void Init(float amount, int current, int target);
  void Timer();
  void OnClickClose();
  void OnClickAd();
  void OnVideoClose();
  // "剩余领取时间 <color=#FFB300>29:59</color>".
  static std::string TimeText(int secondsLeft);

  eng::Text* text_next = nullptr;
  eng::Text* text_bar = nullptr;
  eng::Text* text_time = nullptr;
  eng::Image* img_bar = nullptr;
  int timeLeft = 0;

 private:
  // One bonus per opening: a tap while the panel closes after the video asks for no second one.
  bool rewarded_ = false;
  void DrawTime();
  eng::Timer timer_;
};

}  // namespace farm
