/*
 * Shows one of two bubbles after a real-time wait, turns a tap into a red-envelope offer and sends
 * the claim that matches the player's choice. The path is a loop: StartOneTimer shows a bubble,
 * OnClickRedBag hides it and opens the offer, and a dismissal or a claim's answer calls
 * StartOneTimer again. `remain` in the player's BubbleInfo decides whether a wait starts in Init
 * and whether it ends in a bubble. BubbleAni works apart from this and only moves its own node.
 */
#include "client/farm/bubble_controller.h"

#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/farm/farm_service.h"
#include "client/play/red_bag_panel.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace farm {

namespace {

eng::App& app() { return Context::current().app(); }

void showResult(int chips) {
  if (auto* result = UICenter::Show<RedBagRewardPanel>()) result->Init(false, chips, nullptr, 0, VegType::FanQie);
}

}  // namespace

eng::Status BubbleController::load(eng::Fields& f) {
  f.ref("left", left);
  f.ref("right", right);
  f.get("delayTime", delayTime);
  return {};
}

void BubbleController::onCreate() {
  for (eng::Node* bubble : {left.get(), right.get()}) {
    if (!bubble) continue;
    UITool::BindClick(
        bubble, [this, ref = eng::Ref<eng::Node>(bubble)] { OnClickRedBag(ref.get()); }, watch());
  }
}

// Cancels first, so that a wait from earlier cannot show a bubble after both were hidden. `inLeft`
// is kept, so the sides go on alternating across calls.
void BubbleController::Init() {
  timer_.cancel();
  UITool::SetActive(left.get(), false);
  UITool::SetActive(right.get(), false);
  if (Player::Get().BubbleInfo().remain != 0) StartOneTimer();
}

void BubbleController::StartOneTimer() {
  timer_.cancel();
  timer_ = app().scheduler().after(
      eng::realSeconds(delayTime),
      [this] {
        // Tested again because the count may have changed during the wait; at 0 nothing restarts
        // the timer and the loop ends.
        if (Player::Get().BubbleInfo().remain == 0) return;
        // With `inLeft` true the right bubble shows and the flag turns false, so the next one
        // shows on the left.
        UITool::SetActive(inLeft ? right.get() : left.get(), true);
        inLeft = !inLeft;
      },
      this);
}

void BubbleController::OnClickRedBag(eng::Node* bubble) {
  // A bubble already taken (a second tap in the same frame) opens nothing more.
  if (!bubble || !bubble->activeSelf()) return;
  UITool::SetActive(bubble, false);
  RedBagPanel* offer = UICenter::Show<RedBagPanel>();
  if (!offer) return;
  offer->Init(
      RedBagType::Bubble, false,
      [this, w = watch()] {
        if (w.alive()) OnVideoClose();
      },
      [this, w = watch()] {
        if (w.alive()) OnClose();
      },
      [this, w = watch()] {
        if (w.alive()) OnClaimNoAD();
      });
}

void BubbleController::OnVideoClose() {
  FarmService::BubbleClaim([this, w = watch()](int chips) {
    if (!w.alive()) return;
    StartOneTimer();
    showResult(chips);
  });
}

void BubbleController::OnClaimNoAD() {
  FarmService::BubbleClaimNoAD([this, w = watch()](int chips) {
    if (!w.alive()) return;
    showResult(chips);
    StartOneTimer();
    AdCenter::TryShowInter(false);
  });
}

void BubbleController::OnClose() { StartOneTimer(); }

// --- the bob ---

eng::Status BubbleAni::load(eng::Fields& f) {
  f.get("bubbleDt", bubbleDt);
  f.get("onceTime", onceTime);
  return {};
}

// The sequence is built once and only resumed later. Rebuilding it on each activation would take
// y0 from wherever the pause left the node: with a base of 100 and a rise of 30, a bubble paused
// at 115 would then move between 115 and 145.
void BubbleAni::StartBubble() {
  if (!sequence.valid()) {
    float y0 = node()->localPosition().y;
    eng::Tweens& tw = app().tweens();
    sequence = tw.sequence(eng::Owner(this));
    sequence.append(tw.moveY(node(), y0 + float(bubbleDt), onceTime).ease(eng::Ease::InOutSine))
        .append(tw.moveY(node(), y0, onceTime).ease(eng::Ease::InOutSine))
        .loops(-1)
        .unscaled();
  }
  sequence.play();
}

void BubbleAni::onDisable() { sequence.pause(); }

}  // namespace farm
