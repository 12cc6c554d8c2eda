/*
 * Drives the reward popup and the rules panel. Init arms the popup with a prize and a callback;
 * either button then collects it once, which starts the fly-in, plays the sound, runs the callback
 * and hides the panel, in that order. The rules panel just switches between two pages.
 */
#include "client/play/spin_reward_panel.h"

#include "client/ads/ad_center.h"
#include "client/core/text/qstring.h"
#include "client/play/fly_in.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
eng::Status SpinRewardPanel::load(eng::Fields& fields) {
  if (auto s = NativeBase::load(fields); !s) return s;
  fields.get("spr_rb", spr_rb);
  fields.get("spr_wx", spr_wx);
  return {};
}

void SpinRewardPanel::onCreate() {
  img_icon = TransformExt::FindImage(node(), "Bg/img_icon");
  text_reward = TransformExt::FindText(node(), "Bg/text_reward");
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_get", [this] { OnClickClose(); }, watch());
}

void SpinRewardPanel::Init(float amount, Action callback, bool isWx) {
  open_ = true;
  closeCallback = std::move(callback);
  if (img_icon) {
    img_icon->setSprite(isWx ? spr_wx : spr_rb);
    // Fits the node to the picture just set, so it has to come after setSprite.
    img_icon->setNativeSize();
  }
  // Cash keeps two decimals, so 1.5 reads 1.50; envelopes are cut to a whole number, so 88.9 reads
  // 88.
  if (text_reward)
    text_reward->setText(isWx ? QString::Format("现金x{0:F2}元", amount) : QString::Format("红包劵x{0}", int64_t(amount)));
}

void SpinRewardPanel::OnClickClose() {
  // Both buttons stay live while a hide animation runs; one collect per prize.
  if (!open_) return;
  open_ = false;
  // Without an icon the envelopes start from the panel's own node.
  FlyIn::Chips(nullptr, img_icon ? img_icon->node() : node(), 4, 8);
  ZBSound2D::PlayEffectOneShot(AudioID::eff_lingjiang, 1.0f);
  Action callback = closeCallback;
  if (callback) callback();
  Hide();
}

void SpinRewardPanel::TryShowInter() { AdCenter::TryShowInter(false); }

void HelpPanel::onCreate() {
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { Hide(); }, watch());
}

void HelpPanel::Init(HelpType type) {
  UITool::SetActive(node()->find("Bg/spin"), type == HelpType::Spin);
  UITool::SetActive(node()->find("Bg/redeem"), type == HelpType::Redeem);
}

}  // namespace farm
