#include "client/ads/admin_service.h"

#include <map>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ads_fixture.h"
#include "client/ads/android_native.h"
#include "client/core/local_data.h"
#include "engine/crypto/crypto.h"

namespace farm::testing {
namespace {

constexpr const char* kKey = "mX9hLsOMq2evH964";
constexpr const char* kSecret = "ZRi29eiRkQ0FkmT10IhYQrcEgydtmqUK";

// The cast to unsigned char matters because std::toupper is undefined for negative values, which a
// plain char may hold for non-ASCII bytes.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

TEST(AttributionSignature, SignedTextFollowsTheWorkedRules) {
  struct Case {
    const char* name;
    TParams params;
    std::string text;  // before the key and secret, lower-cased
  };
  const Case cases[] = {
      {"the worked example: sorted, a space as %20", {{"b", "2"}, {"a", "x y"}}, "a=x%20y&b=2&"},
      {"an empty value is the name and & only", {{"user_id", ""}, {"af_id", "Editor"}}, "af_id=editor&user_id&"},
      {"lower-cased, escapes included", {{"Content", "A/B"}}, "content=a%2fb&"},
      {"the escaped set", {{"v", "@&;:<>=?\"'/\\!#%+$,{}|^[]`"}},
       "v=%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60&"},
      {"what stays as it is", {{"v", "aZ09()*-._~"}}, "v=az09()*-._~&"},
      {"UTF-8 bytes and control bytes", {{"v", "中\n"}}, "v=%e4%b8%ad%0a&"},
      {"names by code unit", {{"version", "5"}, {"timestamp", "1"}, {"nonce", "n"}, {"bundle_id", "b"}, {"android_id", "a"}},
       "android_id=a&bundle_id=b&nonce=n&timestamp=1&version=5&"},
      // Capitals sort before small letters, a prefix before its extensions.
      {"ordinal, not alphabetical", {{"ab", "1"}, {"a", "2"}, {"B", "3"}}, "b=3&a=2&ab=1&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The secret follows the key with no separator or name of its own. The first case thus ends in
    // "b=2&app_key=", then the key, then the secret.
    std::string text = c.text + "app_key=" + std::string(kKey) + kSecret;
    // The case texts are lower-case already, so this changes only the key and secret: they are
    // lower-cased before hashing too.
    for (char& ch : text) ch = char(std::tolower((unsigned char)ch));
    EXPECT_EQ(AdminService::SignText(c.params, kKey, kSecret), text);
    std::string signature = AdminService::SignatureOf(c.params, kKey, kSecret);
    // The hash covers the lower-cased text, but the signature itself is upper-case hex; 16 MD5
    // bytes give 32 digits.
    EXPECT_EQ(signature, Upper(eng::crypto::md5Hex(text)));
    EXPECT_EQ(signature.size(), 32u);
  }
  // The test servers' own signer agrees wherever names are plain ASCII.
  TParams p{{"af_id", "Editor"}, {"revenue", "0.000015"}, {"ad_source", "穿山甲Pangle"}, {"extra_id", ""}};
  farmtest::Params q(p.begin(), p.end());
  EXPECT_EQ(AdminService::SignatureOf(p, kKey, kSecret), farmtest::adminSignature(q, kKey, kSecret));
}

TEST(AttributionSignature, NamesOrderByUtf16CodeUnits) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Equal names must give false, as a sort needs a strict order. U+E000 in the last case is the
  // first code unit above the surrogates, so it sorts after D83D although its UTF-8 bytes are the
  // smaller ones.
  const Case cases[] = {
      {"a", "b", true},        {"b", "a", false},       {"a", "ab", true},         {"ab", "a", false},
      {"Z", "a", true},        {"a", "a", false},       {"_", "a", true},          {"é", "z", false},
      // A supplementary character is a surrogate pair in UTF-16 (D83D…), below U+FFFD, though
      // its UTF-8 bytes (F0…) sort above EF BF BD.
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD", true},  {"\xEF\xBF\xBD", "\xF0\x9F\x98\x80", false},
      {"\xEE\x80\x80", "\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdminService::NameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

class Attribution : public AdsTest {
 protected:
  // Runs without the Android side, where the bridge gives "Editor" for device ids, the text
  // expected below for af_id and mac.
  Attribution() : AdsTest(false) {}
  size_t count(const std::string& path) { return reports(path).size(); }
  // Returns once at least n reports are stored, so it can't show that no further one follows.
  // Tests that need an exact number call idle() and count again.
  bool waitFor(const std::string& path, size_t n) {
    return pumpUntil([&] { return count(path) >= n; });
  }
  // The two-step reports first wait for their worker step, then for their answer.
  void idle() {
    // All three must be empty at the same moment, since work leaving one of them may turn up in
    // the next.
    pumpUntil([this] {
      return app().jobs().pending() == 0 && app().mainQueue().size() == 0 && TNetwork::Instance()->InFlight() == 0;
    });
    frames(2);
  }
};

TEST_F(Attribution, CommonParametersAreAddedOnceAndEveryReportIsAccepted) {
  TParams p{{"nonce", "given"}};
  AdminService::CommonParams(p);
  AdminService::CommonParams(p);
  std::vector<std::string> names;
  for (auto& [k, v] : p) names.push_back(k);
  // The given nonce keeps its place and value, the missing names are appended unsorted, and the
  // second call adds nothing. Ordering is left to the signing step.
  EXPECT_EQ(names, (std::vector<std::string>{"nonce", "bundle_id", "timestamp", "version"}));
  EXPECT_EQ(p[1].second, "com.example.farm.one");
  EXPECT_EQ(p[3].second, "5");

  // Nonces differ call to call, also within one clock tick.
  TParams a, b;
  AdminService::CommonParams(a);
  AdminService::CommonParams(b);
  // Starting from an empty list the nonce comes last, at index 3. In p above, index 3 is the
  // version because the nonce was there first.
  EXPECT_NE(a[3].second, b[3].second);
  EXPECT_EQ(a[3].second.size(), 6u);

  size_t worth = count("api/ad_worth"), click = count("api/ad_click"), show = count("api/ad_show");
  AdminService::ReportAdWorth("", "", "0.000015", "2005");
  AdminService::ReportAdClick("", "", "0.1", "");
  AdminService::ReportAdShow(R"({"adunit_format":"banner"})");
  ASSERT_TRUE(waitFor("api/ad_worth", worth + 1));
  ASSERT_TRUE(waitFor("api/ad_click", click + 1));
  ASSERT_TRUE(waitFor("api/ad_show", show + 1));
  eng::Json w = reports("api/ad_worth").back()["params"];
  // Empty arguments are replaced by placeholder texts that differ by report: network_id_empty
  // here, network_id_default for a click.
  EXPECT_EQ(w["network_id"], "network_id_empty");
  EXPECT_EQ(w["ad_source"], "ad_source_empty");
  EXPECT_EQ(w["af_id"], "Editor");
  eng::Json c = reports("api/ad_click").back()["params"];
  EXPECT_EQ(c["network_id"], "network_id_default");
  EXPECT_EQ(c["type"], "1");
  eng::Json s = reports("api/ad_show").back()["params"];
  // The content travels as Base64 and must decode to exactly the JSON passed in.
  EXPECT_EQ(eng::crypto::base64Decode(s["content"].get<std::string>()).value(), R"({"adunit_format":"banner"})");
}

TEST_F(Attribution, AbTestIsReportedOncePerTestWithARunningNumber) {
  size_t before = count("api/ab_test_tag");
  AdminService::ReportABTest("t1", "B");
  AdminService::ReportABTest("t1", "B");
  // The first group reported for a test stands: t1 with another group is dropped and uses up no
  // number, so t2 gets 2.
  AdminService::ReportABTest("t1", "A");
  AdminService::ReportABTest("t2", "A");
  ASSERT_TRUE(waitFor("api/ab_test_tag", before + 2));
  // Gives a wrongly sent third report time to arrive before the exact count below.
  idle();
  eng::Json all = reports("api/ab_test_tag");
  ASSERT_EQ(all.size(), before + 2);
  // The two reports leave on worker threads and may reach the server in either order; the
  // running number is what ties each test to its place.
  std::map<std::string, std::string> groupByNo;
  // Starts at before to skip reports stored earlier.
  for (size_t i = before; i < all.size(); ++i)
    groupByNo[all[i]["params"]["test_no"].get<std::string>()] = all[i]["params"]["test_group_name"].get<std::string>();
  EXPECT_EQ(groupByNo, (std::map<std::string, std::string>{{"1", "t1_B"}, {"2", "t2_A"}}));
  EXPECT_EQ(LocalData::GetInt("ab_t1"), 1);
  EXPECT_EQ(LocalData::GetInt("ab_test_no"), 2);
}

TEST_F(Attribution, DeviceReportReachesTheServerOncePerInstallationAlsoAfterAFailedStart) {
  size_t before = count("api/device");
  // The first start has no attribution server: nothing is marked, the next try sends again.
  context().adminUrl = "http://127.0.0.1:9/";
  AdminService::ReportDevice("u1");
  AdminService::ReportDevice("u1");  // the same run, while the first is on its way: nothing new
  idle();
  EXPECT_EQ(LocalData::GetInt("app_first_login"), 0);

  context().adminUrl = servers().admin();
  // This call gets through in the same run, so a failed send must not block later ones.
  AdminService::ReportDevice("u1");
  ASSERT_TRUE(waitFor("api/device", before + 1));
  idle();
  EXPECT_EQ(LocalData::GetInt("app_first_login"), 1);
  AdminService::ReportDevice("u1");
  idle();
  // The count is read after idle(), as a repeated report would otherwise arrive unnoticed.
  EXPECT_EQ(count("api/device"), before + 1);
  eng::Json d = reports("api/device").back()["params"];
  EXPECT_EQ(d["user_id"], "u1");
  EXPECT_EQ(d["media_source"], "ocean");
  EXPECT_EQ(d["mac"], "Editor");
  auto info = eng::parseJson(eng::crypto::base64Decode(d["device_info"].get<std::string>()).value());
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->contains("os"));
}

// A report for user "0" is sent but doesn't set app_first_login, so the later call for u2 still
// goes out and sets it.
TEST_F(Attribution, DeviceReportOfUserZeroLeavesTheInstallationUnmarked) {
  size_t before = count("api/device");
  AdminService::ReportDevice("0");
  ASSERT_TRUE(waitFor("api/device", before + 1));
  idle();
  EXPECT_EQ(LocalData::GetInt("app_first_login"), 0);
  AdminService::ReportDevice("u2");
  ASSERT_TRUE(waitFor("api/device", before + 2));
  idle();
  EXPECT_EQ(LocalData::GetInt("app_first_login"), 1);
}

TEST_F(Attribution, SettingsTextIsStoredAndFetchedBack) {
  std::string user = guestLogin();  // the settings are the logged-in player's own
  AdminService::SaveSetting(user, "音乐=关");
  // The save has to finish first, or the fetch could overtake it and return the old text.
  idle();
  std::optional<std::string> body;
  // A missing body becomes an empty string, so body is set by any answer and the wait ends; the
  // parse check then fails instead of the wait timing out.
  AdminService::GetSetting(user, [&](const Response& r) { body = r.ResponseBody.value_or(""); });
  ASSERT_TRUE(pumpUntil([&] { return body.has_value(); }));
  auto answer = eng::parseJson(*body);
  ASSERT_TRUE(answer) << *body;
  EXPECT_EQ((*answer)["data"]["content"], "音乐=关");
}

}  // namespace
}  // namespace farm::testing
