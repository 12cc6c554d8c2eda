/*
 * Runs one vegetable plot: its growth clock, its look in each status, and the unlock, watering and
 * harvest actions. SetData takes a record and settles whether the plot is unplanted, growing or
 * mature; SetByStatus stores that in `status` and applies the matching look. While the plot grows,
 * onUpdate advances a local clock and calls SetGrowStatusByData once the next reward time has
 * passed. Player actions go through a panel to FarmService, which stores what the answer carries
 * before the callback here reads it back with Fresh.
 */
#include "client/farm/land_attr.h"

#include <cmath>

#include "client/account/gconfig.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/text/qstring.h"
#include "client/core/utils/shared_random.h"
#include "client/core/utils/utils.h"
#include "client/farm/farm_controller.h"
#include "client/farm/farm_service.h"
#include "client/net/api.h"
#include "client/play/guide_controller.h"
#include "client/play/land_event_panel.h"
#include "client/play/red_bag_panel.h"
#include "client/play/spin_reward_panel.h"
#include "client/play/veg_script.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/anim/skeleton.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

namespace {

eng::App& app() { return Context::current().app(); }

// Milliseconds, for the growth calculation and the bar; without an API the local clock is used, so
// growth still runs.
int64_t serverMs() {
  API* api = API::Get();
  return api ? api->GetServerTimeMs() : int64_t(Utils::GetTimeStamp(false));
}

// Seconds, the unit in which SetData compares the record's timestamp and the growing time.
int64_t serverSeconds() {
  API* api = API::Get();
  return api ? api->GetServerTime() : Utils::GetTimeStamp(true);
}

void show(eng::Node* n, bool on) { UITool::SetActive(n, on); }
eng::Node* nodeOf(eng::Component* c) { return c ? c->node() : nullptr; }

}  // namespace

eng::Status LandAttr::load(eng::Fields& f) {
  f.asset("vegSource", "data", vegSource);
  f.get("vegType", vegType);
  f.ref("spine_sf", spine_sf);
  f.ref("spine_water", spine_water);
  f.ref("spine_levelup", spine_levelup);
  f.ref("trans_lock", trans_lock);
  f.asset("spr_mature", "sprite", spr_mature);
  f.asset("spr_mature_gold", "sprite", spr_mature_gold);
  // The claim calls later send this number as their "index", which FarmService takes as 1..9.
  if (vegType < 1 || vegType > 9) f.fail("field 'vegType': " + std::to_string(vegType) + " is not a kind 1..9");
  return {};
}

void LandAttr::onCreate() {
  eng::Node* n = node();
  process_bar = n->find("process_bar");
  btn_water = TransformExt::FindButton(n, "btn_water");
  trans_reward = n->find("reward");
  text_amount = TransformExt::FindText(n, "reward/text_amount");
  img_status = TransformExt::FindImage(n, "img_status");
  btn_mature = TransformExt::FindButton(n, "btn_mature");
  if (eng::Node* m = nodeOf(btn_mature)) {
    // The skeleton may sit on the button's node or on a direct child; deeper levels are not
    // searched, and it stays null when none is found.
    spine_mature = m->getComponent<eng::SkeletonAnimation>();
    for (size_t i = 0; !spine_mature && i < m->childCount(); ++i)
      spine_mature = m->child(i)->getComponent<eng::SkeletonAnimation>();
  }
  img_icon = TransformExt::FindImage(n, "btn_mature/img_icon");
  img_bar = TransformExt::FindImage(n, "process_bar/bar");
  btn_unlock = n->find("land_lock/btn_unlock");
  TransformExt::BindClick(n, "land_lock/btn_unlock", [this] { OnClickUnlock(); }, watch());
  TransformExt::BindClick(n, "btn_mature", [this] { OnClickMature(); }, watch());
  TransformExt::BindClick(n, "btn_water", [this] { OnClick2Water(); }, watch());
  show(trans_reward, false);
  if (const VegScript* veg = Veg(); veg && img_icon) img_icon->setSprite(veg->GetIconSpr(Type()));
}

const VegScript* LandAttr::Veg() const { return VegScript::Find(vegSource); }

// Gives a copy, or an empty record when the player state holds none for this plot.
LandInfoBean LandAttr::Fresh() const {
  const LandInfoBean* p = Player::Get().Land().GetLandInfo(Index());
  return p ? *p : LandInfoBean{};
}

// --- growth ---

void LandAttr::SetData(const LandInfoBean& data) {
  // Stored before any status is set, because Set2Mature rolls gold from `info.timestamp`.
  info = data;
  // A plot the configuration has no timers for cannot grow: it stays as the unplanted plot.
  if (info.timestamp == 0 || !GConfig::HasLand(Index())) {
    SetByStatus(LandStatus::Default);
    return;
  }
  // Ripe from the exact second on: with a timestamp of 1000 and a growing time of 600, the plot is
  // mature at 1600.
  if (serverSeconds() >= info.timestamp + GConfig::GetLandCD(Index())) {
    SetByStatus(LandStatus::Mature);
    return;
  }
  // Must be set before the next call, which passes it to ComputeGrowth; onUpdate also uses it as
  // the length of one bar.
  growCD = GConfig::GetLandGrow(Index());
  SetGrowStatusByData(true);
}

void LandAttr::SetGrowStatusByData(bool isInit) {
  int64_t now = serverMs();
  LandGrowth g = ComputeGrowth(info, GConfig::GetLandCD(Index()), growCD, now);
  if (g.status == LandStatus::Mature) {
    SetByStatus(LandStatus::Mature);
    return;
  }
  onceReward = g.onceReward;
  nextRewardTime = g.nextRewardTime;
  // Restarts the local clock from server time, which removes whatever drift the frame-by-frame
  // counting in onUpdate gathered.
  startTime = now;
  // On a first reading the growth so far counts as already shown, so the test below fails and no
  // reward floats up. Later a rise of `passed` from 2 to 3 shows one reward, and a rise from 2 to
  // 4 also shows just one.
  if (isInit) lastGeted = g.passed;
  if (g.passed > lastGeted) {
    lastGeted = g.passed;
    if (onceReward > 0) ShowOneReward(onceReward);
  }
  SetByStatus(g.status);
}

// The local clock adds whole milliseconds and drops the rest: a frame of 0.01667 s becomes 166.7,
// rounded up to 167, and the integer division leaves 16.
void LandAttr::onUpdate(float) {
  if ((status != LandStatus::Mini && status != LandStatus::Mid) || nextRewardTime == 0) return;
  // Whole milliseconds of the real frame time.
  startTime += int64_t(std::ceil(app().clock().realDelta() * 10000.0)) / 10;
  if (startTime < nextRewardTime) {
    float tick = growCD * 1000.0f;
    // With growCD 60 the bar spans 60000 ms; 15000 ms before the next reward it stands at 1 - 0.25
    // = 0.75.
    if (img_bar && tick > 0) img_bar->setFillAmount(1.0f - float(nextRewardTime - startTime) / tick);
  } else if (startTime > nextRewardTime) {
    SetGrowStatusByData(false);
  }
}

void LandAttr::ShowOneReward(int64_t chips) {
  ZBSound2D::PlayEffectOneShot(AudioID::eff_chengzhang, 0.3f);
  if (!trans_reward) return;
  if (text_amount) text_amount->setText(QString::Format("+{0}", chips));
  // An earlier reward may still be floating. Killing its tween keeps its hide callback from hiding
  // the new one, and the start values below are then set afresh: alpha 0.4 rising to 1 and y 15
  // rising to 50 within 0.6 s, hidden at 0.7 s.
  rewardTween_.kill();
  trans_reward->setGroupAlpha(0.4f);
  trans_reward->setLocalPositionY(15);
  show(trans_reward, true);
  eng::Tweens& tw = app().tweens();
  rewardTween_ = tw.sequence(owner());
  rewardTween_.append(tw.fade(trans_reward, 1, 0.6).unscaled())
      .join(tw.moveY(trans_reward, 50, 0.6).unscaled())
      .insertCallback(0.7, [this] { show(trans_reward, false); })
      .unscaled();
}

// --- status ---

void LandAttr::SetByStatus(LandStatus s) {
  // Repeating a status does nothing, so a growth reading within the same stage causes no redraw.
  // Default is let through, so its look is applied even when the plot already has that status.
  if (s == status && status != LandStatus::Default) return;
  bool effect = false;
  // Only the steps Mini to Mid and Mid to Mature play the level-up effect; a plot that reaches a
  // stage from any other status, such as one just loaded, changes its look at once.
  if (status == LandStatus::Mid && s == LandStatus::Mature) {
    ZBSound2D::PlayEffectOneShot(AudioID::eff_chengshu, 1);
    PlayOnce(spine_levelup.get());
    effect = true;
  } else if (status == LandStatus::Mini && s == LandStatus::Mid) {
    PlayOnce(spine_levelup.get());
    effect = true;
  }
  // Changes at once even when the look follows 0.3 s later, so clicks and onUpdate already act on
  // the new status. ApplyVisuals reads this field when it runs, and cancelling the pending one
  // keeps two changes in quick succession from drawing twice.
  status = s;
  visuals_.cancel();
  if (effect)
    visuals_ = app().scheduler().after(eng::realSeconds(0.3), [this] { ApplyVisuals(); }, owner());
  else
    ApplyVisuals();
}

void LandAttr::ApplyVisuals() { CheckStaus(status); }

void LandAttr::CheckStaus(LandStatus s) {
  switch (s) {
    case LandStatus::Default: Set2Default(); break;
    case LandStatus::Mini: Set2Mini(); break;
    case LandStatus::Mid: Set2Mid(); break;
    case LandStatus::Mature: Set2Mature(); break;
    default: Set2Lock(); break;
  }
}

// `done` also runs when there is no skeleton, so a caller's next step does not depend on the
// animation being present.
void LandAttr::PlayOnce(eng::SkeletonAnimation* spine, eng::SkeletonAnimation::Callback done) {
  if (!spine) {
    if (done) done();
    return;
  }
  eng::Ref<eng::SkeletonAnimation> ref(spine);
  spine->node()->setActive(true);
  spine->setAnimation("animation", false, [ref, done] {
    if (eng::SkeletonAnimation* s = ref.get()) s->node()->setActive(false);
    if (done) done();
  });
}

void LandAttr::ShowManureAni() { PlayOnce(spine_sf.get()); }

// Differs from Set2Lock in the unlock button: the soil cover shows, but nothing can be tapped to
// unlock it.
void LandAttr::Set2Default() {
  show(nodeOf(btn_water), false);
  show(trans_lock.get(), true);
  show(btn_unlock, false);
  show(nodeOf(img_status), false);
}

// cancelOwner reaches every delayed action scheduled under this plot's owner, including the sound,
// the fertiliser effect and the reward popup of Ani2Water, not just the pending stage change.
void LandAttr::Set2Lock() {
  // Nothing of a crop survives the lock: no pending stage change, no floating reward.
  app().scheduler().cancelOwner(owner());
  rewardTween_.kill();
  show(trans_reward, false);
  nextRewardTime = 0;
  show(nodeOf(btn_water), false);
  show(trans_lock.get(), true);
  show(btn_unlock, true);
}

void LandAttr::Set2Mini() {
  show(nodeOf(btn_water), true);
  show(trans_lock.get(), false);
  show(nodeOf(btn_mature), false);
  show(process_bar, true);
  show(nodeOf(img_status), true);
  // The picture levels 1, 2 and 3 go with Mini, Mid and Mature.
  if (const VegScript* veg = Veg(); veg && img_status) img_status->setSprite(veg->GetSprByLv(Type(), 1));
}

void LandAttr::Set2Mid() {
  show(nodeOf(btn_water), true);
  show(trans_lock.get(), false);
  show(nodeOf(btn_mature), false);
  show(process_bar, true);
  show(nodeOf(img_status), true);
  if (const VegScript* veg = Veg(); veg && img_status) img_status->setSprite(veg->GetSprByLv(Type(), 2));
}

void LandAttr::Set2Mature() {
  if (Type() == VegType::YuMi)
    if (GuideController* guide = GuideController::Instance()) guide->TryTriggerGuide(1);
  // Kept in a field because the offer and the result panel of the harvest must show the same
  // outcome as the badge set here.
  isGold = RollGold(info.timestamp, Type());
  SharedRandom::ReseedFromClock();
  show(trans_lock.get(), false);
  // A ripe crop cannot be watered: its button would only cover the harvest button.
  show(nodeOf(btn_water), false);
  show(nodeOf(btn_mature), true);
  show(process_bar, false);
  show(nodeOf(img_status), true);
  if (const VegScript* veg = Veg(); veg && img_status) img_status->setSprite(veg->GetSprByLv(Type(), 3));
  if (spine_mature) spine_mature->setAnimation(isGold ? "2" : "1", true);
  // The skeleton stand-in draws nothing of its own, so the badge itself tells a gold crop.
  if (auto* badge = btn_mature ? btn_mature->node()->getComponent<eng::Image>() : nullptr)
    badge->setSprite(isGold ? spr_mature_gold : spr_mature);
}

// --- unlock ---

void LandAttr::OnClickUnlock() {
  if (status != LandStatus::Lock) return;
  const VegScript* veg = Veg();
  if (auto* panel = UICenter::Show<LandEventPanel>())
    panel->Init(LandEvent::UNLOCK, [this, w = watch()] { if (w.alive()) UnLockCallBack(); },
                veg ? veg->GetName(Type()) : std::string());
}

// The server gets the kind, counted from 1, while the player state is read by list index. The
// answer is stored by the time this callback runs, so SetNextStatus sees the new timestamps and
// Ani2UnLock redraws this plot from its new record.
void LandAttr::UnLockCallBack() {
  FarmService::LandUnLock(vegType, [this, w = watch()] {
    if (!w.alive()) return;
    if (FarmController* farm = FarmController::Instance()) farm->SetNextStatus(NextOfferIndex(Type()));
    Ani2UnLock();
  });
}

void LandAttr::Ani2UnLock() {
  ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  SetData(Fresh());
}

// --- watering ---

void LandAttr::OnClick2Water() {
  // The allowance is tested before the status, so the message appears whatever stage the plot is
  // in.
  if (Player::Get().WaterRemain() <= 0) {
    Toast::Message("今日催熟次数已用完", 1.2f);
    return;
  }
  if (status != LandStatus::Mini && status != LandStatus::Mid) return;
  if (auto* panel = UICenter::Show<LandEventPanel>()) {
    panel->Init(LandEvent::WATER, nullptr, "");
    // Init gets no continuation for watering; the panel reports through this callback instead,
    // with an amount to which the claim's chips are added, so 30 from the panel and 20 from the
    // claim pay out as 50.
    panel->waterBack = [this, w = watch()](int64_t all) {
      if (w.alive()) WaterCallBack(all);
    };
    panel->waterIndex = Index();
  }
}

void LandAttr::WaterCallBack(int64_t all) {
  FarmService::LandWater(vegType, [this, w = watch(), all](int chips) {
    if (w.alive()) Ani2Water(all + chips);
  });
}

// Several steps overlap in real time: the watering animation starts at once, the sound follows at
// 0.5 s and the fertiliser effect at 1 s. The end of the animation refreshes the plot, and a total
// above 0 opens the reward popup 0.5 s later.
void LandAttr::Ani2Water(int64_t total) {
  eng::Scheduler& s = app().scheduler();
  eng::SkeletonAnimation* water = spine_water.get();
  auto refresh = [this, total] {
    SetData(Fresh());
    if (total > 0)
      app().scheduler().after(
          eng::realSeconds(0.5),
          [total] {
            if (auto* panel = UICenter::Show<SpinRewardPanel>()) panel->Init(float(total), nullptr, false);
          },
          owner());
  };
  // A plot whose watering skeleton is missing still refreshes and pays.
  if (!water) {
    refresh();
  } else {
    water->node()->setActive(true);
    eng::Ref<eng::SkeletonAnimation> ref(water);
    water->setAnimation("animation", false, [ref, refresh, w = watch()] {
      if (eng::SkeletonAnimation* sp = ref.get()) sp->node()->setActive(false);
      // `refresh` uses the plot directly, so it may run only after this check; hiding the skeleton
      // depends on its own reference alone.
      if (w.alive()) refresh();
    });
  }
  s.after(eng::realSeconds(1), [this] { ShowManureAni(); }, owner());
  s.after(eng::realSeconds(0.5), [] { ZBSound2D::PlayEffect(AudioID::eff_cuishu, false, 1, 0); }, owner());
}

// --- harvest ---

void LandAttr::OnClickMature() {
  // The button may still be tapped after the status has moved on, and only a mature plot may open
  // the offer.
  if (status != LandStatus::Mature) return;
  if (Type() == VegType::YuMi)
    if (GuideController* guide = GuideController::Instance()) guide->CompleteGuide(1);
  // A harvest happens only through the video.
  if (auto* offer = UICenter::Show<RedBagPanel>())
    offer->Init(RedBagType::Harvest, isGold, [this, w = watch()] {
      if (w.alive()) HarvestCallBack();
    });
}

void LandAttr::HarvestCallBack() {
  FarmService::LandClaim(vegType, [this, w = watch()](int chips) {
    if (w.alive()) Ani2Harvest(chips);
  });
}

void LandAttr::Ani2Harvest(int chips) {
  // The plot keeps its mature look until the result panel closes; then it is redrawn from the
  // stored answer, and the orders are told to update after that. Without a panel this runs at
  // once.
  auto closed = [this, w = watch()] {
    if (!w.alive()) return;
    SetData(Fresh());
    EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateOrder);
  };
  if (auto* result = UICenter::Show<RedBagRewardPanel>())
    result->Init(isGold, chips, closed, 1, Type());
  else
    closed();
}

}  // namespace farm
