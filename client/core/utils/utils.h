#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/time/owner.h"
#include "engine/time/scheduler.h"

namespace eng {
class Node;
}

namespace farm {

// The shared helpers. Delayed actions run on the installed Context's scheduler; each
// takes an owner (default: none) so that an action of a destroyed panel is dropped unrun.
class Utils {
 public:
  static constexpr const char* SOURCE = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

  // Since 1970-01-01 00:00 UTC, in seconds (true) or milliseconds (false); the elapsed time
  // as a double is rounded to the nearest whole unit, ties to even.
  static int64_t GetTimeStamp(bool bflag);
  // The rounding step on its own: `elapsed` in the unit wanted.
  static int64_t RoundStamp(double elapsed);
  // Milliseconds since the epoch as a double: the machine's clock, or the value set here
  // (tests; the server-time tests). Lives in the installed Context.
  static double NowMs();
  static void SetNowMsForTests(std::optional<double> ms);

  // 3725 → "01:02:05" (isHours) or "62:05"; whole days are dropped.
  static std::string GetDateStrByTimeDt(int64_t timeDt, bool isHours);
  // Local time of the epoch plus `timestamp` seconds with a pattern of yyyy, yy, MM, M, dd, d,
  // HH, H, hh, h, mm, m, ss, s; other characters as they are, '...' quoted literally.
  static std::string GetTimestampFormat(int64_t timestamp, std::string_view format);
  // Days since 1970-01-01 of a proleptic Gregorian date; none for a date that does not exist
  // ("2026-02-31").
  static std::optional<int64_t> DaysFromCivil(int year, int month, int day);
  // The local offset from UTC in seconds: the machine's, or the value set here (tests).
  static int64_t LocalOffsetSeconds(int64_t atUnixSeconds);
  static void SetLocalOffsetForTests(std::optional<int64_t> seconds);

  static bool IsJson(std::string_view json);
  // Decimal number with optional exponent ("1.5E-05"); 0 when it does not parse.
  static double FormatReven(std::string_view str);
  // Counts code points.
  static std::string CutString(std::string_view str, int len);
  // 6 symbols of SOURCE from one generator seeded from entropy (no repeats within one clock tick).
  static std::string GetRandomString();
  static std::string GetMD5Hash(std::string_view content);
  // {"os": ..., "name": ..., "model": ...}, cached in the Context.
  static std::string GetDeviceInfo();
  // The Android side's device model, "Desktop" elsewhere.
  static std::string GetDeviceModel();
  // The Android side's time-zone id; empty optional off Android or on failure.
  static std::optional<std::string> GetTimeZone();
  static int32_t GetVersionCode();  // 0 off Android

  // Percent-encoding (upper-case hex) and its inverse.
  static std::string UrlEncode(std::string_view text);
  static std::string UrlDecode(std::string_view text);

  // Real time (unscaled).
  static eng::Timer DelayUpdateAction(std::function<void()> action, float delay, eng::Owner owner = eng::Owner::none());
  // Game time.
  static eng::Timer DelayAction(std::function<void()> action, float delay, eng::Owner owner = eng::Owner::none());
  // The routine form: game time, then `action`.
  static eng::Timer DelayToInvoke(std::function<void()> action, float delaySeconds, eng::Owner owner = eng::Owner::none());
  // Hides the node now and shows it again after `delayTime` real seconds (dropped if it died).
  static void DelayShow(eng::Node* node, float delayTime);
};

// RangeExtension.
struct Range {
  int32_t from = 0;
  int32_t count = 0;
};
class RangeExtension {
 public:
  // from + count - 1; an empty range is a usage error: logged as "Range is invalid" and
  // answered with from - 1 (callers treat it as "no overlap").
  static int32_t Last(const Range& range);
  static bool Contains(const Range& range, int32_t num) { return range.from <= num && num < range.from + range.count; }
};

// Crash reporting start-up with the build's "BUGLY" meta-data: the stand-in logs the three calls.
class BuglyTool {
 public:
  static void Init(const std::string& appId);
};

// Wait conditions for code that polls every frame (keepWaiting() true = not done yet).
// Async starts the action on its own thread; done once it returned. Joins on destruction.
class Async {
 public:
  explicit Async(std::function<void()> action);
  ~Async();
  Async(const Async&) = delete;
  Async& operator=(const Async&) = delete;
  bool keepWaiting() const;

 private:
  struct State;
  State* state_;
};
// Done once `time` seconds of the Context's real clock passed since it was made.
class WaitForSecondsRealtime {
 public:
  explicit WaitForSecondsRealtime(float time);
  bool keepWaiting() const;

 private:
  double until_;
};

}  // namespace farm
