#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "android/side/ad_overlay.h"
#include "android/side/ad_sdk.h"
#include "android/side/callback_queue.h"
#include "android/side/device_identity.h"
#include "android/side/notifications.h"
#include "android/side/share_tools.h"
#include "android/side/wechat.h"
#include "client/bridge/android_side.h"

namespace android {

enum class Platform { Android, Desktop };

struct StandInOptions {
  Platform platform = Platform::Android;
  // The settings flag that says WeChat is present; read on the desktop platform only.
  bool wechatInstalled = false;
  // Default: WechatAuth::kCodePrefix followed by the device id.
  std::optional<std::string> wechatCode;
  std::optional<std::string> timeZone;  // default: the machine's zone
  std::string language = "zh";
  std::string packageName = "com.farm.dev";
  std::string versionName = "1.0.0";
  std::string versionCode = "1";
};

struct BridgeCall {
  int action = 0;
  std::string text;
};

// The Android side of the app, for hosts on this machine, behind the bridge's interface. It keeps its files under
// `dataRoot` (data/android_device.json, data/android_notifications.json, pictures/) and
// answers the game only through the bridge entry points and poll(). Main thread only, except
// queue(), which any thread may post to.
class StandIn : public farm::AndroidSide {
 public:
  StandIn(std::string dataRoot, std::map<std::string, std::string> metaData,
          StandInOptions options = {});
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // The bridge class's three static methods, by action code. Codes the game does not use
  // are logged and ignored (an empty answer for callString).
  void callVoid(int action, std::string text) override;
  // Runs the action like callVoid, then acknowledges with "tag#$##$#action".
  void callVoidCallback(int action, int tag, std::string text) override;
  std::string callString(int action, std::string text) override;

  // The listener registered with the ad utility class; its calls arrive through poll().
  void initAdShowListener(AdShowListener listener) override;
  const AdShowListener& adShowListener() const { return listener_; }

  // Once per frame on the main thread: hands every queued message to `deliver` and every
  // listener call to the listener, in the order they were posted.
  size_t poll(const Deliver& deliver) override;
  // Once per frame with the real time since the last frame (or simulated time, headless).
  void update(double realDt);

  // The application's meta-data; a key that is not there is nullopt, never "".
  std::optional<std::string> metaData(std::string_view key) const override;
  farm::AndroidDevice deviceFacts() const override;

  std::optional<std::string> callShare(std::string_view method, const std::vector<std::string>& args) override {
    return share_.call(method, args);
  }
  void registerNotificationChannel(NotificationChannel channel) override {
    notifications_.registerChannel(std::move(channel));
  }
  void scheduleNotification(ScheduledNotification notification) override {
    notifications_.schedule(std::move(notification));
  }
  void cancelAllNotifications() override { notifications_.cancelAll(); }

  // A message for the game exactly as given (the automation "android" command).
  void inject(std::string message) { queue_.postRaw(std::move(message)); }

  CallbackQueue& queue() { return queue_; }
  AdSdk& ads() { return ads_; }
  WechatAuth& wechat() { return wechat_; }
  Clipboard& clipboard() { return clipboard_; }
  ShareTools& share() { return share_; }
  Notifications& notifications() { return notifications_; }
  const DeviceIdentity& device() const { return device_; }
  // Observed, not owned.
  void setAdOverlay(AdOverlay* overlay) { ads_.setOverlay(overlay); }

  const std::optional<std::string>& userId() const { return userId_; }
  // The most recent calls into the bridge, oldest first (at most kJournalSize).
  static constexpr size_t kJournalSize = 256;
  const std::deque<BridgeCall>& journal() const { return journal_; }

 private:
  bool perform(int action, const std::string& text);
  std::optional<std::string> answer(int action);
  void record(int action, const std::string& text);

  StandInOptions options_;
  std::map<std::string, std::string> meta_;
  CallbackQueue queue_;
  DeviceIdentity device_;
  AdSdk ads_;
  WechatAuth wechat_;
  Clipboard clipboard_;
  ShareTools share_;
  Notifications notifications_;
  AdShowListener listener_;
  std::optional<std::string> userId_;
  std::deque<BridgeCall> journal_;
};

}  // namespace android
