/*
 * Connects the ad-show listener to the inbox, and the inbox to the ad centre on the main thread.
 */
#include "client/bridge/android_native.h"

#include "android/side/stand_in.h"
#include "client/bridge/ad_center.h"
#include "client/bridge/ad_show_inbox.h"
#include "client/core/context.h"

namespace farm {

void AndroidNative::InitListener() {
  Context& context = Context::current();
  if (!context.onAndroid || !context.androidSide) return;
  AdShowListenerSlot& slot = context.singleton<AdShowListenerSlot>();
  slot.consumer = [](const std::string& adInfo) { AdCenter::OnADShow(adInfo); };
  // Held weakly: once the context and its inbox are gone, lock() gives null and a late text is
  // dropped.
  std::weak_ptr<AdShowInbox> inbox = slot.inbox;
  android::AdShowListener listener;
  listener.onAdShow = [inbox](const std::string& adInfo) {
    if (auto live = inbox.lock()) live->post(adInfo);
  };
  listener.onInit = [] { OnInit(); };
  context.androidSide->initAdShowListener(std::move(listener));
}

}  // namespace farm
