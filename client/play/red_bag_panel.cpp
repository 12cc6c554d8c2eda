/*
 * Runs the red-envelope flow in two panels: an offer that ends through a video, a free claim or a
 * dismissal, and a result that shows the winnings and pays them out on collect. Init arms the
 * offer with its callbacks and timers; each way out by a button clears open_, so that a second tap
 * or a late video does nothing, then runs the matching callback and the online-timer hook. The
 * result guards its collect with an open_ flag of its own. Both panels use the counters kept in
 * the game's context to decide when to ask for an interstitial.
 */
#include "client/play/red_bag_panel.h"

#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/text/qstring.h"
#include "client/play/fly_in.h"
#include "client/play/guide_controller.h"
#include "client/play/veg_script.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/anim/skeleton.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

// May return null; Init then sets no timers and leaves the close button as it was.
eng::Scheduler* schedulerOf(const eng::Component& c) { return c.node()->world().service<eng::Scheduler>(); }

// Calling an empty std::function throws, so the optional callbacks go through here.
void Run(const std::function<void()>& fn) {
  if (fn) fn();
}

// The guide as this flow uses it (step 2 points at the video button).
struct RedBagGuide {
  static void TryTriggerGuide(int index) {
    if (GuideController* guide = GuideController::Instance()) guide->TryTriggerGuide(index);
  }
  static void CompleteGuide(int index) {
    if (GuideController* guide = GuideController::Instance()) guide->CompleteGuide(index);
  }
};

}  // namespace

// --- the offer ---

std::string RedBagPanel::Title(RedBagType type) {
  switch (type) {
    case RedBagType::Bubble: return "气泡红包";
    case RedBagType::Online: return "在线红包";
    case RedBagType::Login: return "登录红包";
    case RedBagType::Harvest: return "收获红包";
    case RedBagType::Link: return "连线红包";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "";
}

AdType RedBagPanel::Placement(RedBagType type) {
  switch (type) {
    case RedBagType::Bubble: return AdType::BubbleRp;
    case RedBagType::Online: return AdType::OnlineRp;
    case RedBagType::Login: return AdType::SignRp;
    case RedBagType::Harvest: return AdType::HarvestRp;
    case RedBagType::Link: return AdType::LinkRp;
  }
  return AdType::BubbleRp;
}

// Login and Harvest offers are left with the video alone; Init hides btn_get for them.
bool RedBagPanel::HasFreeClaim(RedBagType type) {
  return type == RedBagType::Bubble || type == RedBagType::Online || type == RedBagType::Link;
}

RedBagCounters& RedBagPanel::Counters() { return Context::current().singleton<RedBagCounters>(); }

void RedBagPanel::onCreate() {
  spine = TransformExt::FindSpine(node(), "Bg/spine");
  trans_normal = node()->find("Bg/normal");
  trans_gold = node()->find("Bg/gold");
  title_normal = TransformExt::FindText(node(), "Bg/normal/text_title");
  title_gold = TransformExt::FindText(node(), "Bg/gold/text_title");
  trans_get = node()->find("Bg/btn_get");
  btn_close = node()->find("Bg/btn_close");
  // Wraps a click method so that the tap guard is asked at the moment of the click, with the times
  // of the latest Init. The inner lambda copies `click`, because the outer one's parameter is gone
  // by then.
  auto guarded = [this](void (RedBagPanel::*click)()) {
    return [this, click] {
      if (TakesThisTap()) (this->*click)();
    };
  };
  TransformExt::BindClick(node(), "Bg/normal/btn_ad", guarded(&RedBagPanel::OnClickAd), watch());
  TransformExt::BindClick(node(), "Bg/gold/btn_ad", guarded(&RedBagPanel::OnClickAd), watch());
  TransformExt::BindClick(node(), "Bg/btn_close", guarded(&RedBagPanel::OnClickClose), watch());
  TransformExt::BindClick(node(), "Bg/btn_get", guarded(&RedBagPanel::OnClickNormal), watch());
}

void RedBagPanel::onUpdate(float) {
  eng::App& app = Context::current().app();
  if (app.pointer().pressedThisFrame()) pressAt_ = app.clock().realTime();
}

// Judges a tap by when its press began, not by its release. Shown at 10.0 s, a guarded offer takes
// presses from 10.4 s on; one begun at 10.2 s and held until 11 s is refused.
bool RedBagPanel::TakesThisTap() const {
  if (!guarded_) return true;
  eng::App& app = Context::current().app();
  // A press and release within one frame reach the button before this panel's update.
  double began = app.pointer().pressedThisFrame() ? app.clock().realTime() : pressAt_;
  return began >= shownAt_ + kTapGuardSeconds;
}

void RedBagPanel::Init(RedBagType t, bool gold, Action ad, Action close, Action normal) {
  open_ = true;
  idleTime = 8;
  type = t;
  guarded_ = OpensByItself(t);
  shownAt_ = Context::current().app().clock().realTime();
  // Forgets presses from before this Init: a finger already down counts as begun at -1, so a
  // guarded offer ignores its release.
  pressAt_ = -1;
  isGold = gold;
  adCallBack = std::move(ad);
  closeCallBack = std::move(close);
  normalCallBack = std::move(normal);

  UITool::SetActive(trans_gold, gold);
  UITool::SetActive(trans_normal, !gold);
  UITool::SetActive(trans_get, HasFreeClaim(t));
  // Only the visible half gets its title; the hidden one keeps its old text until an Init selects
  // it.
  if (eng::Text* title = gold ? title_gold : title_normal) title->setText(Title(t));

  RedBagGuide::TryTriggerGuide(2);
  if (spine) spine->setAnimation(gold ? "2" : "1", true);

  // Without this, a second Init on an open panel would leave the former offer's timers running,
  // and idleTime would be counted down twice as fast.
  idle_.cancel();
  closeShow_.cancel();
  if (eng::Scheduler* s = schedulerOf(*this)) {
    // The first count is at once, so the eighth, seven seconds on, asks for the interstitial.
    idle_ = s->every(eng::realSeconds(1), [this] { ShowInter(); }, eng::Owner(this), eng::FirstFire::AtOnce);
    if (btn_close) {
      btn_close->setActive(false);
      // Owned by the panel, so a re-opened offer never shows the button early.
      closeShow_ = s->after(eng::realSeconds(2.5), [this] { UITool::SetActive(btn_close, true); }, eng::Owner(this));
    }
  }
}

// idleTime drops from 8 to 7 on the call made at once and reaches 0 on the eighth, where the timer
// cancels itself, so one offer's timer asks no more than once.
void RedBagPanel::ShowInter() {
  --idleTime;
  if (idleTime > 0) return;
  idle_.cancel();
  AdCenter::TryShowInter(false);
}

void RedBagPanel::BeforeHide() {
  NativeBase::BeforeHide();
  // Hidden from outside (logout hides every panel): a video still playing claims nothing.
  open_ = false;
  // Stops the count, so that a hidden offer does not go on to ask for an interstitial.
  idle_.cancel();
}

void RedBagPanel::OnClickAd() {
  if (!open_) return;
  RedBagGuide::CompleteGuide(2);
  // open_ stays set while the video plays, so the offer's other buttons keep working if the
  // callback never comes. The callback tests watch before open_, because the panel may have been
  // destroyed in the meantime and open_ is read through `this`.
  AdCenter::PlayRewardVideo(Placement(type), [watch = watch(), this] {
    if (watch.alive() && open_) OnVideoClose();
  });
}

void RedBagPanel::OnVideoClose() {
  // The continuation may open the next panel; this offer's own state is settled after it.
  open_ = false;
  // Run works on a copy: should the callback lead to another Init, adCallBack is reassigned while
  // the function being executed must stay alive.
  Action ad = adCallBack;
  Run(ad);
  ResetOnlineTimer();
  Hide();
  idle_.cancel();
  Counters().onlyClose = 0;
}

void RedBagPanel::OnClickNormal() {
  if (!open_) return;
  open_ = false;
  // Hiding and cancelling come before the callback. If the callback opens this panel again, the
  // new offer is not hidden and its fresh idle_ timer is not cancelled.
  Hide();
  idle_.cancel();
  Action normal = normalCallBack;
  Run(normal);
  ResetOnlineTimer();
}

void RedBagPanel::OnClickClose() {
  if (!open_) return;
  open_ = false;
  Hide();
  idle_.cancel();
  Action close = closeCallBack;
  Run(close);
  ResetOnlineTimer();
  // The third close in a row asks for an interstitial, and so does each further one. A completed
  // video sets the count back to 0, while a free claim leaves it unchanged.
  if (++Counters().onlyClose > 2) AdCenter::TryShowInter(false);
}

void RedBagPanel::ResetOnlineTimer() {
  Context::current().hooks<RedBagHooks>().call(&RedBagHooks::ResetOnlineRBTimes);
}

// --- the result ---

std::string RedBagRewardPanel::VegIconSprite(VegType vegType) {
  const VegScript* veg = VegScript::Find("VegScript");
  return veg ? veg->GetIconSpr(vegType) : std::string();
}

eng::Status RedBagRewardPanel::load(eng::Fields& fields) {
  if (auto s = NativeBase::load(fields); !s) return s;
  fields.get("spr_all", spr_all);
  return {};
}

void RedBagRewardPanel::onCreate() {
  gold_rb = node()->find("Bg/gold");
  normal_rb = node()->find("Bg/normal");
  gold_up = node()->find("Bg/gold_up");
  normal_up = node()->find("Bg/normal_up");
  reward_bg = node()->find("Bg/reward_bg");
  trans_veg = node()->find("Bg/reward_bg/reward/veg");
  trans_chips = node()->find("Bg/reward_bg/reward/chips");
  text_chips = TransformExt::FindText(trans_chips, "Text");
  text_vegcount = TransformExt::FindText(trans_veg, "Text");
  img_veg = TransformExt::FindImage(trans_veg, "img_icon");
  // Read before any Init resizes the node, since this is the size that later icons are fitted to.
  if (img_veg) iconSlot_ = img_veg->node()->size();
  if (text_chips) chipsFontSize_ = text_chips->fontSize();
  text_current = TransformExt::FindText(node(), "Bg/reward_bg/text_ye");
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/normal_up/btn_get", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/gold_up/btn_get", [this] { OnClickClose(); }, watch());
}

// With a vegCount of 0 the vegetable stays hidden, so the kind passed here is never looked at.
void RedBagRewardPanel::ShowChips(int chips, Action collected) {
  if (auto* panel = UICenter::Show<RedBagRewardPanel>()) panel->Init(false, chips, std::move(collected), 0, VegType::FanQie);
}

// Sets the result up anew, as the same panel may be filled again. The balance line divides the
// chips by 10000 and keeps one decimal: 12345 chips read as about 1.2.
RedBagRewardPanel* RedBagRewardPanel::Init(bool isGold, int chips, Action action, int vegCount, VegType vegType) {
  open_ = true;
  callback = std::move(action);
  UITool::SetActive(gold_rb, isGold);
  UITool::SetActive(gold_up, isGold);
  UITool::SetActive(normal_rb, !isGold);
  UITool::SetActive(normal_up, !isGold);

  // Still the balance before this reward: the answer's balance is held aside until the fly-in.
  if (text_current) text_current->setText(QString::Format("当前余额：约{0:F1}元", float(Player::Get().Chips()) / 10000.0f));
  if (text_chips) text_chips->setText(QString::Format("x{0}", chips));
  UITool::FitOneLine(text_chips, chipsFontSize_);

  if (vegCount <= 0) {
    UITool::SetActive(trans_veg, false);
  } else {
    UITool::SetActive(trans_veg, true);
    if (vegCount == 10) {
      // The basket is larger than one vegetable: it is fitted into the icon's slot, clear of
      // the count beside it, and the slot keeps its size for the next single harvest.
      if (img_veg) {
        img_veg->setSprite(spr_all);
        img_veg->setPreserveAspect(true);
        img_veg->node()->setSize(iconSlot_);
      }
    } else {
      if (img_veg) {
        img_veg->setSprite(VegIconSprite(vegType));
        // Clears the aspect flag that an earlier result with a count of 10 may have left on this
        // image.
        img_veg->setPreserveAspect(false);
        img_veg->node()->setSize(iconSlot_);
      }
      if (text_vegcount) text_vegcount->setText(QString::Format("x{0}", vegCount));
    }
  }

  // A rise still running from an earlier Init would otherwise go on moving the same node alongside
  // the new one.
  rise_.kill();
  if (reward_bg) {
    // The block starts at 109 and rises to 403 in 0.65 s, overshooting slightly before it settles.
    // Without a tween service it stays at 109.
    reward_bg->setLocalPositionY(109);
    if (auto* tw = node()->world().service<eng::Tweens>())
      rise_ = tw->moveY(reward_bg, 403, 0.65).ease(eng::Ease::OutBack);
  }

  RedBagCounters& counters = RedBagPanel::Counters();
  ++counters.openTimes;
  // The first result never asks and draws no number, as && stops early. From the second on, a draw
  // below 60 asks, roughly six times in ten.
  if (counters.openTimes > 1 && Context::current().app().random().nextInt(0, 100) < 60) AdCenter::TryShowInter(false);
  return this;
}

// Has to follow an Init with a vegCount of 10, which writes no count; otherwise the text of an
// earlier result would remain.
void RedBagRewardPanel::InitClaimAll(int num) {
  if (text_vegcount) text_vegcount->setText(QString::Format("x{0}", num));
}

void RedBagRewardPanel::OnClickClose() {
  // The three buttons stay live while a hide animation runs; one collect per result.
  if (!open_) return;
  open_ = false;
  FlyIn::Chips(nullptr, trans_chips, 7, 12);
  ZBSound2D::PlayEffectOneShot(AudioID::eff_hognbao, 0.3f);
  Hide();
  // A copy, because the action may open the next result in this panel, and Init would then
  // overwrite callback in mid-call. Hide has already run, so it cannot take that new result away.
  Action action = callback;
  Run(action);
}

}  // namespace farm
