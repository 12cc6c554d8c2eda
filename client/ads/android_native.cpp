/*
 * Routes the Android side's ad-show reports through the current context's inbox to
 * AdCenter::OnADShow, which the slot holds as the inbox's consumer.
 */
#include "client/ads/android_native.h"

#include "client/ads/ad_center.h"
#include "client/bridge/ad_show_inbox.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"

namespace farm {

void AndroidNative::InitListener() {
  Context& context = Context::current();
  AndroidSide* side = ZBUtils::Side();
  if (!side) return;
  AdShowListenerSlot& slot = context.singleton<AdShowListenerSlot>();
  slot.consumer = [](const std::string& adInfo) { AdCenter::OnADShow(adInfo); };
  // Held weakly, so a listener that outlives the inbox drops its report.
  std::weak_ptr<AdShowInbox> inbox = slot.inbox;
  AdShowListener listener;
  listener.onAdShow = [inbox](const std::string& adInfo) {
    if (auto live = inbox.lock()) live->post(adInfo);
  };
  listener.onInit = [] { OnInit(); };
  side->initAdShowListener(std::move(listener));
}

}  // namespace farm
