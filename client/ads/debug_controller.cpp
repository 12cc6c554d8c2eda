/*
 * Starts an interstitial from a button press once one is loaded, and shows a toast otherwise. The
 * full-screen button calls the bridge directly, while the ordinary one goes through
 * AdCenter::TryShowInter.
 */
#include "client/ads/debug_controller.h"

#include "client/ads/ad_center.h"
#include "client/bridge/zb_utils.h"
#include "client/core/debuger.h"
#include "client/ui/toast.h"

namespace farm {

void DebugController::OnClickFullInter() {
  if (ZBUtils::IsFullInterReady()) ZBUtils::PlayFullInter();
  else Toast::Message("全屏插屏尚未加载完成", 1.2f);
}

void DebugController::OnClickInter() {
  if (!ZBUtils::IsInterADReady()) {
    Toast::Message("插屏尚未加载完成", 1.2f);
    return;
  }
  Debuger::Log("anythink:播放插屏");
  AdCenter::TryShowInter(false);
}

void registerAdComponents(eng::ComponentRegistry& registry) { registry.add<DebugController>("DebugController"); }

}  // namespace farm
