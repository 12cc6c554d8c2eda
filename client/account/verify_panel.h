#pragma once
#include <functional>
#include <string>

#include "client/ui/base_panel.h"
#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/describe.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"
#include "engine/ui/pointer.h"

namespace eng {
class ComponentRegistry;
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm {

class SliderExt;

// The knob of the slider puzzle. It travels x −410 … 250 in its parent's space; the filled bar
// grows from the track's start behind it, and the piece follows the knob's travel.
//
// Scene fields: "slider" (the SliderExt), "img_btn", "img_bar" (nodes with an Image),
// "text_tips" (a node with a Text), "spr_normal", "spr_blue", "spr_green", "spr_red" (knob),
// "spr_bar_blue", "spr_bar_green", "spr_bar_red" (bar).
class SliderBtn : public eng::Component, public eng::PointerHandler {
 public:
  static constexpr float kMinX = -410;
  static constexpr float kMaxX = 250;
  static constexpr float kY = -0.6f;
  static constexpr float kBarHeight = 98.8f;

  SliderBtn();
  eng::Status load(eng::Fields& fields) override;
  void onUpdate(float dt) override;

  // Back to the start: not pressed, blue bar hidden, hint shown, piece at its start.
  void Init();
  void onPointerDown(const eng::PointerEvent& e) override;
  void onPointerUp(const eng::PointerEvent& e) override;
  void onPointerEnter(const eng::PointerEvent& e) override;
  void onPointerExit(const eng::PointerEvent& e) override;
  // Init() after `time` seconds of real time.
  void Delay2Normal(float time);
  // The colours of a decided release; a reset returns to normal 0.5 s later.
  void OnResult(bool success, bool reset);

  eng::Ref<SliderExt> slider;
  std::string spr_normal, spr_blue, spr_green, spr_red;
  std::string spr_bar_blue, spr_bar_green, spr_bar_red;
  eng::Ref<eng::Node> img_btn, img_bar, text_tips;

  bool isDown = false;
  bool isMoveing = false;
  eng::Vec2 clickOffset;
  eng::Vec2 startPos{kMinX, kY};
  eng::Vec2 endPos{kMaxX, -3};
  float startX = 0;

 private:
  void SetKnob(const std::string& sprite);
  void SetBar(const std::string& sprite);
  void MoveTo(float x);
  eng::Vec2 PointerInParent(eng::Vec2 canvas) const;
  eng::Timer normal_;
  bool dragging_ = false;  // this knob took the press that is still held
};

// The puzzle: the background picture with the hole, the piece cut from the same picture, and
// the knob that moves the piece. The hole comes from the login's seed (Player::VerifyNum); the
// piece starts at a random x left of every possible hole.
//
// Scene fields: "slider_bar", "slider_btn" (the SliderBtn), "slider_text", "verifyBg",
// "piece_target" (the hole, a child of verifyBg), "piece" (a sibling of verifyBg),
// "piece_img_bg" (the picture inside the piece, a child of piece).
class SliderExt : public eng::Component, public eng::Describable {
 public:
  static constexpr float kPieceMaxX = 350;
  using ResultAction = std::function<void(bool success, bool reset)>;
  using EndAction = std::function<void(eng::Vec2 end, eng::Vec2 target)>;

  eng::Status load(eng::Fields& fields) override;

  void Init();
  void InitPanel();
  // The knob moved `x` from where the press began: the piece follows, never past x = 350.
  void OnSliderMove(float x);
  // A release: remembers how to colour the result and reports the piece's end to the panel.
  void OnSliderEnd(ResultAction action);

  // {"targetPos": [x, y], "startPos": [x, y], "piecePos": [x, y]}: where a script drags to.
  void describe(eng::Json& out) const override;

  eng::Ref<eng::Node> slider_bar;
  eng::Ref<SliderBtn> slider_btn;
  eng::Ref<eng::Node> slider_text, verifyBg, piece_target, piece, piece_img_bg;
  eng::Vec2 targetPos, startPos;
  ResultAction result_action;
  EndAction end_action;

 private:
  float BackgroundY() const;
};

// The slider verification. It is opened at most once per process by the main controller (after
// 10 minutes of play, or by chance after a rewarded video), or by F2. Three releases and 30
// seconds; passing reports the hole to the server, failing logs the player out.
//
// Scene fields (besides BasePanel's): "sliderExt" (the SliderExt), "text_time" (a node with a
// Text showing the seconds left).
class VerifyPanel : public BasePanel, public eng::Describable {
 public:
  static constexpr double kTimeOut = 30;
  static constexpr float kTolerance = 10;

  eng::Status load(eng::Fields& fields) override;
  void OnShow(const PanelArgs& args) override;
  void BeforeHide() override;
  void onDisable() override;

  void OnSliderEnd(eng::Vec2 end, eng::Vec2 target);
  void VerifyFaild();

  // {"verifyLeftTimes", "secondsLeft", "decided"}.
  void describe(eng::Json& out) const override;

  eng::Ref<SliderExt> sliderExt;
  eng::Ref<eng::Node> text_time;
  int verifyLeftTimes = 0;

 private:
  // Ends the time-out and the countdown: a decided verification is not failed by the clock.
  void StopClock();
  void ShowSecondsLeft();
  eng::Timer timeout_;
  eng::Timer countdown_;
  eng::Timer hide_;
  int secondsLeft_ = 0;
  bool decided_ = false;
};

void registerVerifyComponents(eng::ComponentRegistry& registry);

}  // namespace farm
