#include "client/core/utils/utils.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/text/qstring.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto.h"
#include "engine/json/json.h"
#include "engine/random/random.h"
#include "engine/scene/node.h"

namespace farm {
namespace {

struct UtilsState {
  std::optional<double> nowMs;
  std::optional<int64_t> localOffset;
  std::optional<std::string> deviceInfo;
  eng::Random nonces = eng::Random::fresh();  // seeded once, from entropy: nonces never repeat within a tick
};

UtilsState* state() { return Context::installed() ? &Context::current().singleton<UtilsState>() : nullptr; }

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string pad(int64_t v, size_t width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (s.size() < width) s.insert(s.begin(), '0');
  return (v < 0 ? "-" : "") + s;
}

eng::App& app() { return Context::current().app(); }

}  // namespace

double Utils::NowMs() {
  if (auto* s = state(); s && s->nowMs) return *s->nowMs;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return double(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) / 1000.0;
}

void Utils::SetNowMsForTests(std::optional<double> ms) {
  if (auto* s = state()) s->nowMs = ms;
}

int64_t Utils::RoundStamp(double elapsed) {
  double f = std::floor(elapsed);
  double diff = elapsed - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0)) f += 1;
  return static_cast<int64_t>(f);
}

int64_t Utils::GetTimeStamp(bool bflag) {
  double ms = NowMs();
  return RoundStamp(bflag ? ms / 1000.0 : ms);
}

std::string Utils::GetDateStrByTimeDt(int64_t timeDt, bool isHours) {
  int64_t hours = (timeDt / 3600) % 24;  // the hours-of-day component: whole days dropped
  int64_t minutes = (timeDt / 60) % 60;
  int64_t seconds = timeDt % 60;
  if (isHours) return QString::Format("{0:D2}:{1:D2}:{2:D2}", hours, minutes, seconds);
  return QString::Format("{0:D2}:{1:D2}", minutes + 60 * hours, seconds);
}

int64_t Utils::LocalOffsetSeconds(int64_t at) {
  if (auto* s = state(); s && s->localOffset) return *s->localOffset;
  std::time_t t = static_cast<std::time_t>(at);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

void Utils::SetLocalOffsetForTests(std::optional<int64_t> seconds) {
  if (auto* s = state()) s->localOffset = seconds;
}

std::optional<int64_t> Utils::DaysFromCivil(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                         std::chrono::day{unsigned(day)}};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

std::string Utils::GetTimestampFormat(int64_t timestamp, std::string_view format) {
  int64_t local = timestamp + LocalOffsetSeconds(timestamp);
  int64_t days = floorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  const int64_t year = int(date.year());
  const unsigned month = unsigned(date.month()), day = unsigned(date.day());
  int64_t hour = secs / 3600, minute = (secs / 60) % 60, second = secs % 60;

  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'y': out += run <= 2 ? pad(year % 100, run) : pad(year, run); break;
      case 'M': out += pad(month, run >= 2 ? 2 : 1); break;
      case 'd': out += pad(day, run >= 2 ? 2 : 1); break;
      case 'H': out += pad(hour, run >= 2 ? 2 : 1); break;
      case 'h': out += pad(hour % 12 == 0 ? 12 : hour % 12, run >= 2 ? 2 : 1); break;
      case 'm': out += pad(minute, run >= 2 ? 2 : 1); break;
      case 's': out += pad(second, run >= 2 ? 2 : 1); break;
      case '\'':
      case '"': {
        size_t end = format.find(c, i + 1);
        if (end == std::string_view::npos) end = format.size();
        out.append(format.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case '\\':
        if (i + 1 < format.size()) out.push_back(format[i + 1]);
        i += 2;
        continue;
      default: out.append(run, c); break;
    }
    i += run;
  }
  return out;
}

bool Utils::IsJson(std::string_view json) {
  if (json.empty() || json.front() != '{') return false;
  return eng::parseJson(json, "IsJson").ok();
}

double Utils::FormatReven(std::string_view str) {
  std::string s(str);
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return 0;
  s = s.substr(b, e - b + 1);
  const char* begin = s.c_str();
  char* end = nullptr;
  double d = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || !std::isfinite(d)) return 0;
  return d;
}

std::string Utils::CutString(std::string_view str, int len) {
  if (len < 0) len = 0;
  size_t points = 0;
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < str.size(); ++i) {
    if ((static_cast<unsigned char>(str[i]) & 0xC0) == 0x80) continue;
    if (points == static_cast<size_t>(len)) {
      cut = i;
      break;
    }
    ++points;
  }
  if (cut == std::string_view::npos) return std::string(str);
  return std::string(str.substr(0, cut)) + "...";
}

std::string Utils::GetRandomString() {
  std::string out;
  UtilsState* s = state();
  eng::Random local = eng::Random::fresh();
  eng::Random& rng = s ? s->nonces : local;
  for (int i = 0; i < 6; ++i) out.push_back(SOURCE[rng.nextInt(0, 62)]);
  return out;
}

std::string Utils::GetMD5Hash(std::string_view content) { return eng::crypto::md5Hex(content); }

std::string Utils::GetDeviceInfo() {
  UtilsState* s = state();
  if (s && s->deviceInfo) return *s->deviceInfo;
  std::string os, model = GetDeviceModel();
  Context* ctx = Context::installed() ? &Context::current() : nullptr;
  if (ctx && ctx->onAndroid && ctx->androidDevice) {
    os = ctx->androidDevice->os;
  } else {
    struct utsname u {};
    os = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "Linux";
  }
  char host[256] = {0};
  std::string name = gethostname(host, sizeof host - 1) == 0 ? std::string(host) : "Desktop";
  eng::Json j = eng::Json::object();
  j["os"] = os;
  j["name"] = name;
  j["model"] = model;
  std::string text = eng::dumpJson(j);
  if (s) s->deviceInfo = text;
  return text;
}

std::string Utils::GetDeviceModel() {
  Context* ctx = Context::installed() ? &Context::current() : nullptr;
  return ctx && ctx->onAndroid && ctx->androidDevice ? ctx->androidDevice->model : "Desktop";
}

std::optional<std::string> Utils::GetTimeZone() {
  if (!Context::installed()) return std::nullopt;
  Context& ctx = Context::current();
  if (!ctx.onAndroid || !ctx.androidDevice) return std::nullopt;
  const std::string& zone = ctx.androidDevice->timeZone;
  if (zone.empty()) return std::nullopt;
  return zone;
}

// No Part reads it, and the stand-in does not expose its package's version code.
int32_t Utils::GetVersionCode() { return 0; }

std::string Utils::UrlEncode(std::string_view text) { return eng::crypto::urlEncode(text); }
std::string Utils::UrlDecode(std::string_view text) { return eng::crypto::urlDecode(text); }

eng::Timer Utils::DelayUpdateAction(std::function<void()> action, float delay, eng::Owner owner) {
  return app().scheduler().after(eng::realSeconds(delay), std::move(action), std::move(owner));
}
eng::Timer Utils::DelayAction(std::function<void()> action, float delay, eng::Owner owner) {
  return app().scheduler().after(eng::gameSeconds(delay), std::move(action), std::move(owner));
}
eng::Timer Utils::DelayToInvoke(std::function<void()> action, float delaySeconds, eng::Owner owner) {
  return app().scheduler().after(eng::gameSeconds(delaySeconds), std::move(action), std::move(owner));
}

void Utils::DelayShow(eng::Node* node, float delayTime) {
  if (!node) return;
  node->setActive(false);
  eng::Ref<eng::Node> ref(node);
  app().scheduler().after(
      eng::realSeconds(delayTime),
      [ref] {
        if (eng::Node* n = ref.get()) n->setActive(true);
      },
      eng::Owner(node));
}

int32_t RangeExtension::Last(const Range& range) {
  if (range.count <= 0) eng::log::error("Range is invalid");
  return range.from + range.count - 1;
}

void BuglyTool::Init(const std::string& appId) {
  eng::log::info("Bugly: debug mode off");
  eng::log::info("Bugly: init with app id '" + appId + "'");
  eng::log::info("Bugly: capture unhandled exceptions on");
}

struct Async::State {
  std::atomic<bool> done{false};
  std::thread thread;
};

Async::Async(std::function<void()> action) : state_(new State) {
  State* s = state_;
  s->thread = std::thread([s, action = std::move(action)] {
    if (action) action();
    s->done.store(true, std::memory_order_release);
  });
}

Async::~Async() {
  if (state_->thread.joinable()) state_->thread.join();
  delete state_;
}

bool Async::keepWaiting() const { return !state_->done.load(std::memory_order_acquire); }

WaitForSecondsRealtime::WaitForSecondsRealtime(float time) : until_(app().clock().realTime() + time) {}
bool WaitForSecondsRealtime::keepWaiting() const { return app().clock().realTime() < until_; }

}  // namespace farm
