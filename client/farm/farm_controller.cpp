/*
 * Keeps the plots' display in step with the player's land state and runs the actions that concern
 * all plots at once. Two events drive it: UpdateLand redraws through Init, and Fertilised runs
 * FlySF, which ends in Init as well. Harvesting all goes from the button through a LandEventPanel
 * and FarmService::LandClaimAll to a result panel, whose closing redraws the plots. A plot is
 * matched to its record by list position, so the order of `lands` must follow the indices of the
 * land data.
 */
#include "client/farm/farm_controller.h"

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/farm/farm_service.h"
#include "client/farm/land_attr.h"
#include "client/play/guide_controller.h"
#include "client/play/land_event_panel.h"
#include "client/play/red_bag_panel.h"
#include "client/ui/message_panel.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace farm {

FarmController* FarmController::Instance() {
  return Context::installed() ? Context::current().singleton<InstanceSlot<FarmController>>().get() : nullptr;
}

eng::Status FarmController::load(eng::Fields& f) {
  f.ref("btn_claim_all", btn_claim_all);
  f.ref("spine_sf", spine_sf);
  f.refs("lands", lands);
  return {};
}

void FarmController::onCreate() {
  published_ = Context::current().singleton<InstanceSlot<FarmController>>().publish(this, watch());
  UITool::BindClick(btn_claim_all.get(), [this] { OnClickClaimAll(); }, watch());
  EventCenter& bus = EventCenter::Get(GameElement::Default);
  bus.Add(EventID::UpdateLand, ActionDo::Bind(this, &FarmController::Init));
  bus.Add(EventID::Fertilised, ActionDo::Bind(this, &FarmController::FlySF));
}

// Mirrors the two Add calls of onCreate with the same events, object and methods; a new
// subscription belongs in both places.
void FarmController::onDestroy() {
  if (!Context::installed()) return;
  EventCenter& bus = EventCenter::Get(GameElement::Default);
  bus.Remove(EventID::UpdateLand, ActionDo::Bind(this, &FarmController::Init));
  bus.Remove(EventID::Fertilised, ActionDo::Bind(this, &FarmController::FlySF));
}

void FarmController::Init() {
  const Land& land = Player::Get().Land();
  bool offered = false;
  for (size_t i = 0; i < lands.size(); ++i) {
    LandAttr* plot = lands[i].get();
    if (!plot) continue;
    const LandInfoBean* info = land.GetLandInfo(int(i));
    // A plot the answer did not carry is plain soil and is not offered.
    if (!info) {
      plot->SetData(LandInfoBean{});
      continue;
    }
    // Only the first record with timestamp 0 gets the lock. Timestamps 500, 0, 0 give a planted
    // plot, an offered one and plain soil; a plot without a record does not use up the offer.
    if (offered || info->timestamp != 0) {
      plot->SetData(*info);
    } else {
      plot->SetByStatus(LandStatus::Lock);
      offered = true;
    }
  }
}

// Kinds count from 1 and list indices from 0, so a kind's number is already the index of the plot
// after it: kind 2 sits at index 1 and gives 2. Kind 9 gives 9, which SetNextStatus ignores.
int NextOfferIndex(VegType unlocked) { return unlocked == VegType::JuanXC ? 4 : int(unlocked); }

void FarmController::SetNextStatus(int index) {
  if (index < 0 || size_t(index) >= lands.size() || index >= 9) return;
  const Land& land = Player::Get().Land();
  // Offering a growing plot would cover its crop with the lock until the next refresh.
  if (land.GetTimestamp(index) != 0) {
    // -1 marks "none found". The search wants an existing record as well as timestamp 0, so that,
    // as in Init, a plot without a record is not offered.
    index = -1;
    for (size_t i = 0; i < lands.size() && i < 9; ++i)
      if (land.GetLandInfo(int(i)) && land.GetTimestamp(int(i)) == 0) {
        index = int(i);
        break;
      }
    if (index < 0) return;
  }
  if (LandAttr* plot = lands[size_t(index)].get()) plot->SetByStatus(LandStatus::Lock);
}

void FarmController::ShowMantureAni() {
  for (auto& ref : lands)
    if (LandAttr* plot = ref.get(); plot && (plot->Status() == LandStatus::Mini || plot->Status() == LandStatus::Mid))
      plot->ShowManureAni();
}

// `num` is counted from the displayed statuses at the tap and carried by value through both
// callbacks, so the result names the plots that were mature then, whatever changes while the
// request runs.
void FarmController::OnClickClaimAll() {
  int num = 0;
  for (auto& ref : lands)
    if (LandAttr* plot = ref.get(); plot && plot->Status() == LandStatus::Mature) ++num;
  if (num == 0) {
    UICenter::Show<MessagePanel>(std::string("当前无可收获作物"));
    return;
  }
  auto* panel = UICenter::Show<LandEventPanel>();
  if (!panel) return;
  panel->Init(LandEvent::CLAIMALL, [this, w = watch(), num] {
    FarmService::LandClaimAll([this, w, num](int chips) {
      if (!w.alive()) return;
      if (GuideController* guide = GuideController::Instance()) guide->CompleteGuide(1);
      // The redraw waits for the result panel to close; if that panel does not open, `closed` runs
      // at once so that the refresh is not lost.
      auto closed = [this, w] {
        if (!w.alive()) return;
        Init();
        EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateOrder);
      };
      // Ten vegetables select the all-vegetables picture; the count shows the plots harvested.
      if (auto* result = UICenter::Show<RedBagRewardPanel>())
        result->Init(false, chips, closed, 10, VegType::FanQie)->InitClaimAll(num);
      else
        closed();
    });
  }, "");
}

void FarmController::FlySF() {
  ZBSound2D::PlayEffectOneShot(AudioID::eff_sf, 1);
  eng::App& app = Context::current().app();
  // The plots are chosen when this fires, not when it is scheduled, so a refresh within the 1.8
  // seconds decides which of them still count as growing.
  app.scheduler().after(eng::realSeconds(1.8), [this] { ShowMantureAni(); }, eng::Owner(this));
  eng::SkeletonAnimation* spine = spine_sf.get();
  if (!spine) {
    Init();
    return;
  }
  spine->node()->setActive(true);
  eng::Ref<eng::SkeletonAnimation> ref(spine);
  // Controller and skeleton are checked separately, as either may be gone when the animation ends.
  spine->setAnimation("animation", false, [this, ref, w = watch()] {
    if (w.alive()) Init();
    if (eng::SkeletonAnimation* s = ref.get()) {
      s->clearTracks();
      s->node()->setActive(false);
    }
  });
}

}  // namespace farm
