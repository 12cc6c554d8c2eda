#include "client/rewards/top_menu_bar.h"

#include <string>

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/scene/game_factory.h"
#include "client/core/text/qstring.h"
#include "client/rewards/lucky_draw.h"
#include "client/rewards/lucky_spin.h"
#include "client/rewards/order_attr.h"
#include "client/rewards/other_menu.h"
#include "client/rewards/sign_panel.h"
#include "client/rewards/spin_reward_panel.h"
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
TopMenuBar*& instanceSlot() { return Context::current().singleton<InstanceSlot<TopMenuBar>>().ptr; }
GameFactory* factory() {
  return Context::installed() ? Context::current().singleton<InstanceSlot<GameFactory>>().ptr : nullptr;
}

}  // namespace

// --- rolling number ---

void IntNumAttr::onCreate() {
  label = node()->getComponent<eng::Text>();
  if (label) fontSize_ = label->fontSize();
}

void IntNumAttr::Show() {
  if (!label) return;
  label->setText(QString::FormatValue(current, "N0"));
  UITool::FitOneLine(label, fontSize_);
}

void IntNumAttr::Init(int64_t amount) {
  current = target = amount;
  maxCount = count = 0;
  Show();
}

void IntNumAttr::SetTarget(int64_t num, int times) {
  int64_t diff = num - current;
  target = num;
  if (current >= num) {
    current = num;
    Show();
    return;
  }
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

// --- fly-ins ---

eng::Status ChipsFlyAttr::load(eng::Fields& fields) {
  if (fields.has("item_pos")) fields.ref("item_pos", item_pos);
  return {};
}

void ChipsFlyAttr::ShowFlyAnimation(std::function<void()> finish, eng::Node* start, int min, int max) {
  eng::Random& random = app().random();
  int n = random.nextInt(min, max + 1);
  GameFactory* pool = factory();
  eng::Node* target = item_pos.get();
  if (!target) target = node();
  eng::Vec3 from = start ? start->worldPosition() : node()->worldPosition();
  from.z = 0;
  eng::Vec3 to = target->worldPosition();

  // The first envelope carries the balance; when it cannot fly, the balance still arrives.
  auto land = [finish] {
    if (finish) finish();
    Player::Get().ApplyBalanceCache();
  };
  for (int i = 0; i < n; ++i) {
    eng::Node* rb = pool ? pool->Get(PoolId::ImgRb, true) : nullptr;
    if (!rb) {
      if (i == 0) land();
      continue;
    }
    rb->setParent(node());
    rb->setLocalScale(0);
    rb->setWorldPosition(from);
    eng::Vec3 p = rb->localPosition();
    p.x += float(random.nextInt(-120, 120));
    p.y += float(random.nextInt(-120, 120));
    rb->setLocalPosition(p);
    ++inFlight_;

    eng::Tweens& tw = app().tweens();
    double moveTime = random.nextFloat(0.4f, 0.7f);
    eng::Tween seq = tw.sequence(eng::Owner(this));
    seq.appendInterval(0.2)
        .append(tw.scale(rb, 1, 0.5))
        .appendInterval(0.3)
        .append(tw.moveWorld(rb, {to.x, to.y}, moveTime).ease(eng::Ease::InOutSine))
        .appendCallback([this, i, land, rbRef = eng::Ref<eng::Node>(rb), target = eng::Ref<eng::Node>(target)] {
          if (i == 0) land();
          if (eng::Node* icon = target.get()) {
            eng::Tweens& t = app().tweens();
            eng::Tween pulse = t.sequence(eng::Owner(icon));
            pulse.append(t.scale(icon, 1.1f, 0.05)).append(t.scale(icon, 1, 0.05));
            pulse.unscaled();
          }
          --inFlight_;
          if (GameFactory* f = factory()) f->Reclaim(PoolId::ImgRb, rbRef.get());
        });
    seq.unscaled();
  }
}

void KeyFlyAttr::FlyOneKey(eng::Node* start) {
  GameFactory* pool = factory();
  eng::Node* key = pool ? pool->Get(PoolId::ImgKey, true) : nullptr;
  if (!key) {
    bus().Dispatch(EventID::UpdateKeys);
    return;
  }
  key->setParent(node());
  key->setWorldPosition(start ? start->worldPosition() : node()->worldPosition());
  key->setLocalScale(1);
  eng::Vec3 to = node()->worldPosition();
  eng::Tweens& tw = app().tweens();
  tw.moveWorld(key, {to.x, to.y}, 1.4)
      .ease(eng::Ease::InOutSine)
      .bindTo(eng::Owner(this))
      .onComplete([keyRef = eng::Ref<eng::Node>(key)] {
        bus().Dispatch(EventID::UpdateKeys);
        // Back to the pool rather than left lying on the counter.
        if (GameFactory* f = factory()) f->Reclaim(PoolId::ImgKey, keyRef.get());
      });
}

// --- the bar ---

TopMenuBar* TopMenuBar::Instance() { return Context::installed() ? instanceSlot() : nullptr; }

void TopMenuBar::onCreate() {
  instanceSlot() = this;
  text_rp = TransformExt::FindT<IntNumAttr>(node(), "text_rp");
  text_key = TransformExt::FindText(node(), "text_key");
  rb_fly = TransformExt::FindT<ChipsFlyAttr>(node(), "img_rb");
  key_fly = TransformExt::FindT<KeyFlyAttr>(node(), "img_key");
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
  bus().Remove(EventID::UpdateKeys, ActionDo::Bind(this, &TopMenuBar::UpdateKeys));
  bus().Remove(EventID::UpdateBalance, ActionDo::Bind(this, &TopMenuBar::UpdateBalance));
  if (instanceSlot() == this) instanceSlot() = nullptr;
}

void TopMenuBar::Init() {
  UpdateKeys();
  if (text_rp) text_rp->Init(Player::Get().Chips());
}

void TopMenuBar::UpdateKeys() {
  if (text_key) text_key->setText(std::to_string(Player::Get().order.key));
}

void TopMenuBar::UpdateBalance() {
  int chips = Player::Get().Chips();
  if (chips > 3000 && Player::Get().GetGuide(4))
    if (auto& trigger = Context::current().singleton<TopBarHooks>().TryTriggerGuide) trigger(4);
  if (text_rp) text_rp->SetTarget(chips, 0);
}

void TopMenuBar::SetLast() {
  TopMenuBar* bar = Instance();
  if (!bar) return;
  bar->node()->setAsLastSibling();
  UITool::SetActive(std::vector<eng::Node*>{bar->btn_redeem, bar->btn_cj, bar->btn_setting}, false);
}

void TopMenuBar::SetFirst() {
  TopMenuBar* bar = Instance();
  if (!bar) return;
  bar->node()->setAsFirstSibling();
  UITool::SetActive(std::vector<eng::Node*>{bar->btn_redeem, bar->btn_cj, bar->btn_setting}, true);
}

void TopMenuBar::ShowChipsAni(std::function<void()> finish, eng::Node* start, int min, int max) {
  TopMenuBar* bar = Instance();
  if (!bar || !bar->rb_fly) return;
  bar->rb_fly->ShowFlyAnimation(std::move(finish), start, min, max);
}

void TopMenuBar::ShowKeyAni(eng::Node* start) {
  TopMenuBar* bar = Instance();
  if (!bar || !bar->key_fly) return;
  bar->key_fly->FlyOneKey(start);
}

// Found by name: each button opens its panel as soon as the panel is part of the main scene.
void TopMenuBar::OnClickSetting() { UICenter::ShowPanel("SettingPanel", {}); }
void TopMenuBar::OnClickRedeem() { UICenter::ShowPanel("RedeemPanel", {}); }
void TopMenuBar::OnClickDraw() { UICenter::ShowPanel("LuckyDraw", {}); }

void registerRewardsComponents(eng::ComponentRegistry& registry) {
  registry.add<TopMenuBar>("TopMenuBar");
  registry.add<IntNumAttr>("IntNumAttr");
  registry.add<ChipsFlyAttr>("ChipsFlyAttr");
  registry.add<KeyFlyAttr>("KeyFlyAttr");
  registry.add<OtherMenu>("OtherMenu");
  registry.add<SpinRewardPanel>("SpinRewardPanel");
  registry.add<HelpPanel>("HelpPanel");
  registry.add<LuckySpin>("LuckySpin");
  registry.add<LuckyDraw>("LuckyDraw");
  registry.add<SignItemAttr>("SignItemAttr");
  registry.add<SignPanel>("SignPanel");
  registry.add<PiggyPanel>("PiggyPanel");
  registry.add<OrderAttr>("OrderAttr");
}

}  // namespace farm
