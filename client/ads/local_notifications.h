#pragma once
#include <cstdint>
#include <string>

namespace farm {

// The two daily reminders and the permanent notification, through the device's
// local-notification facility. Every launch cancels what was there and schedules afresh.
class LocalNotifications {
 public:
  static constexpr const char* kChannelId = "vuk";
  static constexpr const char* kSendChannel = "tivnu";  // made by the Android side with the permanent notification

  // Once per launch, from the SDK set-up. Off Android there is no facility: nothing happens.
  static void InitNotification();
  // One reminder repeating every 24 hours from the next local hour:minute.
  static void SendNotication(int hour, int minute, const std::string& title, const std::string& text, int id);

  // When a reminder for hour:minute set at `nowUnixMs` first fires, in Unix milliseconds: today
  // while the local hour and minute of now are before hour:minute, else tomorrow; the seconds
  // and fractions are those of now.
  static int64_t FireTimeMs(int64_t nowUnixMs, int hour, int minute);
};

}  // namespace farm
