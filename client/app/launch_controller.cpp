/*
 * Takes the launch screen from start-up to the upgrade check's answer. onCreate sets up JSON, the
 * API hooks and the SDKs and then listens for the two answer events; onStart sends the check and
 * starts a repeating look at whether it was answered. CheckComplete moves on to the main scene,
 * CheckCompleteForce shows the update panel, and both set answered_ and cancel the timer so that
 * RetryUnanswered sends nothing more.
 */
#include "client/app/launch_controller.h"

#include "client/account/common_service.h"
#include "client/account/game_const.h"
#include "client/app/api_hooks.h"
#include "client/ads/ad_center.h"
#include "client/ads/android_native.h"
#include "client/ads/local_notifications.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/event_center.h"
#include "client/core/records/json_interface.h"
#include "client/core/utils/utils.h"
#include "client/net/api.h"
#include "client/net/update_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"

namespace farm {

eng::Status LaunchController::load(eng::Fields& f) {
  f.ref("updatePanel", updatePanel);
  if (f.has("hint")) f.ref("hint", hint);
  f.asset("mulpackage", "data", mulpackage);
  return {};
}

void LaunchController::onCreate() {
  // The main scene follows unless an update is forced: its files are read during the check.
  Context::current().app().scenes().prepare("Main");
  InitJson();
  InitGame();
  InitSDK();
  auto& bus = EventCenter::Get(GameElement::Default);
  // The listeners are in place before onStart sends the check, so its answer cannot be missed.
  // onDestroy has to remove them with the same pairs of object and method.
  bus.Add(EventID::CheckUpdateComplete, ActionDo::Bind(this, &LaunchController::CheckComplete));
  bus.Add(EventID::CheckUpdateForce, ActionDo::Bind(this, &LaunchController::CheckCompleteForce));
}

void LaunchController::onDestroy() {
  auto& bus = EventCenter::Get(GameElement::Default);
  bus.Remove(EventID::CheckUpdateComplete, ActionDo::Bind(this, &LaunchController::CheckComplete));
  bus.Remove(EventID::CheckUpdateForce, ActionDo::Bind(this, &LaunchController::CheckCompleteForce));
}

void LaunchController::onStart() {
  CommonService::UpgradeCheck();
  retry_ = Context::current().app().scheduler().every(eng::realSeconds(kRetrySeconds), [this] { RetryUnanswered(); }, this);
}

void LaunchController::RetryUnanswered() {
  API* api = API::Get();
  // While a request is still pending, this look passes without sending or counting, so checks do
  // not pile up. With looks every 3 seconds, a check that fails at second 10 is sent again at
  // about second 12.
  if (answered_ || !api || api->PendingRequests() > 0) return;
  ++retries_;
  if (eng::Node* n = hint.get())
    if (auto* text = n->getComponent<eng::Text>()) text->setText("网络不给力，正在重试…（第" + std::to_string(retries_) + "次）");
  CommonService::UpgradeCheck();
}

void LaunchController::InitJson() { JsonInterface::RegisterLaunchImporters(); }

void LaunchController::InitGame() {
  // The hooks go in before Setup, so the transport has its common parameters from the start.
  apiHooks_ = InstallApiHooks(watch());
  if (API* api = API::Get()) api->Setup();
}

void LaunchController::InitSDK() {
  Debuger::SetEnableLog(GameConst::IsDebug());
  AdCenter::Subscribe();
  LocalNotifications::InitNotification();
  BuglyTool::Init(AndroidMultipleChannelManager::GetParams("BUGLY").value_or(""));
}

void LaunchController::CheckNet() { CommonService::UpgradeCheck(); }
void LaunchController::CheckUpdate() { CommonService::UpgradeCheck(); }

// The switch happens at the end of this frame; the listener's calls wait for the main scene.
void LaunchController::CheckComplete() {
  answered_ = true;
  retry_.cancel();
  Context::current().app().world().requestScene("Main");
  AndroidNative::InitListener();
}

void LaunchController::CheckCompleteForce() {
  answered_ = true;
  retry_.cancel();
  // The panel says what to do; the line under it would still say "checking".
  UITool::SetActive(hint.get(), false);
  if (UpdatePanel* panel = updatePanel.get()) {
    // The address and the failure handler are set before the panel becomes active, so it does not
    // appear without them.
    panel->SetUrl(UpgradeExt::UpdateUrl());
    panel->onNotOpened = [] { Toast::Message("没有可以打开网页的浏览器", 1.2f); };
    panel->node()->setActive(true);
  }
}

}  // namespace farm
