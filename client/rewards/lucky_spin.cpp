/*
 * Runs the wheel popup from the video to the prize, along with the calls that feed it. Closing the
 * video starts two things side by side: the "wheel/play" report and a tween to the segment that
 * wheelInfo.next named beforehand. They meet through report_ and prize_: one holds the report's
 * outcome, the other the stopped wheel's prize, and whichever side finishes second opens the popup
 * or shows the error. Wheel state passes through Player, from which the panel copies it and
 * redraws. Cash steps are claimed by a separate call, guarded by claiming_.
 */
#include "client/rewards/lucky_spin.h"

#include <cmath>
#include <cstdlib>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/records/json_tool.h"
#include "client/core/text/qstring.h"
#include "client/core/utils/shared_random.h"
#include "client/net/ad_report.h"
#include "client/net/game_call.h"
#include "client/play/spin_reward_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }

// Where a segment's label sits, as a share of the wheel's size: clear of the hub and of the
// prize icons near the rim.
constexpr float kLabelRadius = 0.19f;

// Both parts are optional, and an absent one leaves what Player holds untouched, so the three
// calls can share this type.
struct WheelAnswer {
  std::optional<WheelBean> wheel;
  std::optional<AnswerBalance> balance;
  FARM_FIELDS(wheel, balance)
};

void storeWheel(const WheelAnswer& a) {
  if (a.wheel) Player::Get().SetWheelInfo(*a.wheel);
}

void cacheBalance(const WheelAnswer& a) {
  if (a.balance) Player::Get().SetBalanceCache(*a.balance);
}

}  // namespace

// --- service ---

void LuckySpinService::PlaySpin(Action action, Action failed) {
  // After a failure `failed` runs first and `action` may still follow once SpinInfo has fetched
  // the state, so `action` alone does not prove that the spin was accepted. A caller has to record
  // the failure itself, as BeginSpin does in report_.
  GameCall::Send<WheelAnswer>(
      GameCall::Post("wheel/play", WithAd::Yes),
      [action](WheelAnswer& a) {
        storeWheel(a);
        cacheBalance(a);
        if (action) action();
      },
      [action, failed](int64_t, const std::string&) {
        if (failed) failed();
        SpinInfo(action);
      });
}

void LuckySpinService::SpinInfo(Action action) {
  GameCall::Send<WheelAnswer>(GameCall::Post("wheel/info"), [action](WheelAnswer& a) {
    storeWheel(a);
    if (action) action();
  });
}

void LuckySpinService::SpinCash(Action action, Action failed) {
  auto r = GameCall::Post("wheel/cash");
  // Checked before the cover goes up, since only the two callbacks below take it down.
  if (!r) return;
  Loading::Show();
  GameCall::Send<WheelAnswer>(
      r,
      [action](WheelAnswer& a) {
        Loading::Hide();
        storeWheel(a);
        // The step's cash is credited to the balance: without it the popup's fly-in would apply
        // the balance of the last spin and hide the step's credit until the next reward.
        cacheBalance(a);
        if (action) action();
      },
      [failed](int64_t, const std::string&) {
        Loading::Hide();
        Toast::Message("Error", 1.2f);
        if (failed) failed();
      });
}

// --- layout ---

WheelView WheelView::Make(const WheelBean& wheel, const std::vector<WheelCashBean>& cash, bool segmentKnown) {
  WheelView v;
  // The fourth target is the divisor for both the fill and the step positions, so without a
  // positive one the view stays empty and unplayable.
  if (cash.size() < 4 || cash[3].target <= 0) return v;
  int last = cash[3].target;
  v.fill = float(wheel.progress) / float(last);
  int claimable = 0;
  for (int i = 0; i < 4; ++i) {
    WheelStepView s;
    s.target = cash[size_t(i)].target;
    s.cash = cash[size_t(i)].cash;
    // Multiplied before dividing, in 64 bits, so that rounding costs less than one unit and a
    // large target cannot overflow. With a last target of 100, a target of 50 lands at 409 − 421 =
    // −12 and the last step at 397.
    s.x = int(int64_t(s.target) * 818 / last) - 421;
    s.claimed = i < wheel.cash_progress;
    s.reached = wheel.progress >= s.target;
    // With targets 10, 30, 60 and 100, progress 60 and cash_progress 1, the first step is claimed,
    // the second gets 1, the third 2, and the fourth keeps 0.
    if (!s.claimed && s.reached) s.claimOrder = ++claimable;
    v.steps.push_back(s);
  }
  v.playable = segmentKnown && wheel.next >= 1 && wheel.next <= 6;
  return v;
}

// Reduces the angle to one negative turn, then looks for the pair of borders around it; the upper
// border belongs to the segment. 400 becomes 40, then −320, which lies between −319 and −337.5:
// segment 5.
int LuckySpin::SegmentAt(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 0) a -= 360.0f;  // into (−360, 0]
  for (int n = 1; n <= 6; ++n)
    if (a <= angles[size_t(n - 1)] && a > angles[size_t(n)]) return n;
  // A tiny positive angle can round to exactly −360 after the subtraction, which the loop's strict
  // lower bound excludes. It counts as segment 6; 0 is left for input that is not a finite number.
  return a <= angles[6] ? 6 : 0;
}

std::string LuckySpin::SegmentLabel(const WheelItemBean* item) {
  if (!item) return {};
  // A chips segment pays its factor times the video's revenue, unknown before the spin: its kind only.
  return item->type == "cash" ? QString::Format("{0}元", item->amount) : std::string("红包劵");
}

int64_t LuckySpin::ChipsPrize(const std::string& reven, float amount) {
  // The revenue as the ad report sends it, so the popup shows what the server pays.
  double rev = std::strtod(AdReport::Worth(reven).c_str(), nullptr);
  // Adding 0.5 before the floor rounds to the nearest chip. A revenue of 0.05 with factor 2 gives
  // 0.05 × 2 × 10000 = 1000 chips; a text that holds no number gives 0.
  return int64_t(std::floor(rev * double(amount) * 10000.0 + 0.5));
}

// --- panel ---

eng::Status LuckySpin::load(eng::Fields& fields) {
  if (auto s = BannerBase::load(fields); !s) return s;
  fields.get("wx_enable", wx_enable);
  fields.get("wx_disable", wx_disable);
  fields.refs("rewards", rewards);
  return {};
}

void LuckySpin::onCreate() {
  btn_spin = TransformExt::FindButton(node(), "Spin/btn_spin");
  trans_spin = node()->find("Spin/spin");
  text_leftTime = TransformExt::FindText(node(), "Spin/text_lefttimes");
  for (int n = 1; n <= 6; ++n) {
    eng::Text* label = TransformExt::FindText(node(), QString::Format("Spin/spin/label{0}", n));
    labels[size_t(n - 1)] = label;
    // The label is stored even when the wheel node is missing, so UpdateInfo can still fill its
    // text.
    if (!label || !trans_spin) continue;
    // On the segment's middle, between the hub and the prize icon, reading from the rim inwards
    // so the narrow segments hold their text too.
    float face = -SegmentMiddle(n);  // degrees counter-clockwise from the top
    float rad = face * 3.14159265f / 180.0f;
    float r = trans_spin->sizeDelta().y * kLabelRadius;
    label->node()->setLocalPosition({-r * std::sin(rad), r * std::cos(rad), 0});
    label->node()->setEulerZ(face - 90.0f);
  }
  process_bar = TransformExt::FindImage(node(), "Spin/bar");
  TransformExt::BindClick(node(), "Spin/btn_close", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Spin/btn_spin", [this] { OnClickSpin(); }, watch());
  TransformExt::BindClick(node(), "Spin/btn_help", [this] { OnClickHelp(); }, watch());
}

void LuckySpin::onEnable() {
  BannerBase::onEnable();
  // Reopened while the last spin is still being reported: one spin at a time.
  isReady = report_ != Report::Pending;
  wheelInfo = Player::Get().WheelInfo();
  UpdateInfo();
}

void LuckySpin::OnShow(const PanelArgs& args) {
  BannerBase::OnShow(args);
  TopMenuBar::SetLast();
}

void LuckySpin::BeforeHide() {
  TopMenuBar::SetFirst();
  BannerBase::BeforeHide();
}

// Redraws everything from wheelInfo, so callers refresh that copy from Player first. It runs again
// after each answer, and therefore sets both states of a node instead of relying on how the scene
// left it.
void LuckySpin::UpdateInfo() {
  WheelView view = WheelView::Make(wheelInfo, GConfig::GetWheelCashConfig(), GConfig::GetWheelConfig(wheelInfo.next) != nullptr);
  // Kept because OnClickSpin and BeginSpin test it again: a disabled button alone would not stop a
  // video callback that arrives later.
  playable_ = view.playable;
  if (btn_spin) btn_spin->setInteractable(playable_);
  if (process_bar) process_bar->setFillAmount(view.fill);
  for (size_t i = 0; i < rewards.size(); ++i) {
    eng::Node* step = rewards[i].get();
    if (!step) continue;
    UITool::SetActive(step, i < view.steps.size());
    if (i >= view.steps.size()) continue;
    const WheelStepView& s = view.steps[i];
    step->setLocalPositionX(float(s.x));
    if (auto* t = TransformExt::FindText(step, "text_times")) t->setText(QString::Format("{0}次", s.target));
    auto* amount = TransformExt::FindText(step, "text_amount");
    if (amount) amount->setText(QString::Format("{0}元", s.cash));
    auto* icon = TransformExt::FindImage(step, "img_wx");
    auto* redeem = TransformExt::FindButton(step, "btn_redeem");
    // Dropped on every redraw: a step claimed since the last one must lose its handler, and a step
    // that has become first in line must not keep the old `first` value.
    if (redeem) redeem->removeAllListeners();
    if (s.claimed) {
      UITool::SetActive(amount ? amount->node() : nullptr, false);
      if (icon) icon->setSprite(wx_enable);
      UITool::SetActive(step->find("img_lq"), true);
      continue;
    }
    UITool::SetActive(amount ? amount->node() : nullptr, true);
    UITool::SetActive(step->find("img_lq"), false);
    if (amount) amount->setColor(s.reached ? green : gray);
    if (icon) icon->setSprite(s.reached ? wx_enable : wx_disable);
    // Every reached and unclaimed step gets a handler, but only the first in line may claim; the
    // others pass false and the tap explains the order.
    if (s.claimOrder > 0 && redeem) {
      bool first = s.claimOrder == 1;
      int index = int(i);
      UITool::BindClick(redeem, [this, first, index] { OnClickRedeem(first, index); }, watch());
    }
  }
  if (text_leftTime) text_leftTime->setText(QString::Format("剩余{0}次", wheelInfo.remain));
  for (int n = 1; n <= 6; ++n)
    if (eng::Text* label = labels[size_t(n - 1)]) label->setText(SegmentLabel(GConfig::GetWheelConfig(n)));
}

void LuckySpin::OnClickClose() {
  if (isRolling) {
    SayRolling();
    return;
  }
  Hide();
}

// Taps while the wheel turns do nothing but say why.
void LuckySpin::SayRolling() { Toast::Message("转盘转动中，请稍候", 1.2f); }

void LuckySpin::OnClickHelp() {
  if (auto* help = UICenter::Show<HelpPanel>()) help->Init(HelpType::Spin);
}

void LuckySpin::OnClickSpin() {
  if (isRolling) {
    SayRolling();
    return;
  }
  // Without a playable segment, `next` may lie outside 1..6, and BeginSpin uses it to index
  // angles.
  if (!playable_) return;
  if (wheelInfo.remain <= 0) {
    Toast::Message("可用次数不足", 1.2f);
  } else if (wheelInfo.progress >= 137) {
    Toast::Message("广告暂未加载完成", 1.2f);
  } else if (!isReady) {
    Toast::Message("请求过于频繁,过会儿再来吧~", 1.2f);
  } else {
    // The video can outlast the panel, so the watch is tested before `this` is touched.
    AdCenter::PlayRewardVideo(AdType::LuckySpin, [this, w = watch()] {
      if (w.alive()) BeginSpin();
    });
  }
}

void LuckySpin::BeginSpin() {
  // A second video close while the wheel turns cannot start a second spin.
  if (isRolling || !isReady || !playable_) return;
  // Taken before the call, because the answer overwrites wheelInfo and `next` then names the
  // segment of the following spin.
  int order = wheelInfo.next;
  isReady = false;
  isRolling = true;
  report_ = Report::Pending;
  prize_.reset();
  eng::LifeWatch w = watch();
  LuckySpinService::PlaySpin(
      [this, w] {
        // Also reached after a refused spin, through SpinInfo. report_ is then already Failed and
        // prize_ empty, so only the state is refreshed and no popup opens.
        if (!w.alive()) return;
        isReady = true;
        wheelInfo = Player::Get().WheelInfo();
        UpdateInfo();
        if (report_ == Report::Pending) report_ = Report::Succeeded;
        // prize_ is filled only once the wheel has stopped, so this opens the popup when the
        // report came last; otherwise OnStop does it.
        if (prize_) ShowPrize();
      },
      [this, w] {
        if (!w.alive() || report_ != Report::Pending) return;
        report_ = Report::Failed;
        // The wheel has already stopped on a prize that was never credited.
        if (prize_) {
          prize_.reset();
          Toast::Message("Error", 1.2f);
        }
      });
  spinEffect_ = ZBSound2D::PlayEffect(AudioID::eff_sping, false, 1.0f, 0.0f);
  eng::Random& rnd = SharedRandom::Get();
  int a = rnd.nextInt(1, 4);
  // The margin `a` at both ends keeps the stop off the borders. For segment 5 with a = 2 the angle
  // is drawn between −321 and −335.5; the narrowest segment spans 18.5 degrees, so the range stays
  // open.
  float s = rnd.nextFloat(angles[size_t(order - 1)] - float(a), angles[size_t(order)] + float(a));
  int b = rnd.nextInt(4, 6);
  // Whole extra turns leave the segment unchanged. With s = −330 and b = 4, z is −1770 and the
  // turn lasts 2 + 1770 / 360 × 0.7, about 5.4 seconds.
  float z = s - 360.0f * float(b);
  double seconds = b * 0.5 + std::fabs(z) / 360.0 * 0.7;
  // With no wheel to turn, the spin still goes through OnStop, which clears isRolling and settles
  // the prize.
  if (!trans_spin) {
    OnStop(order);
    return;
  }
  app().tweens().rotateZ(trans_spin, z, seconds).ease(eng::Ease::OutCirc).bindTo(this).onComplete([this, order] {
    ZBSound2D::StopEffect(spinEffect_);
    ZBSound2D::PlayEffect(AudioID::eff_spinend, false, 1.0f, 0.0f);
    OnStop(order);
  });
}

void LuckySpin::OnStop(int order) {
  // isRolling stays true during this pause, so the panel cannot be closed between the stop and the
  // popup.
  app().scheduler().after(
      eng::realSeconds(0.25),
      [this, order] {
        // Must be cleared before ShowPrize below, which does nothing while the wheel rolls.
        isRolling = false;
        if (trans_spin)
          Debuger::Log(QString::Format(">>>>>转盘停在第{0}格", SegmentAt(trans_spin->eulerAngles().z)));
        const WheelItemBean* item = GConfig::GetWheelConfig(order);
        if (!item) return;
        Prize p;
        p.isWx = item->type == "cash";
        // A cash segment pays its amount as it stands; a chips segment needs the revenue of the
        // video just watched, hence the calculation here and not earlier.
        p.amount = p.isWx ? item->amount : float(ChipsPrize(AdReport::Get().reven, item->amount));
        // The failure arrived while the wheel was turning, when there was no prize to withdraw and
        // so no toast. A failure after the stop is announced by BeginSpin's callback instead, so
        // the player sees one message either way.
        if (report_ == Report::Failed) {
          Toast::Message("Error", 1.2f);
          return;
        }
        prize_ = p;
        if (report_ == Report::Succeeded) ShowPrize();
      },
      this);
}

// Called from both the report and the stop. The prize is taken out and report_ reset before the
// popup opens, so one spin shows it once.
void LuckySpin::ShowPrize() {
  if (!prize_ || isRolling) return;
  Prize p = *prize_;
  prize_.reset();
  report_ = Report::None;
  if (auto* popup = UICenter::Show<SpinRewardPanel>()) popup->Init(p.amount, [] {}, p.isWx);
}

void LuckySpin::OnClickRedeem(bool can, int index) {
  if (!can) {
    Toast::Message("请按顺序领取!", 1.2f);
    return;
  }
  // Blocks a second claim while one is in flight; both callbacks of SpinCash release it.
  if (claiming_) return;
  const WheelCashBean* step = GConfig::GetWheelCashConfig(index);
  if (!step) return;
  // Copied now because the popup opens only after the answer, by which time the progress has moved
  // on.
  float reward = step->cash;
  claiming_ = true;
  eng::LifeWatch w = watch();
  LuckySpinService::SpinCash(
      [this, w, reward] {
        if (!w.alive()) return;
        claiming_ = false;
        wheelInfo = Player::Get().WheelInfo();
        UpdateInfo();
        if (auto* popup = UICenter::Show<SpinRewardPanel>()) popup->Init(reward, [] {}, true);
      },
      [this, w] {
        if (w.alive()) claiming_ = false;
      });
}

}  // namespace farm
