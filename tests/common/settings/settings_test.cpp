/*
 * Loads the development settings, checks their shape and masked dump, then damages them one entry
 * at a time to see the parser refuse them. The damaged cases start from a fresh parse of the same
 * file, so the edited entry is the sole difference from a good one. Messages must name the entry
 * without repeating the key.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/settings/settings.h"

namespace {

// Parsed anew on each call, so a caller may edit the result freely.
eng::Json dev() {
  std::ifstream in(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return eng::parseJson(ss.str()).value();
}

}  // namespace

TEST(Settings, DevelopmentFileLoads) {
  auto s = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_FALSE(s->release);
  EXPECT_EQ(s->variants.size(), 3u);
  EXPECT_EQ(s->current().admin_key.size(), 16u);
  EXPECT_EQ(s->serverUrl(), "http://127.0.0.1:8080/api/");
  EXPECT_EQ(s->meta.at("APP_CHANNEL"), "dev_ocean");
}

TEST(Settings, MaskedDumpHidesEveryKeyAndSecret) {
  auto s = farm::parseSettings(dev(), "dev.json");
  ASSERT_TRUE(s.ok());
  std::string text = s->masked().dump();
  EXPECT_EQ(text.find(s->sign_key), std::string::npos);
  for (const auto& [n, v] : s->variants) {
    EXPECT_EQ(text.find(v.admin_key), std::string::npos);
    EXPECT_EQ(text.find(v.admin_secret), std::string::npos);
    // The bundle id must still be there; otherwise a dump that dropped the variants altogether
    // would pass.
    EXPECT_NE(text.find(v.bundle_id), std::string::npos);
  }
  EXPECT_EQ(text.find(std::to_string(s->verify.n)), std::string::npos);
}

TEST(Settings, MissingOrMalformedEntryIsNamed) {
  struct Case {
    const char* pointer;
    // Because null marks removal, a case cannot store a null value.
    eng::Json value;  // null: remove the entry
    const char* entry;
  };
  // Some values miss by one detail: the second bad sign_key has the full 32 characters but
  // contains a hyphen, and the admin_key has 17 letters instead of 16. The product for verify.m
  // fits in 64 bits, so it is refused by the size limit and not by overflow in the test.
  std::vector<Case> cases = {
      {"/sign_key", nullptr, "\"sign_key\" is missing"},
      {"/sign_key", "short", "\"sign_key\" must be 32 alphanumeric"},
      {"/sign_key", "oSrZbkHlVMsjad4gpxBNBiRV1QeSkI-f", "\"sign_key\" must be 32"},
      {"/build", "debug", "\"build\" must be"},
      {"/variants/2/admin_secret", nullptr, "\"variants.2.admin_secret\" is missing"},
      {"/variants/3/admin_key", "ABCDEFGHIJKLMNOPQ", "\"variants.3.admin_key\" must be 16"},
      {"/variants/1/admin_url", "http://127.0.0.1:8081", "\"variants.1.admin_url\" must be"},
      {"/variants/3", nullptr, "\"variants.3\" is missing"},
      {"/verify/n", 0, "\"verify.n\" must be a positive"},
      {"/verify/m", 4294967296LL * 4294967, "\"verify\" is too large"},
      {"/meta/TERMS", nullptr, "\"meta.TERMS\" is missing"},
      {"/server_url_test", 5, "\"server_url_test\" must be a text"},
  };
  for (const Case& c : cases) {
    eng::Json j = dev();
    eng::Json::json_pointer p(c.pointer);
    // Erasing goes through the parent object: for /variants/2/admin_secret, the key admin_secret
    // is removed from /variants/2.
    if (c.value.is_null()) j[p.parent_pointer()].erase(p.back());
    else j[p] = c.value;
    auto s = farm::parseSettings(j, "dev.json");
    ASSERT_FALSE(s.ok()) << c.pointer;
    EXPECT_NE(s.error().message.find(c.entry), std::string::npos) << s.error().message;
    EXPECT_EQ(s.error().message.find("oSaEdtSgKKdzdw8ntxJRDpIJ7FyGeK"), std::string::npos) << "no key in messages";
  }
  EXPECT_FALSE(farm::loadSettings("/nonexistent/settings.json").ok());
}
