#pragma once
// Game-server calls that belong to no single feature, and the upgrade answer. They sit above
// the transport because their answers go into the player state and the loading cover.
#include <functional>
#include <string>

#include "client/net/ad_report.h"
#include "client/net/api_request.h"

namespace farm {

struct UpgradeExt {
  static constexpr const char* UpgradeStr = "upgrade";
  static constexpr const char* URLStr = "url";
  static constexpr const char* VersionStr = "version";
  enum class UpgradeType { None = 0, HotUpgrade = 1, ForceUpgrade = 2, SoftUpgrade = 3 };

  // The download address of a forced update ("" until one arrives).
  static std::string& UpdateUrl();
  static bool IsExistUpgradeData(const JsonValue& data);
  // Dispatches CheckUpdateComplete for 0, 1 and 3, stores the address and dispatches
  // CheckUpdateForce for 2. False only when there is no "upgrade" member.
  static bool ParseUpgradeData(const JsonValue& data);
};

struct CommonService {
  static constexpr int CodeResend = 1202;
  // Resends of one sign-in claim answered with CodeResend, at most.
  static constexpr int MaxResends = 5;

  static void UpgradeCheck();
  static void ApplyGuide(int index);
  static void SendAliSecurity(const std::string& token);
  static void SendVerify(int x, int y);
  static void SignComplete(std::function<void(int chips)> action);
  static void PiggyClaim(std::function<void()> action);

 private:
  static void SignComplete(std::function<void(int chips)> action, int resends);
};

}  // namespace farm
