#include "client/ads/local_notifications.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ads_fixture.h"
#include "client/core/utils/utils.h"

namespace farm::testing {
namespace {

constexpr int64_t kShanghai = 8 * 3600;

// Unix milliseconds of a local wall-clock time at UTC+8.
int64_t LocalMs(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, so the offset is taken off: 12:30 local time is 04:30 UTC.
  return (int64_t(timegm(&tm)) - kShanghai) * 1000 + ms;
}

class Notifications : public AdsTest {
 protected:
  Notifications() { Utils::SetLocalOffsetForTests(kShanghai); }
};

// Only hour and minute are replaced; now's seconds and milliseconds stay. A target minute not
// later than the current one moves to the next day, so 12:30:05 asked for 12:30 gives 12:30:05
// tomorrow.
TEST_F(Notifications, FireTimesAcrossTheDayBoundary) {
  struct Case {
    const char* name;
    int64_t now;
    int hour, minute;
    int64_t fires;
  };
  const Case cases[] = {
      {"a minute before: today, with now's seconds", LocalMs(2026, 12, 24, 12, 29, 40, 250), 12, 30,
       LocalMs(2026, 12, 24, 12, 30, 40, 250)},
      {"later the same day", LocalMs(2026, 12, 24, 12, 29, 40), 18, 30, LocalMs(2026, 12, 24, 18, 30, 40)},
      {"the same minute counts as passed", LocalMs(2026, 12, 24, 12, 30, 5), 12, 30, LocalMs(2026, 12, 25, 12, 30, 5)},
      {"late at night: tomorrow", LocalMs(2026, 12, 24, 23, 59, 0), 12, 30, LocalMs(2026, 12, 25, 12, 30, 0)},
      {"across the year's end", LocalMs(2026, 12, 31, 23, 59, 59), 18, 30, LocalMs(2027, 1, 1, 18, 30, 59)},
      {"across a month's end", LocalMs(2027, 2, 28, 19, 0, 0), 18, 30, LocalMs(2027, 3, 1, 18, 30, 0)},
      // Just after local midnight the UTC date is still yesterday's.
      {"just after local midnight", LocalMs(2026, 12, 25, 0, 10, 0), 12, 30, LocalMs(2026, 12, 25, 12, 30, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalNotifications::FireTimeMs(c.now, c.hour, c.minute), c.fires) << c.name;
}

TEST_F(Notifications, EveryLaunchReplacesTheTwoDailyReminders) {
  Utils::SetNowMsForTests(double(LocalMs(2026, 12, 24, 12, 29, 40)));
  LocalNotifications::InitNotification();
  // The second launch must replace the reminders under their ids, leaving two and not four.
  LocalNotifications::InitNotification();
  const auto& facility = side().notifications();
  ASSERT_EQ(facility.scheduled().size(), 2u);
  const auto& noon = facility.scheduled()[0];
  EXPECT_EQ(noon.id, 20001);
  EXPECT_EQ(noon.title, "有新的作物成熟啦！");
  EXPECT_EQ(noon.channel, "tivnu");
  EXPECT_EQ(noon.group, "BORTAN");
  EXPECT_EQ(noon.repeatInterval, std::chrono::hours(24));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(noon.fireTime.time_since_epoch()).count(),
            LocalMs(2026, 12, 24, 12, 30, 40));
  const auto& evening = facility.scheduled()[1];
  EXPECT_EQ(evening.id, 20002);
  // rfind at position 0 tests for the prefix. It is an ASSERT because the number is cut out right
  // behind it.
  ASSERT_EQ(evening.text.rfind("刚才已有", 0), 0u);
  // size() counts bytes, as substr does, and stoi stops at the first character that is no digit.
  int users = std::stoi(evening.text.substr(std::string("刚才已有").size()));
  EXPECT_GE(users, 1500);
  EXPECT_LE(users, 2499);
  ASSERT_EQ(facility.channels().size(), 2u);  // "vuk" and the permanent notification's "tivnu"
  EXPECT_EQ(facility.staticNotificationPackage(), 1);
}

}  // namespace
}  // namespace farm::testing
