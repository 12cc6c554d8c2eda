// The slider verification and the settings panel played through the real client against the
// real local game server: the hole found from the dumped tree and the login's seed, a pass the
// server accepts, three misses that log out, a pass in the last moments that does not, and the
// settings panel's account facts, sound switch and logout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/settings/settings.h"
#include "common/verify/verify_target.h"
#include "engine/json/json.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

// The three paths go to drag_by in the order knob, piece, hole. The hole moves with the login's
// seed, so the scripts name nodes instead of giving a fixed distance.
constexpr const char* kKnob = "VerifyPanel/Bg/slider/slider_bar/slider_btn";
constexpr const char* kPiece = "VerifyPanel/Bg/slider/piece";
constexpr const char* kHole = "VerifyPanel/Bg/slider/verifyBg/piece_target";

// Each test gets its own fixture object, and so its own server and data directory. A script drives
// the client and writes dumps, and the helpers below read those dumps back for checks the script
// cannot make itself.
struct VerifyPlaythrough : ::testing::Test {
  Server server;
  // The process id and the test name keep runs side by side apart. Two client starts within one
  // test share the directory, which is how the second start finds the first one's login.
  fs::path data = fs::temp_directory_path() / ("farm_verify_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from data, so it must stay declared after it. The files named by the scripts' dump
  // commands are read from here.
  fs::path shots = data / "shots";

  // A fatal failure here skips the test body, while TearDown still removes the directory.
  void SetUp() override { ASSERT_TRUE(server.ready()) << "farm-server did not start"; }
  void TearDown() override { fs::remove_all(data); }

  // A new guest, logged in; the script runs once the main screen is up.
  playthrough::Run Play(const std::string& script) {
    // The script is appended as plain text. The line break after the idle wait matters because
    // some callers start directly with a command, such as "dump player".
    return client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
)") + script);
  }
  // A file that does not parse fails the test without stopping it and gives an empty object, so
  // lookups with a default still work afterwards.
  static eng::Json Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto j = eng::parseJson(text.str(), file.string());
    EXPECT_TRUE(j) << file << ": " << (j ? "" : j.error().message);
    return j ? *j : eng::Json::object();
  }
  // The first node of that name in a dumped tree.
  static const eng::Json* Node(const eng::Json& n, const std::string& name) {
    // Depth first, with the node itself tested before its children. The result points into the
    // tree passed in, so that tree must outlive it.
    if (n.is_object() && n.value("name", "") == name) return &n;
    // Accepts a single node or a bare array, so a "children" list can be searched directly. A leaf
    // has neither and ends the descent.
    const eng::Json* kids = n.is_array() ? &n : (n.is_object() && n.contains("children") ? &n["children"] : nullptr);
    if (kids)
      for (const auto& k : *kids)
        if (const eng::Json* f = Node(k, name)) return f;
    return nullptr;
  }
  // Takes a null node, so a failed Node search can be passed straight in. It returns a copy, or an
  // empty object when no component has that class.
  static eng::Json Component(const eng::Json* node, const std::string& cls) {
    if (node && node->contains("components"))
      for (const auto& c : (*node)["components"])
        if (c.value("class", "") == cls) return c;
    return eng::Json::object();
  }
  // The outcome of the last request of that path in a `dump requests`.
  static std::string Outcome(const eng::Json& requests, const std::string& path) {
    // Later entries overwrite earlier ones, so the last one wins. A request listed without an
    // outcome gives "", which stays distinct from one that was never sent.
    std::string found = "<not sent>";
    for (const auto& r : requests)
      if (r.value("path", "") == path) found = r.value("outcome", "");
    return found;
  }
  static farm::VerifyConstants Constants() {
    auto s = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
    EXPECT_TRUE(s.ok());
    return s.ok() ? s->verify : farm::VerifyConstants{};
  }
};

}  // namespace

TEST_F(VerifyPlaythrough, DraggingTheKnobToTheHolePassesAndTheServerAcceptsTheReport) {
  // The player and the tree are dumped before the drag, while the panel is still open. The
  // requests are dumped only after the idle wait, so the report's answer has arrived by then.
  auto r = Play(std::string(R"(
key F2
wait_until panel VerifyPanel open 2
expect text VerifyPanel/Bg/text_time equals "剩余30秒"
dump player player.json
dump tree before.json
screenshot verify.png
drag_by )") + kKnob + " " + kPiece + " " + kHole + R"(
wait_until text Toast/bg/text equals "验证成功!" 1
wait_until panel VerifyPanel closed 2
wait_until idle 10
dump requests requests.json
wait 2
expect panel LoginPanel closed
)");
  ASSERT_EQ(r.code, 0) << r.output;
  int64_t seed = Read(shots / "player.json")["verification_check"].get<int64_t>();
  // Works the hole out again from the seed and the settings, to compare with where the client put
  // it.
  auto [x, y] = farm::VerifyHolePosition(seed, Constants());
  eng::Json tree = Read(shots / "before.json");
  const eng::Json* panel = Node(tree, "VerifyPanel");
  ASSERT_NE(panel, nullptr);
  // The search starts at the panel, since a node named "slider" elsewhere in the tree could
  // otherwise be found first.
  eng::Json slider = Component(Node(*panel, "slider"), "SliderExt");
  ASSERT_TRUE(slider.contains("targetPos")) << slider.dump();
  EXPECT_EQ(slider["targetPos"][0].get<double>(), double(x));
  EXPECT_EQ(slider["targetPos"][1].get<double>(), double(y));
  EXPECT_EQ(Outcome(Read(shots / "requests.json"), "real/verify"), "ok") << "the server took the hole";
}

TEST_F(VerifyPlaythrough, ThreeMissesShowTheAttemptsLeftAndLogOut) {
  // The far end of the track puts the piece at 340..350, right of every hole.
  std::string miss = std::string("drag ") + kKnob + " TopMenuBar/btn_setting\n";
  // Texts are compared exactly: the first two toasts have an ASCII comma, the last a full-width
  // one. The login panel must still be closed when the last toast shows and open within a second
  // after it.
  auto r = Play("key F2\nwait_until panel VerifyPanel open 2\n" + miss +
                "expect text Toast/bg/text equals \"验证失败,您还有2次机会\"\nwait 2\n" + miss +
                "expect text Toast/bg/text equals \"验证失败,您还有1次机会\"\nwait 2\n" + miss +
                "expect text Toast/bg/text equals \"验证失败，请重新登录\"\n"
                "expect panel LoginPanel closed\n"
                "wait_until panel LoginPanel open 1\n"
                "expect panel VerifyPanel closed\n"
                "dump requests requests.json\n"
                "dump prefs prefs.json\n");
  ASSERT_EQ(r.code, 0) << r.output;
  // A miss is counted by the client alone; nothing is reported to the server.
  EXPECT_EQ(Outcome(Read(shots / "requests.json"), "real/verify"), "<not sent>");
  // The default "?" makes a missing key fail, so only a token stored as empty passes.
  EXPECT_EQ(Read(shots / "prefs.json").value("user_auth", "?"), "") << "the token went with the logout";
}

// 29.67 s plus eight frames of 1/60 s is about 29.80 s. The 3 s wait after the toast then runs to
// about 32.8 s, well past the 30 s limit, so a countdown still running would have opened the login
// panel.
TEST_F(VerifyPlaythrough, APassAt29Point8SecondsIsNotFollowedByTheTimeOut) {
  // The drag takes eight frames; its release lands at 29.8 s.
  auto r = Play(std::string("key F2\nwait_until panel VerifyPanel open 2\nwait 29.67\n") + "drag_by " + kKnob + " " +
                kPiece + " " + kHole + R"(
expect text Toast/bg/text equals "验证成功!"
wait 3
expect panel LoginPanel closed
expect panel VerifyPanel closed
dump prefs prefs.json
wait_until idle 10
dump requests requests.json
)");
  ASSERT_EQ(r.code, 0) << r.output;
  // Here the default is empty, so a missing token fails just like a cleared one.
  EXPECT_NE(Read(shots / "prefs.json").value("user_auth", ""), "");
  EXPECT_EQ(Outcome(Read(shots / "requests.json"), "real/verify"), "ok");
}

TEST_F(VerifyPlaythrough, TheSettingsPanelShowsTheAccountTogglesTheSoundAndLogsOut) {
  // The first start only creates the guest and its stored login; its user id is needed to set the
  // nickname on the server.
  auto first = Play("dump player player.json\n");
  ASSERT_EQ(first.code, 0) << first.output;
  std::string user = Read(shots / "player.json").value("user_id", "");
  ASSERT_FALSE(user.empty());
  // A WeChat name of ten characters; the next start's automatic login brings it.
  server.control("nickname", eng::Json{{"user", user}, {"nickname", "开心农场的老朋友们好"}}.dump());
  // Calls client directly instead of Play, because Play would log in as a new guest and lose the
  // account that was just renamed.
  auto r = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until idle 10
tap TopMenuBar/btn_setting
wait_until panel SettingPanel open 2
dump tree settings.json
screenshot settings.png
tap SettingPanel/Bg/btn_sfx
dump tree sound1.json
tap SettingPanel/Bg/btn_sfx
dump tree sound2.json
tap SettingPanel/Bg/btn_logout
wait_until panel LoginPanel open 2
expect panel SettingPanel closed
dump prefs prefs.json
)");
  ASSERT_EQ(r.code, 0) << r.output;
  eng::Json tree = Read(shots / "settings.json");
  EXPECT_EQ(playthrough::textAt(tree, "SettingPanel/Bg/text_id"), "ID:" + user);
  EXPECT_EQ(playthrough::textAt(tree, "SettingPanel/Bg/text_version"), "版本:1.0.0");
  // Ten characters are cut to the first eight plus "...". The cut counts characters, not bytes, as
  // each of these takes three bytes in UTF-8.
  EXPECT_EQ(playthrough::textAt(tree, "SettingPanel/Bg/text_username"), "开心农场的老朋友...");
  // The sprite sits on the button's child, whose node name and component class are both "Image".
  // Searching only the button's children keeps other images out.
  auto icon = [](const eng::Json& t) {
    const eng::Json* button = Node(t, "btn_sfx");
    return button && button->contains("children")
               ? Component(Node((*button)["children"], "Image"), "Image").value("sprite", "")
               : "<no btn_sfx>";
  };
  std::string start = icon(tree);
  EXPECT_EQ(start, "sfx_on");
  EXPECT_EQ(icon(Read(shots / "sound1.json")), "sfx_off");
  // The second tap must bring back the icon from before the first, so the button toggles and does
  // not just switch off.
  EXPECT_EQ(icon(Read(shots / "sound2.json")), start);
  EXPECT_EQ(Read(shots / "prefs.json").value("user_auth", "?"), "");
}
