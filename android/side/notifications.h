#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/bridge/android_side.h"

namespace android {

// The records of the bridge's interface.
using NotificationChannel = farm::NotificationChannel;
using ScheduledNotification = farm::ScheduledNotification;

// The device's local-notification facility. Nothing is shown on a desktop; channels and the
// schedule are kept in `file` (JSON), and like on a device they survive a restart of the
// app until it cancels them.
class Notifications {
 public:
  // The channel the Android side makes for the permanent notification.
  static constexpr const char* kStaticChannel = "tivnu";

  explicit Notifications(std::string file);

  void cancelAll();
  // A channel with an id already registered is updated in place.
  void registerChannel(NotificationChannel channel);
  // A notification with an id already scheduled replaces it.
  void schedule(ScheduledNotification notification);
  // The permanent notification of the given build variant; it brings its channel.
  void openStaticNotification(int packageNum);

  const std::vector<NotificationChannel>& channels() const { return channels_; }
  const std::vector<ScheduledNotification>& scheduled() const { return scheduled_; }
  std::optional<int> staticNotificationPackage() const { return staticPackage_; }
  const std::string& file() const { return file_; }

 private:
  void load();
  void save() const;

  std::string file_;
  std::vector<NotificationChannel> channels_;
  std::vector<ScheduledNotification> scheduled_;
  std::optional<int> staticPackage_;
};

}  // namespace android
