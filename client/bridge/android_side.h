#pragma once
// What the game needs of the Android side of the app, in one interface: the bridge class's
// three entry points and the messages it queues for the game, the ad utility's listener, the
// share class, the local-notification facility, the application's meta-data and the device
// facts a phone's engine would read. The Android side implements it, the host connects it
// (ZBUtils::Connect), and only client/bridge calls it: every other folder goes through ZBUtils.
// Action codes are the shared table of common/bridge/actions.h.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace farm {

// The game's ad-show listener ("OnAdShow", "OnInit"). The Android side may call it on any thread.
struct AdShowListener {
  std::function<void(const std::string& adInfo)> onAdShow;
  std::function<void()> onInit;
};

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  int importance = 3;
  bool bypassDnd = false;
  bool showBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  int lockscreenVisibility = 0;
};

struct ScheduledNotification {
  int id = 0;
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  std::string group;
  std::string channel;
  std::chrono::system_clock::time_point fireTime;
  std::chrono::seconds repeatInterval{0};
};

// What the device says about itself without a bridge call.
struct AndroidDevice {
  std::string deviceId;       // the unique device identifier
  std::string advertisingId;
  std::string os;
  std::string model;
  std::string timeZone;       // an IANA zone id
};

class AndroidSide {
 public:
  using Deliver = std::function<void(const std::string& message)>;

  virtual ~AndroidSide() = default;

  // The bridge class: a call, a call acknowledged with "tag#$##$#action", and an ask.
  virtual void callVoid(int action, std::string text) = 0;
  virtual void callVoidCallback(int action, int tag, std::string text) = 0;
  virtual std::string callString(int action, std::string text) = 0;
  // Main thread, once per frame: every queued message to `deliver` and every listener call to
  // the listener, in the order they were posted. Returns the count handed over.
  virtual size_t poll(const Deliver& deliver) = 0;

  // The ad utility class's listener; registering again replaces it.
  virtual void initAdShowListener(AdShowListener listener) = 0;

  // The share class by method name; only "isFilePermission" answers text.
  virtual std::optional<std::string> callShare(std::string_view method, const std::vector<std::string>& args) = 0;

  // The local-notification facility.
  virtual void registerNotificationChannel(NotificationChannel channel) = 0;
  virtual void scheduleNotification(ScheduledNotification notification) = 0;
  virtual void cancelAllNotifications() = 0;

  // The application's meta-data; a key that is not there is nullopt, never "".
  virtual std::optional<std::string> metaData(std::string_view key) const = 0;
  virtual AndroidDevice deviceFacts() const = 0;
};

}  // namespace farm
