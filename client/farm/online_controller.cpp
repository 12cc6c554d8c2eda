/*
 * Runs a button's one-second countdown and turns a finished one into a claim at the farm service.
 * Init is the hub: it resets the state and starts the timer, and the closing popup, a popup that
 * fails to open and a refused claim all lead back to it. Each tick either redraws the caption or
 * calls Show, which ends the timer, and OnClick tells the two states apart by leftTime. Neither
 * load nor onCreate starts the count, so nothing runs until Init is called.
 */
#include "client/farm/online_controller.h"

#include <string>

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/utils/utils.h"
#include "client/farm/farm_service.h"
#include "client/play/spin_reward_panel.h"
#include "client/ui/message_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/anim/skeleton.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"

namespace farm {

namespace {
eng::App& app() { return Context::current().app(); }
}  // namespace

eng::Status OnlineController::load(eng::Fields& f) {
  f.ref("spine", spine);
  f.ref("btn_online", btn_online);
  f.ref("text_time", text_time);
  f.get("needTime", needTime);
  leftTime = needTime;
  return {};
}

void OnlineController::onCreate() {
  if (eng::Node* button = btn_online.get()) UITool::BindClick(button, [this] { OnClick(); }, watch());
}

eng::Node* OnlineController::Badge() const {
  eng::Text* t = text_time.get();
  return t ? t->node()->parent() : nullptr;
}

void OnlineController::Init() {
  info = Player::Get().OnlineInfo();
  leftTime = needTime;
  claiming_ = false;
  PlayTrack("1");
  StopCountdown();
  // With no claims left the timer stays off and leftTime stays at needTime.
  if (info.remain <= 0) {
    UITool::SetActive(Badge(), false);
    return;
  }
  UITool::SetActive(Badge(), true);
  OnlineRB();
  // With needTime 30 the caption starts at 30; the 29th tick shows 1 and the 30th calls Show.
  countdown_ = app().scheduler().every(
      eng::realSeconds(1),
      [this] {
        --leftTime;
        if (leftTime > 0)
          OnlineRB();
        else
          Show();
      },
      this);
}

void OnlineController::OnlineRB() {
  if (eng::Text* t = text_time.get()) t->setText(Utils::GetDateStrByTimeDt(leftTime, false));
}

void OnlineController::Show() {
  PlayTrack("2");
  UITool::SetActive(Badge(), false);
  // This runs inside the timer's own tick; without it leftTime would go on below zero.
  StopCountdown();
}

void OnlineController::StopCountdown() { countdown_.cancel(); }

void OnlineController::OnClick() {
  if (Player::Get().OnlineInfo().remain <= 0) {
    Toast::Message("今日领取次数已达上限", 1.2f);
    return;
  }
  if (leftTime > 0) {
    Message::Show("请耐心等待倒计时结束，即可领取红包", 0);
    return;
  }
  if (claiming_) return;
  claiming_ = true;
  // Kept before the request, because the success callback overwrites info with the refreshed
  // state.
  int announced = info.next_chips;
  FarmService::OnlineClaim(
      [this, w = watch(), announced] {
        if (!w.alive()) return;
        info = Player::Get().OnlineInfo();
        ZBSound2D::PlayEffectOneShot(AudioID::eff_gou, 1.0f);
        auto* popup = UICenter::Show<SpinRewardPanel>();
        // Without a popup there is no closing callback, so the count restarts here; otherwise
        // claiming_ would stay true and block later taps.
        if (!popup) {
          Init();
          return;
        }
        popup->Init(float(announced), [this, w] {
          if (w.alive()) Init();
        }, false);
        popup->TryShowInter();
      },
      [this, w = watch()] {
        // The toast "Error!" is the service's; the count starts again so the player may retry.
        if (w.alive()) Init();
      });
}

void OnlineController::PlayTrack(const char* track) {
  eng::SkeletonAnimation* s = spine.get();
  if (!s) return;
  s->setAnimation(track, true);
  eng::Node* n = s->node();
  std::string name = track;
  for (size_t i = 0; i < n->childCount(); ++i) {
    eng::Node* c = n->child(i);
    if (c->name() == "1" || c->name() == "2") c->setActive(c->name() == name);
  }
  // The tracks' motion: a slow sway while counting, a lively pulse once ready.
  motion_.kill();
  // A killed tween can stop halfway, and rotateZBy is relative, so leftover tilt would carry into
  // the new motion.
  n->setLocalScale(1);
  TransformExt::SetEulerAnglesZ(n, 0);
  eng::Tweens& tw = app().tweens();
  motion_ = tw.sequence(eng::Owner(this));
  // The sway turns 6 - 12 + 6 = 0 degrees, so each 3.2-second loop ends where it began and does
  // not drift.
  if (name == "1")
    motion_.append(tw.rotateZBy(n, 6, 0.8).ease(eng::Ease::InOutSine))
        .append(tw.rotateZBy(n, -12, 1.6).ease(eng::Ease::InOutSine))
        .append(tw.rotateZBy(n, 6, 0.8).ease(eng::Ease::InOutSine));
  else
    motion_.append(tw.scale(n, 1.12f, 0.4).ease(eng::Ease::OutQuad)).append(tw.scale(n, 1, 0.4).ease(eng::Ease::InQuad));
  motion_.loops(-1).unscaled();
}

}  // namespace farm
