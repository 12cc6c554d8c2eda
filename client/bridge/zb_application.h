#pragma once
#include <cstddef>
#include <string>

#include "client/bridge/multicast.h"
#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace farm {

// The always-present node the Android side addresses by name: it takes the bridge's
// "Native_Callback" messages and the application's background/foreground notifications.
// The first one created survives scene changes; a later one only renames its node.
class ZBApplication : public eng::Component {
 public:
  static constexpr const char* kNodeName = "_ZBLibraryBridge_";
  static constexpr int kTargetFrameRate = 60;
  static constexpr const char* kQuitLog = ">>>>>程序即将退出~";

  // The first ZBApplication created, while it lives.
  static ZBApplication* Instance();
  // The frame-rate target the host should pace frames to; 0 until a ZBApplication set it.
  static int TargetFrameRate();

  static Multicast<void()>& onApplicationDidEnterBackground();
  static Multicast<void()>& onApplicationWillEnterForeground();

  void onCreate() override;
  void onStart() override;
  void onLateUpdate(float dt) override;
  void onApplicationQuit() override;
  void onApplicationPause(bool) override {}

  // Called by the Android side by node and method name; passed on unchanged to the bridge.
  void Native_Callback(const std::string& param);

  // Overridable steps, in slot order. The two notifications fire their hooks when subscribed.
  virtual void SuperOnAwake();
  virtual void SuperOnStart();
  virtual void SuperLateUpdate() {}
  virtual void ApplicationDidEnterBackground();
  virtual void ApplicationWillEnterForeground();
  virtual void OnApplicationStart() {}

 private:
  eng::HookHandle published_;
};

// Once per frame on the main thread, as one of the App's hand-offs: hands every message the
// Android side (Context::current().androidSide) has queued to the "_ZBLibraryBridge_" node's
// Native_Callback, and every ad-listener call to its listener, in posting order. Off Android
// it does nothing. Returns how many were handed over.
size_t DeliverAndroidMessages();

void registerBridgeComponents(eng::ComponentRegistry& registry);

}  // namespace farm
