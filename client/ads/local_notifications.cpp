/*
 * Sets up the reminders at launch through the Android side, which is null off Android, so nothing
 * is scheduled there. InitNotification clears the old ones, opens the permanent notification,
 * registers a channel and hands two times and texts to SendNotication. That method builds a
 * notification whose first firing comes from FireTimeMs and which then repeats every 24 hours.
 */
#include "client/ads/local_notifications.h"

#include <chrono>

#include "client/account/game_const.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/utils/utils.h"
#include "engine/app/app.h"

namespace farm {
namespace {

constexpr int64_t kDayMs = 24 * 3600 * 1000LL;

// The Android side's notification facility; none off Android.
AndroidSide* Facility() { return ZBUtils::Side(); }

// Division rounded down rather than toward zero, so times before 1970 still fall in the right day:
// FloorDiv(-1, kDayMs) is -1 where plain division gives 0. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t LocalNotifications::FireTimeMs(int64_t nowUnixMs, int hour, int minute) {
  int64_t offsetMs = Utils::LocalOffsetSeconds(FloorDiv(nowUnixMs, 1000)) * 1000;
  int64_t local = nowUnixMs + offsetMs;
  int64_t dayStart = FloorDiv(local, kDayMs) * kDayMs;
  int64_t inDay = local - dayStart;
  int nowHour = int(inDay / 3600000), nowMinute = int(inDay / 60000 % 60);
  int64_t target = dayStart + (hour * 3600LL + minute * 60LL) * 1000 + inDay % 60000;
  // Hour and minute are compared as one number, 12:29 as 1229. Set for 12:30, a call at 12:29:50
  // fires today at 12:30:50, while one at 12:30:20 waits until 12:30:20 tomorrow, because an equal
  // minute counts as past.
  if (!(nowHour * 100 + nowMinute < hour * 100 + minute)) target += kDayMs;
  // Back to UTC with the offset that holds then (a day may cross a clock change).
  int64_t guess = target - offsetMs;
  return target - Utils::LocalOffsetSeconds(FloorDiv(guess, 1000)) * 1000;
}

void LocalNotifications::SendNotication(int hour, int minute, const std::string& title, const std::string& text,
                                        int id) {
  AndroidSide* facility = Facility();
  if (!facility) return;
  ScheduledNotification n;
  n.id = id;
  n.title = title;
  n.text = text;
  n.smallIcon = "icon_0";
  n.largeIcon = "icon_1";
  n.group = "BORTAN";
  n.channel = kSendChannel;
  int64_t fire = FireTimeMs(static_cast<int64_t>(Utils::NowMs()), hour, minute);
  n.fireTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(fire));
  n.repeatInterval = std::chrono::hours(24);
  facility->scheduleNotification(std::move(n));
}

void LocalNotifications::InitNotification() {
  AndroidSide* facility = Facility();
  if (!facility) {
    Debuger::Log("no local notifications off Android");
    return;
  }
  // Cancelling comes first, since later it would also remove what the lines below set up.
  facility->cancelAllNotifications();
  ZBUtils::OpenStaticNotication();
  NotificationChannel channel;
  channel.id = kChannelId;
  channel.name = GameConst::AppName();
  channel.description = "推送通知";
  channel.importance = 4;
  channel.lockscreenVisibility = 0;
  facility->registerNotificationChannel(std::move(channel));
  // Notifications that arrive while the game runs show nothing in the game.
  SendNotication(12, 30, "有新的作物成熟啦！", "免费收获作物，红包等你来拿!", 20001);
  int users = Context::current().app().random().nextInt(1500, 2500);
  SendNotication(18, 30, "免费领取一份微信现金", "刚才已有" + std::to_string(users) + "位用户进行了提现", 20002);
}

}  // namespace farm
