/*
 * Runs the top bar of the game: a chips counter that rolls up to a new balance, a key count and
 * three buttons that open panels by name. Balance and key events reach the bar through handlers
 * bound in onCreate and unbound in onDestroy, and each handler reads the current value from Player
 * rather than from the event. UpdateBalance hands the new figure to IntNumAttr::SetTarget, which
 * only plans the roll; onUpdate then carries it out frame by frame. The component registration for
 * the rewards screens stands at the end.
 */
#include "client/rewards/top_menu_bar.h"

#include <string>

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/text/qstring.h"
#include "client/play/guide_controller.h"
#include "client/rewards/lucky_draw.h"
#include "client/rewards/lucky_spin.h"
#include "client/rewards/other_menu.h"
#include "client/rewards/sign_panel.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }
EventCenter& bus() { return EventCenter::Get(GameElement::Default); }
// The slot lives in the context, so Instance() checks that a context is installed before it
// touches it.
InstanceSlot<TopMenuBar>& instanceSlot() { return Context::current().singleton<InstanceSlot<TopMenuBar>>(); }

}  // namespace

// --- rolling number ---

void IntNumAttr::onCreate() {
  // The size is read once, before the first Show can shrink the label. Read later, a shrunk size
  // would pass for the full one.
  label = node()->getComponent<eng::Text>();
  if (label) fontSize_ = label->fontSize();
}

void IntNumAttr::Show() {
  if (!label) return;
  label->setText(QString::FormatValue(current, "N0"));
  UITool::FitOneLine(label, fontSize_);
}

// With current equal to target, Step returns at once, so this also ends a roll under way.
void IntNumAttr::Init(int64_t amount) {
  current = target = amount;
  maxCount = count = 0;
  Show();
}

// The roll starts from the figure on screen, not from the previous target, so a new gain in
// mid-roll carries on without a jump.
void IntNumAttr::SetTarget(int64_t num, int times) {
  int64_t diff = num - current;
  target = num;
  // An equal or lower figure is shown directly; current then equals target and no step follows.
  if (current >= num) {
    current = num;
    Show();
    return;
  }
  // A gain of 7 takes 7 steps of 1, and 50 is capped at 20 steps. From 200 on it is one step per
  // 20 chips: 240 gives 12 steps, while 500 would give 25 and is capped at 15.
  int64_t steps = diff >= 200 ? diff / 20 : diff;
  int64_t cap = diff >= 200 ? 15 : 20;
  if (steps > cap) steps = cap;
  maxCount = times > 0 ? times : int(steps);
  count = 0;
}

void IntNumAttr::onUpdate(float) { Step(app().clock().realTime()); }

void IntNumAttr::Step(double now) {
  if (current >= target) return;
  if (now - last_change_time > 0.05) {
    int left = maxCount - count;
    // Each step takes an equal share of what is left, so the rounding of the integer division
    // evens out. For 500 in 15 steps the first adds 500 / 15 = 33, the next 467 / 14 = 33, and the
    // last one divides by 1 and lands exactly on the target.
    current += left > 0 ? (target - current) / left : target - current;
    ++count;
    last_change_time = now;
    Show();
  }
  if (count >= maxCount) {
    current = target;
    Show();
  }
}

// --- the bar ---

TopMenuBar* TopMenuBar::Instance() { return Context::installed() ? instanceSlot().get() : nullptr; }

void TopMenuBar::onCreate() {
  published_ = instanceSlot().publish(this, watch());
  text_rp = TransformExt::FindT<IntNumAttr>(node(), "text_rp");
  text_key = TransformExt::FindText(node(), "text_key");
  rb_fly = TransformExt::FindT<ChipsFlyAttr>(node(), "img_rb");
  key_fly = TransformExt::FindT<KeyFlyAttr>(node(), "img_key");
  // Must follow the two lookups above, which supply the targets.
  flyTargets_ = FlyIn::SetTargets(rb_fly, key_fly, watch());
  btn_setting = node()->find("btn_setting");
  btn_redeem = node()->find("btn_redeem");
  btn_cj = node()->find("btn_cj");
  TransformExt::BindClick(node(), "btn_setting", [this] { OnClickSetting(); }, watch());
  TransformExt::BindClick(node(), "btn_redeem", [this] { OnClickRedeem(); }, watch());
  TransformExt::BindClick(node(), "btn_cj", [this] { OnClickDraw(); }, watch());
  bus().Add(EventID::UpdateKeys, ActionDo::Bind(this, &TopMenuBar::UpdateKeys));
  bus().Add(EventID::UpdateBalance, ActionDo::Bind(this, &TopMenuBar::UpdateBalance));
}

void TopMenuBar::onDestroy() {
  if (!Context::installed()) return;
  // Names the same object and method pairs that onCreate added; a handler added there needs its
  // removal here.
  bus().Remove(EventID::UpdateKeys, ActionDo::Bind(this, &TopMenuBar::UpdateKeys));
  bus().Remove(EventID::UpdateBalance, ActionDo::Bind(this, &TopMenuBar::UpdateBalance));
}

void TopMenuBar::Init() {
  UpdateKeys();
  // Init instead of SetTarget, so the counter does not roll up from 0 when the bar is set up.
  if (text_rp) text_rp->Init(Player::Get().Chips());
}

void TopMenuBar::UpdateKeys() {
  if (text_key) text_key->setText(std::to_string(Player::Get().OrderInfo().key));
}

void TopMenuBar::UpdateBalance() {
  int chips = Player::Get().Chips();
  // Exactly 3000 chips do not trigger the guide; 3001 do, as long as GetGuide(4) holds.
  if (chips > 3000 && Player::Get().GetGuide(4))
    if (GuideController* guide = GuideController::Instance()) guide->TryTriggerGuide(4);
  // With times 0, SetTarget picks the number of steps from the size of the gain.
  if (text_rp) text_rp->SetTarget(chips, 0);
}

void TopMenuBar::SetLast() {
  TopMenuBar* bar = Instance();
  if (!bar) return;
  bar->node()->setAsLastSibling();
  UITool::SetActive(std::vector<eng::Node*>{bar->btn_redeem, bar->btn_cj, bar->btn_setting}, false);
}

// The calls are not counted: one SetFirst undoes several SetLast.
void TopMenuBar::SetFirst() {
  TopMenuBar* bar = Instance();
  if (!bar) return;
  bar->node()->setAsFirstSibling();
  UITool::SetActive(std::vector<eng::Node*>{bar->btn_redeem, bar->btn_cj, bar->btn_setting}, true);
}

// Found by name: each button opens its panel as soon as the panel is part of the main scene.
void TopMenuBar::OnClickSetting() { UICenter::ShowPanel("SettingPanel", {}); }
void TopMenuBar::OnClickRedeem() { UICenter::ShowPanel("RedeemPanel", {}); }
void TopMenuBar::OnClickDraw() { UICenter::ShowPanel("LuckyDraw", {}); }

void registerRewardsComponents(eng::ComponentRegistry& registry) {
  registry.add<TopMenuBar>("TopMenuBar");
  registry.add<IntNumAttr>("IntNumAttr");
  registry.add<OtherMenu>("OtherMenu");
  registry.add<LuckySpin>("LuckySpin");
  registry.add<LuckyDraw>("LuckyDraw");
  registry.add<SignItemAttr>("SignItemAttr");
  registry.add<SignPanel>("SignPanel");
  registry.add<PiggyPanel>("PiggyPanel");
}

}  // namespace farm
