/*
 * Posts signed forms to the admin server over HTTP and checks both the code in the answer and what
 * was stored. The fixture's post() adds the common parameters to a test's own, signs them, encodes
 * the form and returns the parsed answer, while stored() counts reports through the control
 * interface. Tests that touch a user's settings log in a guest at the game API first, because
 * those endpoints ask for that user's token. gtest builds a new fixture for each test, and the
 * expected counts rely on starting from none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "engine/crypto/crypto.h"

#include "tests/server/support/support.h"

using farmtest::Params;

namespace {

// The expected codes follow a pattern: 1001 for a wrong signature or token, 1002 for too many
// parameters or too long a name, 1003 for a parameter left out, and 1004 for a value that is not
// accepted.
struct Attribution : ::testing::Test {
  farmtest::Servers servers;
  farm::Settings settings = farmtest::devSettings();

  Params common() {
    return {{"bundle_id", settings.current().bundle_id},
            {"timestamp", std::to_string(std::time(nullptr))},
            {"version", "5"},
            {"nonce", "aZ09xy"}};
  }
  // Form body as a platform encoder writes it: "+" for spaces, the rest percent-escaped.
  static std::string form(const Params& p) {
    std::string body;
    for (const auto& [n, v] : p) {
      std::string e = farmtest::adminEscape(v);
      std::string plus;
      for (size_t i = 0; i < e.size(); ++i) {
        // Near the end of the text compare() sees fewer than three characters and simply finds no
        // match. For "a%20s" the loop writes "a", then "+", skips two more characters and ends
        // with "a+s".
        if (e.compare(i, 3, "%20") == 0) {
          plus += '+';
          i += 2;
        } else {
          plus += e[i];
        }
      }
      // Names go out unescaped, so a test may only use names that need no escaping in a form.
      body += (body.empty() ? "" : "&") + n + "=" + plus;
    }
    return body;
  }
  // Takes the parameters by value because it appends to them. An empty signature means "sign
  // correctly", and an empty token means that no authorization header is sent.
  eng::Json post(const std::string& path, Params own, int variant = 1, const std::string& signature = "",
                 const std::string& token = "") {
    for (auto& c : common()) own.push_back(c);
    const auto& v = settings.variants.at(variant);
    // The signature covers the test's own and the common parameters, so it has to be computed
    // before itself and app_key are added.
    own.push_back({"signature", signature.empty() ? farmtest::adminSignature(own, v.admin_key, v.admin_secret) : signature});
    own.push_back({"app_key", v.admin_key});
    std::vector<std::string> headers = {"Content-Type: application/x-www-form-urlencoded"};
    if (!token.empty()) headers.push_back("authorization: " + token);
    auto r = farmtest::http("POST", servers.admin() + path, form(own), headers);
    // Holds for refusals too: they arrive with status 200 and differ only in the code of the body.
    EXPECT_EQ(r.status, 200);
    auto j = eng::parseJson(r.body);
    return j ? *j : eng::Json();
  }
  // An empty path is how the tests ask for the reports of all endpoints together.
  size_t stored(const std::string& path) { return servers.controlGet("reports?path=" + path)["reports"].size(); }
};


}  // namespace

TEST_F(Attribution, EveryEndpointStoresACorrectlySignedReport) {
  farmtest::GameClient player(servers.api(), settings);
  ASSERT_EQ(player.guestLogin().code(), 0);
  const std::string& user = player.user_id;
  std::string device = eng::crypto::base64Encode(R"({"os":"Linux","name":"desk","model":"pc"})");
  std::vector<std::pair<std::string, Params>> cases = {
      {"api/login", {{"af_id", "Editor"}, {"idfa", ""}, {"timezone", "Asia/Shanghai"}, {"user_id", "100001"},
                     {"oaid", "Editor"}}},
      {"api/device", {{"af_id", "Editor"}, {"idfa", ""}, {"user_id", "100001"}, {"timezone", ""}, {"oaid", "Editor"},
                      {"media_source", "ocean"}, {"mac", "Editor"}, {"imei", "Editor"}, {"android_id", "Editor"},
                      {"device_info", device}}},
      {"api/init_conf", {}},
      {"api/save_setting", {{"af_id", "Editor"}, {"idfa", ""}, {"user_id", user}, {"content", "{\"a\": 1} & more"}}},
      {"api/get_setting", {{"af_id", "Editor"}, {"idfa", ""}, {"user_id", user}, {"identify_field", "user_id"}}},
      {"api/ad_worth", {{"af_id", "Editor"}, {"network_id", "dev-video-0001"}, {"ad_source", "NONE"},
                        {"revenue", "0.000015"}, {"extra_id", ""}, {"type", "1005"}}},
      {"api/ab_test_tag", {{"af_id", "Editor"}, {"test_no", "1"}, {"test_name", "video_cd"}, {"test_group", "B"},
                           {"test_group_name", "video_cd_B"}}},
      {"api/ad_click", {{"af_id", "Editor"}, {"network_id", "n"}, {"ad_source", "a s"}, {"revenue", "1.5"},
                        {"type", "2003"}}},
      {"api/ad_show", {{"af_id", "Editor"}, {"content", eng::crypto::base64Encode("{\"x\":1}")}}},
  };
  // Each path occurs once in the table, so one stored report is due for each. save_setting and
  // get_setting carry the player's own id, since the token sent along has to match it.
  for (const auto& [path, params] : cases) {
    eng::Json a = post(path, params, 1, "", player.token);
    EXPECT_EQ(a["code"], 0) << path << ": " << a.dump();
    EXPECT_EQ(stored(path), 1u) << path;
  }
  // Reads back what the loop saved. The content has quotes, a space and an ampersand, so it
  // returns unchanged only if the form encoding survives the whole way.
  eng::Json got = post("api/get_setting", {{"af_id", "Editor"}, {"idfa", ""}, {"user_id", user},
                                           {"identify_field", "user_id"}}, 1, "", player.token);
  EXPECT_EQ(got["data"]["content"], "{\"a\": 1} & more");
  // The other variants sign with their own key and secret.
  EXPECT_EQ(post("api/login", {{"af_id", "x"}, {"idfa", ""}, {"timezone", ""}, {"user_id", ""}, {"oaid", ""}}, 3)["code"], 0);
  // Index 1 is the second login report; index 0 came from the loop, sent as variant 1.
  EXPECT_EQ(servers.controlGet("reports?path=api/login")["reports"][1]["variant"], 3);
}

TEST_F(Attribution, RefusedReportsAreStoredNowhere) {
  Params login = {{"af_id", "Editor"}, {"idfa", ""}, {"timezone", ""}, {"user_id", "1"}, {"oaid", ""}};
  struct Case {
    const char* what;
    Params params;
    std::string signature;
    int code;
  };
  // Drops the last entry, so oaid must stay at the end of `login`.
  Params no_oaid(login.begin(), login.end() - 1);
  std::vector<Case> cases = {
      {"wrong signature", login, std::string(32, 'A'), 1001},
      {"lower-case signature", login, "", 1001},
      {"missing parameter", no_oaid, "", 1003},
  };
  // The lower-case form of a correct signature is still refused: the digest is upper-case.
  {
    Params all = login;
    for (auto& c : common()) all.push_back(c);
    const auto& v = settings.variants.at(1);
    std::string sig = farmtest::adminSignature(all, v.admin_key, v.admin_secret);
    for (char& ch : sig) ch = char(std::tolower((unsigned char)ch));
    // Fills the second case of the table, so the index depends on the order there. It must happen
    // before the loop, because post() would replace an empty signature with a correct one.
    cases[1].signature = sig;
  }
  for (const Case& c : cases) EXPECT_EQ(post("api/login", c.params, 1, c.signature)["code"], c.code) << c.what;
  // Signed with variant 2's secret but sent with variant 1's key.
  Params all = login;
  // Built by hand, since post() takes key and secret from the same variant and could not mix them.
  for (auto& c : common()) all.push_back(c);
  all.push_back({"signature", farmtest::adminSignature(all, settings.variants.at(1).admin_key,
                                                       settings.variants.at(2).admin_secret)});
  all.push_back({"app_key", settings.variants.at(1).admin_key});
  auto r = farmtest::http("POST", servers.admin() + "api/login", form(all),
                          {"Content-Type: application/x-www-form-urlencoded"});
  EXPECT_EQ(eng::parseJson(r.body).value()["code"], 1001);
  // An exponent is refused as revenue, whereas the plain decimal 0.000015 is accepted in the test
  // above.
  EXPECT_EQ(post("api/ad_worth", {{"af_id", "x"}, {"network_id", "n"}, {"ad_source", "a"}, {"revenue", "1e-05"},
                                  {"extra_id", ""}, {"type", "1"}})["code"],
            1004);
  EXPECT_EQ(stored(""), 0u);
}

TEST_F(Attribution, SettingsAreReadAndWrittenOnlyWithTheirUsersToken) {
  farmtest::GameClient alice(servers.api(), settings, "udid-alice"), bob(servers.api(), settings, "udid-bob");
  ASSERT_EQ(alice.guestLogin().code(), 0);
  ASSERT_EQ(bob.guestLogin().code(), 0);
  auto save = [&](const std::string& user, const std::string& content, const std::string& token) {
    return post("api/save_setting", {{"af_id", ""}, {"idfa", ""}, {"user_id", user}, {"content", content}}, 1, "", token)["code"];
  };
  auto read = [&](const std::string& user, const std::string& token) {
    return post("api/get_setting", {{"af_id", ""}, {"idfa", ""}, {"user_id", user}, {"identify_field", "user_id"}}, 1, "",
                token);
  };
  ASSERT_EQ(save(alice.user_id, "alice's", alice.token), 0);
  // Taken after the one save that succeeds, as the count that the refused calls must leave
  // unchanged.
  size_t reports = stored("");
  std::string flipped = alice.token;
  for (char& c : flipped) c = char(std::toupper((unsigned char)c));
  struct Case {
    const char* what;
    std::string token;
  };
  // The made-up token has the right length and the short one is a correct prefix, so neither
  // length nor a partial match may be enough.
  std::vector<Case> cases = {
      {"no token", ""},
      {"another user's token", bob.token},
      {"a made-up token", std::string(alice.token.size(), 'f')},
      {"the token with its case flipped", flipped},
      {"the token cut short", alice.token.substr(0, alice.token.size() - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save(alice.user_id, "overwritten", c.token), 1001) << c.what;
    eng::Json r = read(alice.user_id, c.token);
    EXPECT_EQ(r["code"], 1001) << c.what;
    // A refusal must not even carry the field, let alone its text.
    EXPECT_FALSE(r["data"].contains("content")) << c.what;
  }
  EXPECT_EQ(stored(""), reports);  // refused, so stored nowhere
  eng::Json own = read(alice.user_id, alice.token);
  EXPECT_EQ(own["code"], 0);
  // Still the first text, so none of the refused saves wrote "overwritten".
  EXPECT_EQ(own["data"]["content"], "alice's");
  // Bob has saved nothing, and his own token opens an empty content instead of an error.
  EXPECT_EQ(read(bob.user_id, bob.token)["data"]["content"], "");
  // A token stops opening the settings when it expires.
  servers.controlPost("clock", {{"advance_s", 8 * 24 * 3600}});
  EXPECT_EQ(read(alice.user_id, alice.token)["code"], 1001);
}

TEST_F(Attribution, FieldsAreBounded) {
  Params login = {{"af_id", "Editor"}, {"idfa", ""}, {"timezone", ""}, {"user_id", "1"}, {"oaid", ""}};
  // Replaces the value if `login` has the parameter and appends it otherwise, as for "note" and
  // the 65-letter name.
  auto with = [&](const std::string& name, const std::string& value) {
    Params p = login;
    for (auto& [n, v] : p)
      if (n == name) v = value;
    if (std::none_of(p.begin(), p.end(), [&](auto& q) { return q.first == name; })) p.push_back({name, value});
    return p;
  };
  // Five login parameters and 30 extra ones make 35; with the four common ones, signature and
  // app_key the form carries 41.
  Params many = login;
  for (int i = 0; i < 30; ++i) many.push_back({"extra" + std::to_string(i), "x"});
  struct Case {
    const char* what;
    std::string path;
    Params params;
    int code;
  };
  // 256 and 257 characters sit on either side of the bound for ordinary texts, known or unknown.
  // The ad content has a larger one: 30000 bytes become 40000 characters in base64 and pass, while
  // 50000 become 66668 and do not.
  std::vector<Case> cases = {
      {"a text at its bound", "api/login", with("af_id", std::string(256, 'a')), 0},
      {"a text over its bound", "api/login", with("af_id", std::string(257, 'a')), 1004},
      {"an unknown parameter over the bound", "api/login", with("note", std::string(257, 'a')), 1004},
      {"a long parameter name", "api/login", with(std::string(65, 'n'), "x"), 1002},
      {"too many parameters", "api/login", many, 1002},
      {"raw ad data has room", "api/ad_show",
       {{"af_id", ""}, {"content", eng::crypto::base64Encode(std::string(30000, 'x'))}}, 0},
      {"raw ad data over its bound", "api/ad_show",
       {{"af_id", ""}, {"content", eng::crypto::base64Encode(std::string(50000, 'x'))}}, 1004},
  };
  // post() signs every case correctly, so a refusal here comes from the bounds and not from the
  // signature.
  for (const Case& c : cases) {
    eng::Json a = post(c.path, c.params);
    EXPECT_EQ(a["code"], c.code) << c.what << ": " << a["msg"];
  }
}
