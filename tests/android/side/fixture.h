#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "android/side/stand_in.h"

namespace android::testing {

// The game's reading of a message, written here from the format rather than borrowed.
inline std::vector<std::string> splitFields(const std::string& message) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t at = message.find("#$#", start);
    // Without a further separator, the count is npos and the rest of the text becomes the last
    // field. Empty fields are kept, so "a#$#" gives "a" and "".
    fields.push_back(message.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return fields;
    start = at + 3;
  }
}

struct Event {
  int tag = 0;
  std::string value;
  int action = 0;
};

inline Event parseEvent(const std::string& message) {
  auto f = splitFields(message);
  EXPECT_EQ(f.size(), 3u) << message;
  // A wrong field count has already been recorded as a failure; returning a default Event avoids
  // indexing past the fields.
  if (f.size() != 3) return {};
  return {std::stoi(f[0]), f[1], std::stoi(f[2])};
}

class TempRoot {
 public:
  TempRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "android-side-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempRoot() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::map<std::string, std::string> devMeta() {
  return {{"APP_NAME", "开心农场"},
          {"TERMS", "http://127.0.0.1/terms"},
          {"PRIVACY", "http://127.0.0.1/privacy"},
          {"EMAIL", ""},
          {"APP_CHANNEL", "dev_ocean"}};
}

class StandInTest : public ::testing::Test {
 protected:
  StandInOptions options() const {
    StandInOptions o;
    o.timeZone = "Asia/Shanghai";
    o.packageName = "com.farm.test";
    return o;
  }
  StandIn& side() {
    if (!side_) side_ = std::make_unique<StandIn>(root_.path(), devMeta(), options());
    return *side_;
  }
  void initAds() {
    side().callVoid(100, "r1;i1;b1;n1;-1;f1");
  }
  std::vector<Event> drain() {
    std::vector<Event> out;
    side().poll([&](const std::string& m) { out.push_back(parseEvent(m)); });
    return out;
  }
  static std::vector<int> actions(const std::vector<Event>& events) {
    std::vector<int> out;
    for (const auto& e : events) out.push_back(e.action);
    return out;
  }

  TempRoot root_;
  // Declared after root_ so that it is destroyed first, while its directory still exists.
  std::unique_ptr<StandIn> side_;
};

}  // namespace android::testing
