#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/base/result.h"
#include "engine/json/json.h"

namespace farm {

// One build variant's attribution credentials and Android application id.
struct VariantSettings {
  std::string admin_url;     // attribution server base URL, ends with "/"
  std::string admin_key;     // 16 alphanumerics, sent in clear
  std::string admin_secret;  // 32 alphanumerics, never sent
  std::string bundle_id;
};

// Constants of the slider-verification target, shared by client and game server.
struct VerifyConstants {
  int64_t m = 0;
  int64_t a = 0;
  int64_t n = 0;
};

// The settings file shared by the client and the stand-in servers (docs/settings.md).
struct Settings {
  bool release = false;  // "build": "release" or "test"
  int variant = 1;       // package number of this build, 1..3
  std::string server_url_test;
  std::string server_url_release;
  std::string sign_key;  // game-server signing key, 32 alphanumerics
  VerifyConstants verify;
  std::map<int, VariantSettings> variants;  // always holds 1, 2 and 3
  std::map<std::string, std::string> meta;  // application meta-data (APP_NAME, TERMS, ...)

  std::string serverUrl() const { return release ? server_url_release : server_url_test; }
  // The build's variant; a package number outside 1..3 uses variant 1.
  const VariantSettings& current() const;
  // Everything, with keys and secrets replaced by "***": safe to log.
  eng::Json masked() const;
};

// A missing or malformed entry fails with a message naming the entry, e.g. "variants.2.admin_key".
eng::Result<Settings> parseSettings(const eng::Json& json, const std::string& source);
eng::Result<Settings> loadSettings(const std::string& path);

// The repo's development settings: data/settings/dev.json found from the current directory or
// from an executable a few folders below the repo root (build/bin, build/asan/bin). Empty when
// neither exists.
std::string findDevSettings(const std::string& executable_path);

}  // namespace farm
