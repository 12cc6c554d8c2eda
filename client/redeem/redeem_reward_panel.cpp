/*
 * Shows progress towards the next tier beside a countdown that closes the panel when it runs out.
 * Init restarts the whole state for each opening and Timer then ticks once a second. The bonus
 * path runs from OnClickAd through the video's callback to OnVideoClose, which hides the panel and
 * asks RedeemService for the chips.
 */
#include "client/redeem/redeem_reward_panel.h"

#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/text/qstring.h"
#include "client/play/red_bag_panel.h"
#include "client/redeem/redeem_service.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

namespace {
eng::Scheduler& scheduler() { return Context::current().app().scheduler(); }
}  // namespace

void RedeemRewardPanel::onCreate() {
  text_next = TransformExt::FindText(node(), "Bg/text_next");
  text_bar = TransformExt::FindText(node(), "Bg/text_bar");
  text_time = TransformExt::FindText(node(), "Bg/text_time");
  img_bar = TransformExt::FindImage(node(), "Bg/bar");
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_get", [this] { OnClickAd(); }, watch());
}

// Ends the countdown with the panel, so no later tick calls Hide on a disabled one.
void RedeemRewardPanel::onDisable() { scheduler().cancel(timer_); }

// 1799 gives 29:59; a negative value is shown as 00:00.
std::string RedeemRewardPanel::TimeText(int secondsLeft) {
  int s = secondsLeft < 0 ? 0 : secondsLeft;
  return "剩余领取时间 <color=#FFB300>" + QString::Format("{0:D2}:{1:D2}", s / 60, s % 60) + "</color>";
}

void RedeemRewardPanel::DrawTime() {
  if (text_time) text_time->setText(TimeText(timeLeft));
}

void RedeemRewardPanel::Init(float amount, int current, int target) {
  timeLeft = kWindowSeconds;
  rewarded_ = false;
  DrawTime();
  // A second Init without a disable in between would otherwise leave two timers, each taking a
  // second off `timeLeft`.
  scheduler().cancel(timer_);
  timer_ = scheduler().every(eng::realSeconds(1), [this] { Timer(); }, this, eng::FirstFire::AtOnce);
  if (text_next) text_next->setText(QString::Format("<color=#FF5400>{0}元</color>提现进度", amount));
  // A price of 0 would divide by zero: such a tier is as good as reached.
  if (img_bar) img_bar->setFillAmount(target > 0 ? float(current) / float(target) : 1.0f);
  if (text_bar) text_bar->setText(QString::Format("{0}/{1}", current, target));
  if (Player::Get().RedeemInfo().day_count > 1) AdCenter::TryShowInter(false);
}

void RedeemRewardPanel::Timer() {
  timeLeft -= 1;
  DrawTime();
  if (timeLeft <= 0) {
    scheduler().cancel(timer_);
    Hide();
  }
}

void RedeemRewardPanel::OnClickClose() {
  Hide();
  AdCenter::TryShowInter(false);
}

// `rewarded_` is checked here and again in OnVideoClose, because two taps could both pass before
// the first video reports back.
void RedeemRewardPanel::OnClickAd() {
  if (rewarded_) return;
  eng::LifeWatch w = watch();
  AdCenter::PlayRewardVideo(AdType::RedeemRp, [this, w] {
    if (w.alive()) OnVideoClose();
  }, "");
}

void RedeemRewardPanel::OnVideoClose() {
  if (rewarded_) return;
  rewarded_ = true;
  Hide();
  // The callback captures nothing of the panel, which is already hidden and need not outlive the
  // request.
  RedeemService::RedeemReward([](int chips) { RedBagRewardPanel::ShowChips(chips, nullptr); });
}

}  // namespace farm
