#pragma once
#include <optional>
#include <string>

namespace android {

struct DeviceIds {
  std::string deviceId;       // a UUID, the "unique device identifier"
  std::string advertisingId;  // a UUID
  std::string oaid;           // a UUID
  std::string androidId;      // 16 hexadecimal digits
  std::string imei;           // 15 digits with its check digit
};

// Identifiers made once per installation and kept in `file`. A missing or unreadable file
// means a fresh installation: new identifiers are made and written.
class DeviceIdentity {
 public:
  explicit DeviceIdentity(std::string file, std::optional<std::string> timeZone = std::nullopt);

  const DeviceIds& ids() const { return ids_; }
  const std::string& file() const { return file_; }
  std::string model() const { return "Desktop"; }
  // "Linux" and the kernel release.
  const std::string& os() const { return os_; }
  // An IANA zone id such as "Asia/Shanghai": the override, else TZ, else /etc/localtime,
  // else /etc/timezone, else "UTC".
  const std::string& timeZone() const { return timeZone_; }

 private:
  std::string file_;
  DeviceIds ids_;
  std::string os_;
  std::string timeZone_;
};

}  // namespace android
