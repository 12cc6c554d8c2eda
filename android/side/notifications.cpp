/*
 * Keeps channels, scheduled notifications and the permanent notification's package number in
 * memory, backed by one JSON file. The constructor loads that file once; after that memory leads,
 * and each public change edits it and then rewrites the whole file through save(). Channels and
 * scheduled entries are found by id with a linear search, so an updated entry keeps its place in
 * the list. Nothing here waits for a fire time.
 */
#include "android/side/notifications.h"

#include <ctime>
#include <filesystem>

#include "engine/base/log.h"
#include "engine/files/files.h"
#include "engine/json/json.h"

namespace android {
namespace {

using Clock = std::chrono::system_clock;

// Local wall-clock time without a zone offset, such as 2026-01-05T08:30:00. It depends on the
// machine's zone, so it is not used to restore a time.
std::string localText(Clock::time_point t) {
  std::time_t s = Clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

eng::Json channelJson(const NotificationChannel& c) {
  return eng::Json{{"id", c.id},
                   {"name", c.name},
                   {"description", c.description},
                   {"importance", c.importance},
                   {"bypass_dnd", c.bypassDnd},
                   {"show_badge", c.showBadge},
                   {"enable_lights", c.enableLights},
                   {"enable_vibration", c.enableVibration},
                   {"lockscreen_visibility", c.lockscreenVisibility}};
}

// The fire time is written twice: "fire_time" for a human reader, "fire_unix" as the value load()
// takes back. Fractions of a second are cut off, so a reloaded entry can differ from the one in
// memory by less than a second.
eng::Json notificationJson(const ScheduledNotification& n) {
  return eng::Json{
      {"id", n.id},
      {"title", n.title},
      {"text", n.text},
      {"small_icon", n.smallIcon},
      {"large_icon", n.largeIcon},
      {"group", n.group},
      {"channel", n.channel},
      {"fire_time", localText(n.fireTime)},
      {"fire_unix", std::chrono::duration_cast<std::chrono::seconds>(n.fireTime.time_since_epoch())
                        .count()},
      {"repeat_seconds", n.repeatInterval.count()}};
}

}  // namespace

Notifications::Notifications(std::string file) : file_(std::move(file)) { load(); }

// Called from the constructor only, so the lists start out empty. A missing file is a normal first
// start and passes without a warning.
void Notifications::load() {
  if (!eng::files::exists(file_)) return;
  auto text = eng::files::readAll(file_);
  // A read error is carried over into the parse result, so the one check below covers unreadable,
  // unparsable and non-object files.
  auto json = text ? eng::parseJson(*text, file_) : eng::Result<eng::Json>(text.error());
  if (!json || !json->is_object()) {
    eng::log::warning("android: " + file_ + ": unreadable notification record; starting empty");
    return;
  }
  // value() with defaults: a record written by an older stand-in may lack members.
  try {
    // The defaults cover absent members only; a member of the wrong type throws and ends in the
    // catch below.
    for (const auto& c : json->value("channels", eng::Json::array())) {
      NotificationChannel ch;
      ch.id = c.value("id", "");
      ch.name = c.value("name", "");
      ch.description = c.value("description", "");
      ch.importance = c.value("importance", 3);
      ch.bypassDnd = c.value("bypass_dnd", false);
      ch.showBadge = c.value("show_badge", false);
      ch.enableLights = c.value("enable_lights", false);
      ch.enableVibration = c.value("enable_vibration", false);
      ch.lockscreenVisibility = c.value("lockscreen_visibility", 0);
      channels_.push_back(std::move(ch));
    }
    for (const auto& n : json->value("scheduled", eng::Json::array())) {
      ScheduledNotification s;
      s.id = n.value("id", 0);
      s.title = n.value("title", "");
      s.text = n.value("text", "");
      s.smallIcon = n.value("small_icon", "");
      s.largeIcon = n.value("large_icon", "");
      s.group = n.value("group", "");
      s.channel = n.value("channel", "");
      s.fireTime = Clock::time_point(std::chrono::seconds(n.value("fire_unix", int64_t{0})));
      s.repeatInterval = std::chrono::seconds(n.value("repeat_seconds", int64_t{0}));
      scheduled_.push_back(std::move(s));
    }
    // save() writes null when no permanent notification was opened, so anything but an integer
    // leaves staticPackage_ empty.
    if (auto it = json->find("static_notification_package");
        it != json->end() && it->is_number_integer())
      staticPackage_ = it->get<int>();
  } catch (const eng::Json::exception&) {
    eng::log::warning("android: " + file_ + ": malformed notification record; starting empty");
    // The exception may come after some entries were already added; dropping everything avoids
    // keeping half a record.
    channels_.clear();
    scheduled_.clear();
    staticPackage_.reset();
  }
}

void Notifications::save() const {
  eng::Json j = eng::Json::object();
  j["channels"] = eng::Json::array();
  for (const auto& c : channels_) j["channels"].push_back(channelJson(c));
  j["scheduled"] = eng::Json::array();
  for (const auto& n : scheduled_) j["scheduled"].push_back(notificationJson(n));
  j["static_notification_package"] = staticPackage_ ? eng::Json(*staticPackage_) : eng::Json();
  // A bare file name has an empty parent path, and then there is no directory to make.
  std::filesystem::path dir = std::filesystem::path(file_).parent_path();
  if (!dir.empty()) (void)eng::files::createDirectories(dir.string());
  // A failed write is only logged: memory keeps the change, and the next save tries again with the
  // full state.
  if (auto st = eng::files::writeAllAtomic(file_, eng::dumpJson(j, 2) + "\n"); !st)
    eng::log::error("android: " + st.error().message);
}

// Clears the schedule only; the channels and the permanent notification's package number stay.
void Notifications::cancelAll() {
  scheduled_.clear();
  save();
}

void Notifications::registerChannel(NotificationChannel channel) {
  for (auto& c : channels_) {
    if (c.id == channel.id) {
      c = std::move(channel);
      save();
      return;
    }
  }
  channels_.push_back(std::move(channel));
  save();
}

// An unknown channel only causes a warning; the notification is still stored, so the schedule
// shows what was asked for.
void Notifications::schedule(ScheduledNotification notification) {
  bool known = false;
  for (const auto& c : channels_) known = known || c.id == notification.channel;
  if (!known) {
    // Android drops these silently; saying so here saves a search on a device.
    eng::log::warning("android: notification " + std::to_string(notification.id) +
                      " goes to channel '" + notification.channel +
                      "', which does not exist; it would not show");
  }
  for (auto& n : scheduled_) {
    if (n.id == notification.id) {
      n = std::move(notification);
      save();
      return;
    }
  }
  scheduled_.push_back(std::move(notification));
  save();
}

// The package number is replaced on every call, but the channel is added only when missing, so one
// registered earlier under this id keeps its settings. One save covers both changes.
void Notifications::openStaticNotification(int packageNum) {
  staticPackage_ = packageNum;
  bool have = false;
  for (const auto& c : channels_) have = have || c.id == kStaticChannel;
  if (!have) {
    NotificationChannel c;
    c.id = kStaticChannel;
    c.name = "常驻通知";
    c.description = "常驻通知";
    c.importance = 3;
    channels_.push_back(std::move(c));
  }
  save();
}

}  // namespace android
