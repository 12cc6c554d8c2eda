/*
 * Exercises the services behind the StandIn: WeChat login, clipboard, share class, meta-data and
 * notifications. Calls enter through the numbered bridge or directly on the service object, and
 * results are read from the service, from drained messages or from the JSON record on disk. Tests
 * of persistence build another StandIn over the same root, so whatever survives must have come
 * from files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/base/log.h"
#include "engine/json/json.h"
#include "tests/android/side/fixture.h"

namespace android::testing {
namespace {

eng::Json readJson(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto j = eng::parseJson(text, path);
  EXPECT_TRUE(j.ok()) << path;
  // A parse failure is recorded above and yields an empty value here, because dereferencing a
  // failed result would not be valid.
  return j.ok() ? *j : eng::Json();
}

TEST_F(StandInTest, WeChatLoginGrantsACodeTheLocalServerAccepts) {
  side().callVoid(132, "");
  auto events = drain();
  // The login call itself returns nothing; its result is the message with action 133, whose value
  // is the code. The assertion also guards events[0].
  ASSERT_EQ(actions(events), std::vector<int>{133});
  EXPECT_EQ(events[0].value.rfind("dev-code-", 0), 0u) << events[0].value;
  EXPECT_GT(events[0].value.size(), std::string("dev-code-").size());

  // The same device logs in as the same WeChat account.
  side().callVoid(132, "");
  EXPECT_EQ(drain().at(0).value, events[0].value);
  // This StandIn has no meta-data and default options, so the equal code must depend on what the
  // shared root holds.
  StandIn again(root_.path(), {});
  again.callVoid(132, "");
  std::string code;
  again.poll([&](const std::string& m) { code = parseEvent(m).value; });
  EXPECT_EQ(code, events[0].value);
}

TEST_F(StandInTest, WeChatFailureIsScriptedForOneLogin) {
  // The scripted outcome is used up by one login. Both logins run before the drain, giving 137 for
  // the first and 133 for the second.
  side().wechat().setNextOutcome(WxLoginOutcome::Fail);
  side().callVoid(132, "");
  side().callVoid(132, "");
  EXPECT_EQ(actions(drain()), (std::vector<int>{137, 133}));
}

TEST_F(StandInTest, WeChatLoginFailsWithoutWeChat) {
  side().wechat().setInstalled(false);
  EXPECT_EQ(side().callString(131, ""), "N");
  // A login without WeChat still posts an answer, so the game gets the failure action 137 rather
  // than silence.
  side().callVoid(132, "");
  EXPECT_EQ(actions(drain()), std::vector<int>{137});
}

TEST_F(StandInTest, WeChatCodeIsConfigurable) {
  TempRoot root;
  StandInOptions o;
  o.wechatCode = "dev-code-alice";
  StandIn side(root.path(), {}, o);
  side.callVoid(132, "");
  std::string got;
  side.poll([&](const std::string& m) { got = m; });
  EXPECT_EQ(got, "0#$#dev-code-alice#$#133");

  side.wechat().setCode("dev-code-#$#");  // cannot travel: the login fails instead
  side.callVoid(132, "");
  side.poll([&](const std::string& m) { got = m; });
  // Because got still held the earlier 133 message, seeing 137 also proves that a new message was
  // delivered.
  EXPECT_EQ(parseEvent(got).action, 137);
}

TEST_F(StandInTest, ClipboardTakesTextFromTheBridgeAndTheShareClass) {
  side().callVoid(19, "https://invite/1");
  EXPECT_EQ(side().clipboard().text(), "https://invite/1");
  // An empty optional is the normal result of a method without an answer, and refused calls return
  // the same. The clipboard text below is therefore what proves the call worked.
  EXPECT_EQ(side().share().call("setClipText", {"链接"}), std::nullopt);
  EXPECT_EQ(side().clipboard().text(), "链接");
}

TEST_F(StandInTest, ClipboardBackendReceivesWritesAndAnswersReads) {
  side().clipboard().setText("before");
  std::string system;
  side().clipboard().setBackend({[&](const std::string& t) { system = t; },
                                 [&]() -> std::optional<std::string> { return system; }});
  // Attaching a backend must push the text already held into it, without waiting for the next
  // write.
  EXPECT_EQ(system, "before");
  side().callVoid(19, "after");
  EXPECT_EQ(system, "after");
  system = "typed by the user";
  // The system text changed behind the service's back, so this passes only if text() asks the
  // backend instead of returning the last text written.
  EXPECT_EQ(side().clipboard().text(), "typed by the user");
}

TEST_F(StandInTest, ShareClassAnswersPermissionAndRecordsWhatItOpens) {
  ShareTools& share = side().share();
  EXPECT_EQ(share.call("isFilePermission", {}), "Y");
  share.setFilePermission(false);
  EXPECT_EQ(share.call("isFilePermission", {}), "N");
  share.call("jump2Wx", {});
  share.call("jump2QQ", {});
  EXPECT_EQ(share.openedApps(), (std::vector<std::string>{"WeChat", "QQ"}));
}

TEST_F(StandInTest, ShareClassRefusesUnknownMethodsAndWrongArguments) {
  ShareTools& share = side().share();
  const struct {
    const char* method;
    // Argument counts must match exactly: too few, too many, and arguments to a method that takes
    // none are all refused, as is the unknown method name.
    std::vector<std::string> args;
  } bad[] = {{"shareImage", {}}, {"setClipText", {}}, {"scanFile", {"a", "b"}},
             {"jump2Wx", {"x"}}, {"isFilePermission", {"x"}}};
  for (const auto& b : bad) {
    eng::LogCapture log;
    EXPECT_EQ(share.call(b.method, b.args), std::nullopt) << b.method;
    EXPECT_TRUE(log.contains("ShareTools")) << b.method;
  }
  // Refused calls must have no side effects. In particular, jump2Wx with a stray argument must not
  // count as opening the app.
  EXPECT_TRUE(share.openedApps().empty());
  EXPECT_EQ(side().clipboard().text(), "");
}

TEST_F(StandInTest, GalleryListsOnlyFilesThatExist) {
  ShareTools& share = side().share();
  // The test never creates this directory, so the StandIn must have made it before the game saves
  // a picture there.
  ASSERT_TRUE(std::filesystem::is_directory(share.galleryDir()));
  EXPECT_EQ(share.galleryDir(), root_.path() + "/pictures");
  std::string saved = share.galleryDir() + "/image514307.png";
  std::ofstream(saved) << "png";
  share.call("scanFile", {saved});
  // Scanning the same file again must not list it twice, and the missing file scanned next must
  // not be listed at all.
  share.call("scanFile", {saved});
  share.call("scanFile", {share.galleryDir() + "/missing.png"});
  EXPECT_EQ(share.scannedFiles(), std::vector<std::string>{saved});
}

TEST_F(StandInTest, MetaDataMissingKeyIsNullNotEmpty) {
  const struct {
    const char* key;
    std::optional<std::string> value;
  } cases[] = {{"APP_NAME", "开心农场"},
               {"TERMS", "http://127.0.0.1/terms"},
               {"PRIVACY", "http://127.0.0.1/privacy"},
               {"EMAIL", ""},
               {"APP_CHANNEL", "dev_ocean"},
               {"BUGLY", std::nullopt},
               {"app_name", std::nullopt},
               {"", std::nullopt}};
  // A key that is present with an empty value (EMAIL) must differ from an absent one (BUGLY), and
  // the lower-case "app_name" shows that keys are case-sensitive.
  for (const auto& c : cases) EXPECT_EQ(side().metaData(c.key), c.value) << c.key;
}

TEST_F(StandInTest, StaticNotificationBringsItsChannelAndIsRecorded) {
  side().callVoid(136, "3");
  auto record = readJson(side().notifications().file());
  EXPECT_EQ(record["static_notification_package"], 3);
  // No channel was registered by the test, so the one found here was created by action 136 itself.
  ASSERT_EQ(record["channels"].size(), 1u);
  EXPECT_EQ(record["channels"][0]["id"], "tivnu");

  eng::LogCapture log;
  // Text that isn't a number is logged and must leave the earlier package number, 3, in place.
  side().callVoid(136, "three");
  EXPECT_TRUE(log.contains("package number"));
  EXPECT_EQ(side().notifications().staticNotificationPackage(), 3);
}

TEST_F(StandInTest, NotificationScheduleIsRecordedAndSurvivesARestart) {
  using namespace std::chrono;
  auto at = system_clock::time_point(seconds(1'700'000'000));
  {
    Notifications& n = side().notifications();
    n.cancelAll();
    // Comes before the scheduling because it creates the channel "tivnu" that both notifications
    // name. With "vuk" registered next, two channels are recorded.
    side().callVoid(136, "3");
    n.registerChannel({"vuk", "开心农场", "推送通知", 4, false, false, false, false, 0});
    n.schedule({20001, "有新的作物成熟啦！", "免费收获作物，红包等你来拿!", "icon_0", "icon_1",
                "BORTAN", "tivnu", at, hours(24)});
    n.schedule({20002, "免费领取一份微信现金", "刚才已有1600位用户进行了提现", "icon_0",
                "icon_1", "BORTAN", "tivnu", at + hours(6), hours(24)});
  }
  auto record = readJson(side().notifications().file());
  ASSERT_EQ(record["scheduled"].size(), 2u);
  EXPECT_EQ(record["scheduled"][0]["id"], 20001);
  EXPECT_EQ(record["scheduled"][0]["fire_unix"], 1'700'000'000);
  // The repeat interval is stored in seconds: 24 hours * 3600 = 86400.
  EXPECT_EQ(record["scheduled"][1]["repeat_seconds"], 86400);
  EXPECT_EQ(record["channels"].size(), 2u);

  // Destroys the StandIn, and the next side() builds a new one from the files. The reference n
  // belongs to the closed block above, since it would dangle from here on.
  side_.reset();
  Notifications& again = side().notifications();
  ASSERT_EQ(again.scheduled().size(), 2u);
  EXPECT_EQ(again.scheduled()[1].title, "免费领取一份微信现金");
  EXPECT_EQ(again.scheduled()[0].fireTime, at);
  EXPECT_EQ(again.channels().size(), 2u);
}

TEST_F(StandInTest, RelaunchReplacesTheScheduleRatherThanAddingToIt) {
  auto launch = [&](int id) {
    Notifications& n = side().notifications();
    n.cancelAll();
    n.schedule({id, "t", "x", "icon_0", "icon_1", "BORTAN", "tivnu", {}, std::chrono::hours(24)});
    // Reuses the id of the line before, so it must replace that entry. Four schedule calls over
    // two launches leave one notification, titled "t2".
    n.schedule({id, "t2", "x", "icon_0", "icon_1", "BORTAN", "tivnu", {}, std::chrono::hours(24)});
  };
  launch(20001);
  side_.reset();
  launch(20001);
  ASSERT_EQ(side().notifications().scheduled().size(), 1u);
  EXPECT_EQ(side().notifications().scheduled()[0].title, "t2");
}

TEST_F(StandInTest, NotificationToAMissingChannelIsFlagged) {
  eng::LogCapture log;
  side().notifications().schedule({1, "t", "x", "", "", "", "nowhere", {}, {}});
  // The log must name the unknown channel, so a mistyped channel id can be found.
  EXPECT_TRUE(log.contains("nowhere"));
}

TEST(StandInNotifications, DamagedRecordStartsEmpty) {
  // Covers text cut short, an array in place of the object, and ids of the wrong type: a number
  // for a channel and a string for a notification.
  for (const char* damage : {"{", "[1,2]", R"({"channels":[{"id":5}]})",
                             R"({"scheduled":[{"id":"x"}]})"}) {
    TempRoot root;
    std::filesystem::create_directories(root.path() + "/data");
    std::ofstream(root.path() + "/data/android_notifications.json") << damage;
    // Capturing starts before the StandIn is built, so a complaint made while the record is loaded
    // is not missed.
    eng::LogCapture log;
    StandIn side(root.path(), {});
    EXPECT_TRUE(side.notifications().channels().empty()) << damage;
    EXPECT_TRUE(side.notifications().scheduled().empty()) << damage;
    EXPECT_TRUE(log.contains("android_notifications.json")) << damage;
  }
}

}  // namespace
}  // namespace android::testing
