/*
 * Carries what the Android side has queued to the game on the main thread. DeliverAndroidMessages
 * polls the side, finds the bridge node for each message and calls Native_Callback on its
 * component, which forwards the text to ZBUtils; after that it drains the ad-show inbox. The
 * component names its node in onCreate, and the first one also publishes itself and keeps its node
 * across scenes, so the lookup by name still succeeds after a scene change. The published
 * instance, frame-rate target and hook lists are singletons of the current Context.
 */
#include "client/bridge/zb_application.h"

#include "client/bridge/ad_show_inbox.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace farm {
namespace {

// Kept apart from the component, so code can subscribe or read the target before a ZBApplication
// exists.
struct ZBApplicationState {
  int targetFrameRate = 0;
  Multicast<void()> didEnterBackground;
  Multicast<void()> willEnterForeground;
};

ZBApplicationState& state() { return Context::current().singleton<ZBApplicationState>(); }
InstanceSlot<ZBApplication>& slot() { return Context::current().singleton<InstanceSlot<ZBApplication>>(); }

}  // namespace

ZBApplication* ZBApplication::Instance() { return slot().get(); }
int ZBApplication::TargetFrameRate() { return state().targetFrameRate; }
Multicast<void()>& ZBApplication::onApplicationDidEnterBackground() { return state().didEnterBackground; }
Multicast<void()>& ZBApplication::onApplicationWillEnterForeground() { return state().willEnterForeground; }

void ZBApplication::onCreate() {
  // The Android side addresses this node by name, whatever the scene calls it.
  node()->setName(kNodeName);
  if (slot().get()) return;
  SuperOnAwake();
}

void ZBApplication::SuperOnAwake() {
  state().targetFrameRate = kTargetFrameRate;
  published_ = slot().publish(this, watch());
  world().keepAcrossScenes(node());
}

// Only onCreate checks for an earlier instance: a second ZBApplication still runs its start and
// late-update steps.
void ZBApplication::onStart() { SuperOnStart(); }
void ZBApplication::SuperOnStart() { OnApplicationStart(); }
void ZBApplication::onLateUpdate(float) { SuperLateUpdate(); }

void ZBApplication::onApplicationQuit() { Debuger::Log(kQuitLog); }

void ZBApplication::Native_Callback(const std::string& param) { ZBUtils::Native_Callback(param); }

void ZBApplication::ApplicationDidEnterBackground() { state().didEnterBackground.fire(); }
void ZBApplication::ApplicationWillEnterForeground() { state().willEnterForeground.fire(); }

size_t DeliverAndroidMessages() {
  Context& context = Context::current();
  // Off Android this returns before the drain too, so texts already in the inbox stay there.
  if (!context.onAndroid || !context.androidSide) return 0;
  size_t handed = context.androidSide->poll([&context](const std::string& message) {
    // Looked up per message: a delivery may change scenes.
    eng::Node* target = context.app().world().findByName(ZBApplication::kNodeName);
    ZBApplication* app = target ? target->getComponent<ZBApplication>() : nullptr;
    // Covers both a missing node and a node of that name without the component. The message is
    // logged and dropped, not kept for a later frame.
    if (!app) {
      eng::log::warning(std::string("Native_Callback: no ") + ZBApplication::kNodeName + " for " + message);
      return;
    }
    app->Native_Callback(message);
  });
  // Listener calls that arrived on any thread, after the messages that came before them.
  AdShowListenerSlot& listener = context.singleton<AdShowListenerSlot>();
  return handed + listener.inbox->drain(listener.consumer);
}

void registerBridgeComponents(eng::ComponentRegistry& registry) { registry.add<ZBApplication>("ZBApplication"); }

}  // namespace farm
