/*
 * Runs an eight-cell prize wheel whose result is known before the light moves. InitSpin takes a
 * copy of the order info, and its `next_reward_order` names the prize; chance only picks the first
 * starting cell and the number of rounds. After the video, BeginRoll sends the request and starts
 * the light together, and onUpdate drives Step until the path is used up. The stopped light and
 * the server's answer may come in either order, so both lead to OnStop, which shows the prize once
 * both are in.
 */
#include "client/rewards/lucky_draw.h"

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/event_center.h"
#include "client/core/records/json_tool.h"
#include "client/core/text/qstring.h"
#include "client/core/utils/shared_random.h"
#include "client/net/game_call.h"
#include "client/play/spin_reward_panel.h"
#include "client/play/veg_script.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/loading.h"
#include "client/ui/message_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
namespace {
eng::App& app() { return Context::current().app(); }
}  // namespace

namespace {
struct DrawAnswer {
  std::optional<OrderBean> order;
  std::optional<AnswerBalance> balance;
  int chips = 0;
  FARM_FIELDS(order, balance, chips)
};
}  // namespace

// The order info is stored before `action` runs, because the wheel's callback calls InitSpin,
// which reads it again for the next draw.
void LuckyDrawService::OrderWheel(std::function<void(int chips)> action, std::function<void()> failed) {
  GameCall::Send<DrawAnswer>(
      GameCall::Post("order/wheel", WithAd::Yes),
      [action](DrawAnswer& a) {
        Player& player = Player::Get();
        if (a.order) player.SetOrderInfo(*a.order);
        if (a.balance) player.SetBalanceCache(*a.balance);
        EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateKeys);
        if (action) action(a.chips);
      },
      [failed](int64_t, const std::string&) {
        Loading::Hide();
        Toast::Message("Error!", 1.2f);
        if (failed) failed();
      });
}

// Both cells must lie in 0 to 7. From 6 to 2 with 5 rounds: forward is 2 - 6 + 8 = 4, so 44 steps,
// and (6 + 44) % 8 is 2. Equal cells give full rounds only.
int LuckyDraw::PathLength(int from, int target, int rounds) {
  int forward = target >= from ? target - from : target - from + 8;
  return 8 * rounds + forward;
}

// Steps are 0.05 s apart until 8 remain, then each gets 0.015 s longer: 0.05 + 7 * 0.015 = 0.155 s
// with 1 remaining.
float LuckyDraw::StepDelay(int remaining) {
  float base = 0.4f * 0.125f;
  return remaining > 8 ? base : base + float(8 - remaining) * 0.015f;
}

eng::Status LuckyDraw::load(eng::Fields& fields) {
  if (auto s = BannerBase::load(fields); !s) return s;
  fields.get("vegRSource", vegRSource);
  fields.refs("orderList", orderList);
  fields.refs("itemList", itemList);
  fields.get("force_spr", force_spr);
  fields.get("normal_spr", normal_spr);
  fields.ref("guide", guide);
  return {};
}

void LuckyDraw::onCreate() {
  if (!guide.get()) guide = eng::Ref<eng::Node>(node()->find("Bg/guide"));
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/order/btn_go", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/rewards/btn_spin", [this] { OnClickSpin(); }, watch());
}

void LuckyDraw::OnShow(const PanelArgs& args) {
  InitOrder();
  InitSpin();
  BannerBase::OnShow(args);
  TopMenuBar::SetLast();
}

// Undoes the SetLast of OnShow, so the two must stay paired.
void LuckyDraw::BeforeHide() {
  UITool::SetActive(guide.get(), false);
  TopMenuBar::SetFirst();
  BannerBase::BeforeHide();
}

void LuckyDraw::OnClickClose() {
  if (isRolling) return;
  Hide();
}

// Slots beyond the order's needs are hidden. If no VegScript is found the slot still shows its
// need, only with an empty icon name.
void LuckyDraw::InitOrder() {
  const OrderBean& order = Player::Get().OrderInfo();
  const VegScript* veg = VegScript::Find(vegRSource);
  for (size_t i = 0; i < orderList.size(); ++i) {
    OrderAttr* slot = orderList[i].get();
    if (!slot) continue;
    if (order.order_need.size() < i + 1) {
      UITool::SetActive(slot->node(), false);
      continue;
    }
    UITool::SetActive(slot->node(), true);
    const OrderNeedBean& need = order.order_need[i];
    slot->Init(veg ? veg->GetIconSpr(VegType(need.type - 20)) : "", need);
  }
}

// Runs on each show and after each successful draw. `order2item` turns a prize order from 1 to 8
// into a cell index; labelling stops at the first index beyond `itemList`.
void LuckyDraw::InitSpin() {
  // Each cell names the prize the configuration puts there.
  for (int order = 1; order <= 8 && size_t(order2item[size_t(order - 1)]) < itemList.size(); ++order) {
    eng::Image* cell = itemList[size_t(order2item[size_t(order - 1)])].get();
    const WheelItemBean* prize = GConfig::GetOWConfigByOrder(order);
    if (!cell || !prize) continue;
    if (auto* t = TransformExt::FindText(cell->node(), "text"))
      t->setText(prize->type == "cash" ? QString::Format("{0}元", prize->amount)
                                       : QString::Format("红包劵x{0}", int64_t(prize->amount)));
  }
  // Only this makes the wheel ready again. BeginRoll clears it, so after a refused draw the spin
  // button answers with the toast until the panel is next shown.
  isReady = true;
  info = Player::Get().OrderInfo();
  // `isGuide` lets the guide appear once per panel object; a later pass through here hides it.
  if (info.key > 0 && !isGuide) {
    UITool::SetActive(guide.get(), true);
    isGuide = true;
  } else {
    UITool::SetActive(guide.get(), false);
  }
}

void LuckyDraw::OnClickSpin() {
  if (guide.get() && guide->activeSelf()) UITool::SetActive(guide.get(), false);
  if (isRolling) return;
  if (!isReady) {
    Toast::Message("请求过于频繁,请稍后再试~", 1.2f);
    return;
  }
  if (info.key <= 0) {
    Message::Show("钥匙不足,请先完成订单", 0);
    return;
  }
  // A prize order the configuration does not hold cannot be shown: no draw.
  if (!GConfig::GetOWConfigByOrder(info.next_reward_order) || info.next_reward_order > 8) return;
  AdCenter::PlayRewardVideo(AdType::LuckyDraw, [this, w = watch()] {
    if (w.alive()) BeginRoll();
  });
}

void LuckyDraw::BeginRoll() {
  // Checked again because the state may have changed while the video played. The size check also
  // covers Step, which indexes cells 0 to 7 without one.
  if (isRolling || !isReady) return;
  const WheelItemBean* prize = GConfig::GetOWConfigByOrder(info.next_reward_order);
  if (!prize || info.next_reward_order > 8 || itemList.size() < 8) return;
  // `pre` is the cell before the one the last roll stopped on, so the first step of a new roll
  // lights that same cell again. PathLength counts from `current`, so the landing cell is still
  // right.
  current = pre != -1 ? pre : SharedRandom::Get().nextInt(0, 8);
  // A copy, since the success callback may run InitSpin and move `info` on to the next prize
  // before this one is shown.
  reward = *prize;
  int t = order2item[size_t(info.next_reward_order - 1)];
  int a = SharedRandom::Get().nextInt(5, 7);
  all = PathLength(current, t, a);
  moved = 0;
  isStop = false;
  // All flags are reset before the request goes out, so its callbacks and the stop timer work on
  // this roll only.
  isServerBack = false;
  failed_ = false;
  shown_ = false;
  isRolling = true;
  isReady = false;
  eng::LifeWatch w = watch();
  LuckyDrawService::OrderWheel(
      [this, w](int chips) {
        if (!w.alive()) return;
        isServerBack = true;
        chipreward = chips;
        // Needed when the light stopped first; if it is still moving, the stop timer in Step calls
        // OnStop later.
        if (isStop) OnStop();
        InitSpin();
      },
      [this, w] {
        // The light still runs its full path; the flag only keeps OnStop from showing a prize.
        if (w.alive()) failed_ = true;
      });
}

// At most one step per frame, however large `dt` is.
void LuckyDraw::onUpdate(float dt) {
  if (!isRolling) return;
  dtLeft -= dt;
  if (dtLeft > 0) return;
  Step();
}

void LuckyDraw::Step() {
  moved += 1;
  pre = current;
  current = (current + 1) % 8;
  if (auto* c = itemList[size_t(pre)].get()) c->setSprite(normal_spr);
  if (auto* c = itemList[size_t(current)].get()) c->setSprite(force_spr);
  ZBSound2D::PlayEffectOneShot(AudioID::eff_drawing, 1.0f);
  if (moved == all) {
    // `isStop` follows only after the 0.3 s pause, so an answer arriving in between does not open
    // the prize early.
    isRolling = false;
    app().scheduler().after(
        eng::realSeconds(0.3),
        [this] {
          Debuger::Log(QString::Format(">>>>>抽奖灯停在第{0}格", current));
          isStop = true;
          ZBSound2D::PlayEffectOneShot(AudioID::eff_drawend, 1.0f);
          OnStop();
        },
        this);
  }
  dtLeft = StepDelay(all - moved);
}

void LuckyDraw::OnStop() {
  // The prize shows only once the server has credited it; a refused draw shows none.
  if (!isStop || !isServerBack || failed_ || shown_ || !reward) return;
  ShowPrize();
}

// A cash prize shows the configured amount, any other the chips the server returned. `shown_` is
// set first, so a second OnStop cannot open another popup.
void LuckyDraw::ShowPrize() {
  shown_ = true;
  bool cash = reward->type == "cash";
  if (auto* popup = UICenter::Show<SpinRewardPanel>()) popup->Init(cash ? reward->amount : float(chipreward), [] {}, cash);
}

}  // namespace farm
