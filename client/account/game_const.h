#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace eng {
class ComponentRegistry;
}

namespace farm {

// Build switches and the per-variant tables. The values that differ per build (server URLs,
// attribution credentials, application ids) come from the settings file the host loaded.
struct GameConst {
  static constexpr const char* adminVersion = "5";
  static constexpr const char* serverVersion = "5";
  // The application's version as the player sees it (settings panel, contact e-mail).
  static constexpr const char* appVersion = "1.0.0";

  // A test build talks to the test server and may make up a desktop device id.
  static bool IsTest();
  // The switchable logger is on in test builds only.
  static bool IsDebug();
  // The variant of this build, 1..3.
  static int packageNum();
  static std::string serverUrlTest();
  static std::string serverUrlRelease();
  // The host may point the game at another server (tests, the local stand-in).
  static std::string ServerUrl();

  // Application meta-data; empty when the build carries none.
  static std::string AppName();
  static std::string TermsUrl();
  static std::string PrivacyUrl();
  static std::string Email();
  static std::string BuglyID();

  // The variant's attribution credentials (variant 1 for a package number outside 1..3).
  static std::string AdminUrl();
  static std::string AdminKey();
  static std::string AdminSecret();
};

// Names of the A/B tests the client reads.
struct AB {
  static constexpr const char* VIDEO_CD = "video_cd";
};

// Device identity sent with every request.
struct Platform {
  static std::string UDID();
  static std::string BoundleID();
  static std::string AppflyersID();
};

// Per-build values from the Android application's meta-data.
struct AndroidMultipleChannelManager {
  static constexpr const char* CHANNEL_KEY = "APP_CHANNEL";
  // nullopt when the key is missing (null, not ""); "" when there is no Android activity.
  static std::optional<std::string> GetParams(const std::string& key);
  // As GetParams, but "ocean" when nothing can be read.
  static std::string GetChannelParams(const std::string& key);
  // The part after the first "_" of "APP_CHANNEL" up to the next one; "ocean" off Android or
  // when there is no such part.
  static std::string GetChannelName();
  // Splits a channel value; exposed for the tests of the rule.
  static std::string ChannelNameOf(const std::optional<std::string>& value);
  static bool Current();
};

// One record of the variant data asset. Keys and secrets are not kept in data assets: they are
// read from the settings for the record's package number.
struct MulPackageRes {
  int packageNum = 0;
  std::string adminUrl;
};

class MulPackageScript {
 public:
  std::vector<MulPackageRes> mulRes;
  std::string GetAdminUrl() const;
  std::string GetAdminKey() const;
  std::string GetAdminSecret() const;

 private:
  // The record of this build's variant, else the first; nullptr when there are none.
  const MulPackageRes* Pick() const;
};

// Shows exactly the child named after this build's package number ("1", "2", "3").
class MulPackageAttr : public eng::Component {
 public:
  void onCreate() override;
};

}  // namespace farm
