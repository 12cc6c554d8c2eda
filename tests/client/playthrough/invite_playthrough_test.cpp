// Invitations played through with the real client against the local game server: the invite
// home at the server's commission, a friend added through the control endpoint in the records,
// the avatar cache across runs, and the share panel's poster, QR code and link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/crypto/crypto.h"
#include "engine/image/image.h"
#include "engine/json/json.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::readJson;
using playthrough::Server;
using playthrough::textAt;

namespace {

// The fixed area "invite" keeps these files apart from other suites' scratch files, and the
// process id in the name keeps parallel test processes apart.
fs::path tempPath(const std::string& what) { return playthrough::scratchPath("invite", what); }

// The first node named `name` anywhere in a tree dump.
const eng::Json* findNode(const eng::Json& n, const std::string& name) {
  // A node is tested before its children and the search goes depth first, so when a name repeats,
  // the match met first in dump order wins.
  if (n.is_object() && n.value("name", "") == name) return &n;
  // A dump's top level is an array of nodes, while a node holds its own under "children". A leaf
  // falls through as itself, fails the array test below and ends this branch with null.
  const eng::Json& kids = n.is_array() ? n : (n.is_object() && n.contains("children") ? n["children"] : n);
  if (!kids.is_array()) return nullptr;
  for (const eng::Json& k : kids)
    if (const eng::Json* f = findNode(k, name)) return f;
  return nullptr;
}

// The sprite of the image at `path` ("InviteNewPanel/Content/top/img_avatar").
std::string spriteAt(const eng::Json& tree, const std::string& path) {
  // Only the first step is searched for in the whole tree; each later step must be a direct child
  // of the node before it. For "InviteNewPanel/Content/top/img_avatar" the panel may sit at any
  // depth, but Content must be right under it.
  std::stringstream steps(path);
  std::string step;
  std::getline(steps, step, '/');
  const eng::Json* n = findNode(tree, step);
  while (n && std::getline(steps, step, '/')) {
    // Starting from null makes a missing step end the walk. The loop below has no break, so among
    // children sharing a name the last one is followed.
    const eng::Json* next = nullptr;
    if (n->contains("children"))
      for (const eng::Json& k : (*n)["children"])
        if (k.value("name", "") == step) next = &k;
    n = next;
  }
  // A missing node and a node without a sprite give the same marker, which fails the callers'
  // "download:" prefix test and shows up in the failure message.
  if (!n || !n->contains("components")) return "<none>";
  for (const eng::Json& c : (*n)["components"])
    if (c.contains("sprite")) return c["sprite"];
  return "<none>";
}

// Takes the id from the first "user_id" in the client's printed output. It relies on compact JSON,
// with no space after the colon.
std::string userOf(const std::string& output) {
  auto at = output.find("\"user_id\":\"");
  if (at == std::string::npos) return "";
  // 11 is the length of the searched text "user_id":" with its three quotes and the colon, so the
  // position now stands on the id's first character.
  at += 11;
  return output.substr(at, output.find('"', at) - at);
}

// What zbarimg reads in a picture ("" when it finds no code).
std::string scan(const fs::path& picture) {
  // With --raw the payload comes without its symbology prefix, so it can be compared directly with
  // a link. The path sits in single quotes for the shell and must not contain one itself. If the
  // tool is not installed, the shell's message is dropped with stderr and the result is "", which
  // fails the comparison with the link.
  std::string cmd = "zbarimg -q --raw '" + picture.string() + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The order of the entries is whatever the directory iterator gives, so callers check the count
// before they rely on an element.
std::vector<fs::path> gallery(const fs::path& data) {
  std::vector<fs::path> out;
  // The folder may not exist before the first save; the check below turns that into an empty list,
  // where the iterator would throw.
  fs::path dir = data / "pictures" / "DCIM" / "Game";
  if (fs::exists(dir))
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

// For the first run on an empty data folder. Later runs on the same folder start with kAutoLogin,
// because the stored token signs the player in.
const std::string kLogin = playthrough::asNewGuest(R"(
wait 2
)");

// After a start with the stored token.
const char* kAutoLogin = R"(
wait_until panel LoginPanel closed 15
wait 2
)";

// Expects to start on the main scene after a login. The waits at the end give the panel's requests
// and downloads time to finish before texts, sprites or page hits are checked.
const char* kOpenHome = R"(
tap Menu/btn_invite
wait_until panel InviteNewPanel open 5
wait_until idle 10
wait 1
)";

// Belongs only in the first run on a data folder: the help opens by itself on the first visit and
// not on the next, so waiting for it in a later run would fail the script.
const char* kCloseHelp = R"(
wait_until panel InviteHelpPanel open 3
tap InviteHelpPanel/Bg/top/btn_close
wait_until panel InviteHelpPanel closed 3
)";

// Unlike PlaythroughTest, this fixture owns no server; each test starts its own and passes it to
// the helpers. The data folder lives through the whole test, so several client runs share one
// token, avatar cache and picture folder.
struct Invite : ::testing::Test {
  fs::path data = tempPath(std::string("data_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path tree = tempPath("tree.json");
  void TearDown() override {
    fs::remove_all(data);
    // Removing a file that was never written is not an error, so tests that dump no tree need no
    // special case.
    fs::remove(tree);
  }
  // How often the server was asked for a page: 0 for a page it has not counted, -1 when the reply
  // is not JSON, so a broken control call cannot pass for "no hits".
  int pageHits(const Server& server, const std::string& path) {
    auto j = eng::parseJson(server.get("pages"));
    return j ? (*j)["pages"].value(path, 0) : -1;
  }
};

}  // namespace

// Three client runs share one server and one data folder, so the hits on the player's avatar add
// up: 1 after the download, still 1 when the cache serves it, 2 after the cache file is damaged.
TEST_F(Invite, TheHomeShowsTheServersCommissionAndAFriendAddedOnTheServerAppearsInTheRecords) {
  Server server;
  ASSERT_TRUE(server.ready());
  // A first visit: nothing yet, the help opens by itself, the avatar is downloaded.
  auto first = client(server, data, std::string(kLogin) + kOpenHome + kCloseHelp + R"(
expect text InviteNewPanel/Content/mid/text_tcj equals "0"
expect text InviteNewPanel/Content/mid/invite_success/text_count equals "0"
dump tree )" + tree.string() + "\n");
  ASSERT_EQ(first.code, 0) << first.output;
  std::string user = userOf(first.output);
  ASSERT_FALSE(user.empty()) << first.output;
  std::string avatarPath = "/avatar/" + user + ".png";
  // rfind with start 0 matches only at the beginning, so this is a prefix test: the picture must
  // be a downloaded one, whatever follows the prefix.
  EXPECT_EQ(spriteAt(readJson(tree), "InviteNewPanel/Content/top/img_avatar").rfind("download:", 0), 0u);
  EXPECT_EQ(pageHits(server, avatarPath), 1);

  // The server credits commission from an activated friend; another friend is still pending.
  auto added = eng::parseJson(server.control("invite_friend", R"({"user": ")" + user + R"(", "nickname": "小红"})"));
  ASSERT_TRUE(added);
  // The server chooses the friend's id; it is needed for the activation below and later for the
  // friend's avatar path.
  std::string friendId = (*added)["friend"];
  // The amount is in yuan and the home shows it both ways: 1.5 becomes "约1.500元" and, at 10,000
  // coins to the yuan, "15,000".
  server.control("invite_activate", R"({"user": ")" + user + R"(", "friend": ")" + friendId + R"(", "amount": 1.5})");
  // Not registered, so this friend counts under invite_ing and not invite_success; that is why
  // both counters read 1 in the next run.
  server.control("invite_friend", R"({"user": ")" + user + R"(", "nickname": "阿强", "registered": false})");

  // The script leaves out kCloseHelp and instead expects the help to stay closed on a second
  // visit.
  auto second = client(server, data, std::string(kAutoLogin) + kOpenHome + R"(
expect panel InviteHelpPanel closed
expect text InviteNewPanel/Content/mid/text_tcj equals "15,000"
expect text InviteNewPanel/Content/mid/text_rmb equals "约1.500元"
expect text InviteNewPanel/Content/mid/invite_success/text_count equals "1"
expect text InviteNewPanel/Content/mid/invite_ing/text_count equals "1"
screenshot invite_home.png
tap InviteNewPanel/Content/mid/invite_success
wait_until panel InviteRecordPanel open 3
wait_until idle 10
wait 1
expect text InviteRecordPanel/Bg/list_bg/success_list/text_total equals "有效好友：<color=#FF4E18>1人</color>"
expect inactive InviteRecordPanel/Bg/list_bg/success_list/image_empty
screenshot invite_records.png
dump tree )" + tree.string() + R"(
tap InviteRecordPanel/Bg/list_bg/tab2
expect active InviteRecordPanel/Bg/list_bg/ing_list
expect text InviteRecordPanel/Bg/list_bg/ing_list/text_total equals "等待激活：<color=#FF4E18>1人</color>"
)");
  ASSERT_EQ(second.code, 0) << second.output;
  // The dump was taken before the tap on tab2, so it shows the list of activated friends.
  eng::Json t = readJson(tree);
  // The search is narrowed to the success list, because "15,000" also stands on the invite home
  // and would match in the whole tree.
  const eng::Json* content = findNode(t, "success_view");
  ASSERT_NE(content, nullptr);
  EXPECT_NE(eng::dumpJson(*content).find("小红"), std::string::npos);
  EXPECT_NE(eng::dumpJson(*content).find("15,000"), std::string::npos) << "the friend's commission in coins";
  // The avatars: the player's from the cache file of the first run, the friend's downloaded.
  EXPECT_EQ(pageHits(server, avatarPath), 1) << "read from the disk cache";
  EXPECT_EQ(pageHits(server, "/avatar/" + friendId + ".png"), 1);
  EXPECT_TRUE(fs::exists(data / "shots" / "invite_home.png"));

  // A damaged cache file is dropped and the avatar fetched again.
  std::string url = server.baseUrl + "avatar/" + user + ".png";
  // The cache names a file by the MD5 of the full URL, host and port included. The name holds
  // across these runs only because they use the same server.
  fs::path cached = data / "cache" / eng::crypto::md5Hex(url);
  ASSERT_TRUE(fs::exists(cached)) << cached;
  // The temporary stream is closed at the end of the statement, so the bad bytes are on disk
  // before the next client starts.
  std::ofstream(cached, std::ios::trunc) << "not a picture";
  auto third = client(server, data, std::string(kAutoLogin) + kOpenHome + "dump tree " + tree.string() + "\n");
  ASSERT_EQ(third.code, 0) << third.output;
  EXPECT_EQ(pageHits(server, avatarPath), 2);
  EXPECT_EQ(spriteAt(readJson(tree), "InviteNewPanel/Content/top/img_avatar").rfind("download:", 0), 0u);
  std::ifstream in(cached, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(eng::Bitmap::decode(bytes)) << "the cache holds the picture again";
}

// The two runs share the data folder: the first leaves the poster in the gallery, the second adds
// the QR code, and both pictures must scan to the same link.
TEST_F(Invite, TheSharePanelSavesAPosterAndAQrCodeThatScanAndCopiesTheLink) {
  Server server;
  ASSERT_TRUE(server.ready());
  // Used by both runs, so it also checks that the panel opens on the poster again in a new run,
  // with the other two channels hidden.
  std::string share = R"(
tap InviteNewPanel/Content/bottom/bg/btn_invite
wait_until panel InviteSharePanel open 3
wait_until idle 10
wait 1
expect text InviteSharePanel/Content/btn_share/Text equals "分享好友"
expect active InviteSharePanel/Content/share_img
expect inactive InviteSharePanel/Content/share_qrcode
expect inactive InviteSharePanel/Content/share_url
)";
  // The poster (channel 0) on the Android side stand-in.
  auto first = client(server, data, std::string(kLogin) + kOpenHome + kCloseHelp + share + R"(
screenshot share_poster.png
tap InviteSharePanel/Content/btn_share
wait_until active InviteSharePanel/Tips 3
tap InviteSharePanel/Tips/Content/btn_wx
tap InviteSharePanel/Tips/Content/btn_close
expect inactive InviteSharePanel/Tips
)", "android");
  ASSERT_EQ(first.code, 0) << first.output;
  std::string user = userOf(first.output);
  std::vector<fs::path> saved = gallery(data);
  ASSERT_EQ(saved.size(), 1u);
  fs::path poster = saved[0];
  // The same link is expected in all three channels: scanned from the poster, scanned from the QR
  // code and copied as text.
  std::string link = server.baseUrl + "invite/FM" + user;
  EXPECT_EQ(scan(poster), link);
  auto picture = eng::Bitmap::load(poster.string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 1080);
  EXPECT_EQ(picture->height(), 1920);
  // Kept with the screenshots for the README (the next run's pictures are kept with it).
  std::error_code ec;
  // The error code overload does not throw, so a failed copy leaves the test result alone.
  fs::copy_file(poster, data / "shots" / "saved_poster.png", fs::copy_options::overwrite_existing, ec);

  // A later run: the bare QR code (channel 2) and the link (channel 3). Gallery names carry the
  // second of the save, and a save in the same second replaces the picture: start in a new one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The dump of the Android side goes to its own file, which TearDown does not know; it is removed
  // as soon as it has been read.
  fs::path android = tempPath("android.json");
  auto second = client(server, data, std::string(kAutoLogin) + kOpenHome + share + R"(
tap InviteSharePanel/Content/btn_2
expect text InviteSharePanel/Content/btn_share/Text equals "保存二维码"
expect active InviteSharePanel/Content/share_qrcode
tap InviteSharePanel/Content/btn_share
wait_until text Toast/bg/text equals "已保存到本地\n扫描二维码下载游戏" 2
wait_until active InviteSharePanel/Tips 3
tap InviteSharePanel/Tips/Content/btn_close
wait_until inactive Toast/bg 5
tap InviteSharePanel/Content/btn_3
expect active InviteSharePanel/Content/share_url
expect text InviteSharePanel/Content/share_url/text_url equals ")" + link + R"("
tap InviteSharePanel/Content/btn_share
wait_until text Toast/bg/text equals "链接复制成功\n快发给你的微信好友吧！" 2
dump android )" + android.string() + "\n", "android");
  ASSERT_EQ(second.code, 0) << second.output;
  eng::Json side = readJson(android);
  fs::remove(android);
  EXPECT_EQ(side["clipboard"], link);
  // The dumped list holds only what this run saved, while the folder on disk keeps the poster too
  // and must end at two pictures.
  ASSERT_EQ(side["gallery"].size(), 1u) << "this run's scan";
  fs::path qr = side["gallery"][0].get<std::string>();
  EXPECT_NE(qr, poster);
  EXPECT_EQ(scan(qr), link);
  EXPECT_EQ(gallery(data).size(), 2u);
}

// No platform is passed, so the client runs as "desktop"; the poster must still land in the same
// folder that gallery() reads.
TEST_F(Invite, OffAndroidThePosterIsSavedIntoTheDataFoldersPictures) {
  Server server;
  ASSERT_TRUE(server.ready());
  auto r = client(server, data, std::string(kLogin) + kOpenHome + kCloseHelp + R"(
tap InviteNewPanel/Content/bottom/bg/btn_invite
wait_until panel InviteSharePanel open 3
wait_until idle 10
wait 1
tap InviteSharePanel/Content/btn_share
wait_until active InviteSharePanel/Tips 3
)");
  ASSERT_EQ(r.code, 0) << r.output;
  std::vector<fs::path> saved = gallery(data);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(scan(saved[0]), server.baseUrl + "invite/FM" + userOf(r.output));
}
