/*
 * Gives the simulated device a lasting identity: five ids read from a JSON file or, failing that,
 * generated and written there. The ids are kept or replaced as a set, so a file lacking one of
 * them yields five new ones. The system description and time zone are determined anew at each
 * construction and not saved.
 */
#include "android/side/device_identity.h"

#include <sys/utsname.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/base/log.h"
#include "engine/crypto/crypto.h"
#include "engine/files/files.h"
#include "engine/json/json.h"

namespace android {
namespace {

std::string hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string uuid4() {
  uint8_t b[16];
  eng::crypto::randomBytes(b, sizeof b);
  // A version 4 UUID has 4 as the high half of byte 6 and the bits 10 at the top of byte 8; the
  // rest stays random.
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  std::string h = hex(b, sizeof b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

// Fourteen random digits and the Luhn check digit, the shape every IMEI has.
std::string imei() {
  uint8_t b[14];
  eng::crypto::randomBytes(b, sizeof b);
  std::string digits;
  for (uint8_t v : b) digits += static_cast<char>('0' + v % 10);
  int sum = 0;
  // Counts from the right, because the Luhn rule doubles every second digit starting beside the
  // check digit. A doubled 7 becomes 14 and counts as 5, the sum of its digits.
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 0) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  // Brings the sum up to a multiple of ten: 52 gives 8. The outer remainder turns the 10 that a
  // sum of 60 would give into 0.
  return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

DeviceIds freshIds() {
  uint8_t aid[8];
  eng::crypto::randomBytes(aid, sizeof aid);
  return {uuid4(), uuid4(), uuid4(), hex(aid, sizeof aid), imei()};
}

// Returns nothing if the file is absent, unreadable, not a JSON object or lacks an id; the
// constructor then makes a new set and writes it to the same path.
std::optional<DeviceIds> readIds(const std::string& file) {
  if (!eng::files::exists(file)) return std::nullopt;
  auto text = eng::files::readAll(file);
  if (!text) {
    eng::log::warning("android: " + text.error().message);
    return std::nullopt;
  }
  auto json = eng::parseJson(*text, file);
  if (!json || !json->is_object()) {
    eng::log::warning("android: " + file + ": not a device identity; making a new one");
    return std::nullopt;
  }
  DeviceIds ids;
  const struct {
    const char* key;
    std::string* field;
  } fields[] = {{"device_id", &ids.deviceId}, {"advertising_id", &ids.advertisingId},
                {"oaid", &ids.oaid},           {"android_id", &ids.androidId},
                {"imei", &ids.imei}};
  for (const auto& f : fields) {
    auto it = json->find(f.key);
    if (it == json->end() || !it->is_string() || it->get<std::string>().empty()) {
      eng::log::warning("android: " + file + ": '" + f.key + "' missing; making a new identity");
      return std::nullopt;
    }
    *f.field = it->get<std::string>();
  }
  return ids;
}

std::string osDescription() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return std::string("Linux ") + u.release;
}

// A plain check of the text: it does not look up whether the zone exists.
bool plausibleZone(const std::string& z) {
  return !z.empty() && z.find(' ') == std::string::npos && z.find("..") == std::string::npos;
}

// Tries TZ, then the link target of /etc/localtime, then the first line of /etc/timezone, and
// settles for UTC. A TZ of ":/usr/share/zoneinfo/Asia/Tokyo" loses its colon and everything
// through "zoneinfo/", nine characters long, leaving "Asia/Tokyo". An absolute path without that
// part is passed over.
std::string detectTimeZone() {
  if (const char* tz = std::getenv("TZ")) {
    std::string z = tz;
    if (!z.empty() && z[0] == ':') z.erase(0, 1);
    auto at = z.find("zoneinfo/");
    if (at != std::string::npos) z = z.substr(at + 9);
    if (plausibleZone(z) && z[0] != '/') return z;
  }
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string t = target.string();
    auto at = t.find("zoneinfo/");
    if (at != std::string::npos && plausibleZone(t.substr(at + 9))) return t.substr(at + 9);
  }
  std::ifstream in("/etc/timezone");
  std::string z;
  if (in && std::getline(in, z) && plausibleZone(z)) return z;
  return "UTC";
}

}  // namespace

DeviceIdentity::DeviceIdentity(std::string file, std::optional<std::string> timeZone)
    : file_(std::move(file)),
      os_(osDescription()),
      timeZone_(timeZone ? *timeZone : detectTimeZone()) {
  if (auto ids = readIds(file_)) {
    ids_ = std::move(*ids);
    return;
  }
  ids_ = freshIds();
  eng::Json j = eng::Json::object();
  j["device_id"] = ids_.deviceId;
  j["advertising_id"] = ids_.advertisingId;
  j["oaid"] = ids_.oaid;
  j["android_id"] = ids_.androidId;
  j["imei"] = ids_.imei;
  std::filesystem::path dir = std::filesystem::path(file_).parent_path();
  // A bare file name has no parent to create. The result can be ignored because a missing
  // directory makes the write below fail, and that is logged.
  if (!dir.empty()) (void)eng::files::createDirectories(dir.string());
  if (auto st = eng::files::writeAllAtomic(file_, eng::dumpJson(j, 2) + "\n"); !st) {
    // The ids still serve this run; the next one makes new ones, like a reinstall.
    eng::log::error("android: " + st.error().message);
  }
}

}  // namespace android
