#pragma once
// Game-server calls that belong to no single feature, and the upgrade answer.
#include <functional>
#include <optional>
#include <string>

#include "client/net/api_request.h"

namespace farm {

// The record of the last rewarded video that every claim earned with a video reports. The ad
// centre updates it when a video completes; until then it holds the starting values.
struct AdReport {
  int click_times = 0;
  std::optional<std::string> reward_custom_data;
  std::string reven = "0.001";
  std::string ad_source = "Default";
  std::string network_id = "Default";

  static AdReport& Get();
  // "network_click", "network_extra_id", "network_worth", "ad_source", "network_id", in order.
  static void AddParams(APIRequest& request);
  // The revenue text as a float written back as its shortest decimal text, never in exponent
  // form ("1.5E-05" gives "0.000015"); text that does not parse gives "0".
  static std::string Worth(const std::string& reven);
};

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
