#pragma once
#include "client/account/beans.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace eng {
class SkeletonAnimation;
class Text;
}  // namespace eng

namespace farm {

// The online reward button: it counts `needTime` seconds down ("00:30" … "00:01") on real time,
// then turns ready; a tap then claims the day's next online reward without a video. The prize
// popup opens when the server has credited the claim, with the amount it announced before; a
// refused claim shows only the error and starts the count again.
//
// Scene fields: "spine" (the button's skeleton, looping "1" while counting and "2" when ready;
// a child of its node named like a track shows that track's picture), "btn_online", "text_time"
// (its parent is the countdown badge), "needTime" (30).
class OnlineController : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  void Init();
  void OnClick();
  // Ready: the count has reached zero.
  void Show();
  // One step of the countdown: the caption, then the next second.
  void OnlineRB();

  eng::Ref<eng::SkeletonAnimation> spine;
  eng::Ref<eng::Node> btn_online;
  eng::Ref<eng::Text> text_time;
  OnlineBean info;
  int needTime = 30;
  int leftTime = 30;

 private:
  void PlayTrack(const char* track);
  void StopCountdown();
  eng::Node* Badge() const;
  eng::Timer countdown_;
  eng::Tween motion_;
  // From the tap that sends a claim until the count starts again: one claim per countdown.
  bool claiming_ = false;
};

}  // namespace farm
