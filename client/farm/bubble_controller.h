#pragma once
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace farm {

// The floating red-envelope bubble: `delayTime` seconds after the last one ended, a bubble shows
// on the side opposite the last (right first), while the server still has bubbles for today.
// Tapping it opens the bubble offer; the video or the free claim credits it, and only an answer
// or a dismissed offer starts the wait for the next one (a refused claim stops the bubbles until
// the next Init).
//
// Scene fields: "left", "right" (the two bubble buttons), "delayTime" (seconds, 6).
class BubbleController : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  void Init();
  // Replaces a wait already running, so at most one bubble is ever pending.
  void StartOneTimer();
  void OnClickRedBag(eng::Node* bubble);
  void OnVideoClose();
  void OnClose();
  void OnClaimNoAD();

  eng::Ref<eng::Node> left;
  eng::Ref<eng::Node> right;
  int delayTime = 6;
  bool inLeft = true;

 private:
  eng::Timer timer_;
};

// The bob of a bubble: from its local y at the first activation, up `bubbleDt` in `onceTime`
// seconds and back, without end, on real time. It plays while the node is active and pauses
// where it stands when the node is hidden.
class BubbleAni : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onEnable() override { StartBubble(); }
  void onDisable() override;

  void StartBubble();

  int bubbleDt = 30;
  float onceTime = 1;
  eng::Tween sequence;
};

}  // namespace farm
