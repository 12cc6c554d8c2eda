/*
 * Matches the player's order against the slots on screen and turns a fully met order into a
 * delivery. Init is the one redraw: the UpdateOrder event and a successful delivery both run it,
 * and it stores the count of met needs that OnClickGet checks. The handler added in onCreate is
 * removed in onDestroy, so both Bind calls must name the same method.
 */
#include "client/farm/order_controller.h"

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/farm/farm_service.h"
#include "client/play/fly_in.h"
#include "client/play/guide_controller.h"
#include "client/play/order_attr.h"
#include "client/play/veg_script.h"
#include "client/ui/message_panel.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"

namespace farm {

namespace {
EventCenter& bus() { return EventCenter::Get(GameElement::Default); }
}  // namespace

eng::Status OrderController::load(eng::Fields& f) {
  f.asset("vegResource", "data", vegResource);
  f.refs("orderList", orderList);
  return {};
}

void OrderController::onCreate() {
  btn_get = TransformExt::FindButton(node(), "btn_get");
  img_redpoint = node()->find("btn_get/img_redpoint");
  TransformExt::BindClick(node(), "btn_get", [this] { OnClickGet(); }, watch());
  bus().Add(EventID::UpdateOrder, ActionDo::Bind(this, &OrderController::Init));
}

void OrderController::onDestroy() {
  // Without an installed context the bus is not touched and the removal is skipped.
  if (Context::installed()) bus().Remove(EventID::UpdateOrder, ActionDo::Bind(this, &OrderController::Init));
}

void OrderController::Init() {
  info = Player::Get().OrderInfo();
  complete = 0;
  const VegScript* veg = VegScript::Find(vegResource);
  size_t needs = info.order_need.size();
  for (size_t a = 0; a < orderList.size(); ++a) {
    OrderAttr* slot = orderList[a].get();
    // Needs and slots pair up by position; a need whose slot is missing is not counted, so the
    // order stays incomplete.
    if (!slot) continue;
    if (a < needs) {
      const OrderNeedBean& need = info.order_need[a];
      UITool::SetActive(slot->node(), true);
      // Need types lie 20 above VegType: type 23 takes the icon of VegType 3.
      std::string icon = veg ? veg->GetIconSpr(VegType(need.type - 20)) : "";
      // One call both draws the slot and reports whether its need is met.
      if (slot->Init(icon, need)) ++complete;
    } else {
      UITool::SetActive(slot->node(), false);
    }
  }
  // An order with no needs is ready at once.
  if (size_t(complete) < needs) {
    UITool::SetActive(img_redpoint, false);
  } else {
    UITool::SetActive(img_redpoint, true);
    if (GuideController* guide = GuideController::Instance()) guide->TryTriggerGuide(3);
  }
}

void OrderController::OnClickGet() {
  // Uses the count from the last Init: 2 of 3 needs met stops here with the message.
  if (size_t(complete) < info.order_need.size()) {
    Message::Show("还有任务没有完成", 0);
    return;
  }
  if (GuideController* guide = GuideController::Instance()) guide->CompleteGuide(3);
  // The loading cover takes every tap while the delivery is under way, so it goes once.
  FarmService::OrderComplete([this, w = watch()] {
    if (!w.alive()) return;
    Init();
    FlyIn::Key(btn_get ? btn_get->node() : node());
    ZBSound2D::PlayEffectOneShot(AudioID::eff_lingjiang, 1.0f);
  });
}

}  // namespace farm
