#include "client/bridge/zb_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/zb_sound2d.h"
#include "fixture.h"

namespace farm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Records every event the bridge fires, as "Event(args)".
class Recorder {
 public:
  Recorder() {
    auto reward = [this](const char* name) {
      return [this, name](const std::string& v, const std::string& key, int tag) {
        log.push_back(std::string(name) + "(" + v + "," + key + "," + std::to_string(tag) + ")");
      };
    };
    auto inter = [this](const char* name) {
      return [this, name](const std::string& v, int tag) {
        log.push_back(std::string(name) + "(" + v + "," + std::to_string(tag) + ")");
      };
    };
    auto text = [this](const char* name) {
      return [this, name](const std::string& v) { log.push_back(std::string(name) + "(" + v + ")"); };
    };
    ZBUtils::OnGetFreeRewardVideoStart().add(reward("Start"));
    ZBUtils::OnGetFreeRewardVideoClose().add(reward("Close"));
    ZBUtils::OnGetFreeRewardVideoCallback().add(reward("Reward"));
    ZBUtils::OnInterstitialVideoShow().add(inter("InterShow"));
    ZBUtils::OnInterstitialVideoClose().add(inter("InterClose"));
    ZBUtils::OnSplshVideoShow().add(text("Splash"));
    ZBUtils::OnNativeVideoShow().add(text("Native"));
    ZBUtils::OnBindWxSuccessCallback().add(text("WxOk"));
    ZBUtils::OnBindWxFailCallback().add(text("WxFail"));
    ZBUtils::OnAdClick().add(inter("Click"));
    ZBUtils::ClickTimes().add(inter("Clicks"));
    // OnBannerVideoShow is left without a subscriber, as in the game.
  }
  void catchUnclaimed() {
    ZBUtils::CallAction_Void_Callback(ZBUtils::ACTION_VOID_SENDMAIL, 9, "", [this](int tag, const std::string& v) {
      log.push_back("Delegate(" + std::to_string(tag) + "," + v + ")");
    });
  }
  std::vector<std::string> log;
};

class ZBUtilsTest : public testing::BridgeTest {};

struct MessageCase {
  const char* message;
  bool delegateSet;
  std::vector<std::string> expected;
};

TEST_F(ZBUtilsTest, CallbackMessagesSplitIntoExactlyThreeDecimalFramedFieldsOrAreDropped) {
  const std::vector<MessageCase> cases = {
      // The separator twice in a row: a valid close with an empty value.
      {"3#$##$#104", false, {"Close(,,3)"}},
      {"2#$#{\"network_firm_id\":18}#$#104", false, {"Close({\"network_firm_id\":18},,2)"}},
      {"0#$#info#$#103", false, {"Start(info,,0)"}},
      {"2#$##$#105", false, {"Reward(,,2)"}},
      {"3#$#{}#$#108", false, {"InterShow({},3)"}},
      {"3#$##$#109", false, {"InterClose(,3)"}},
      {"1#$#{}#$#110", false, {"Splash({})"}},
      {"4#$#{}#$#124", false, {"Native({})"}},
      {"7#$#dev-code-abc#$#133", false, {"WxOk(dev-code-abc)"}},
      {"0#$##$#137", false, {"WxFail()"}},
      {"-1#$#{}#$#138", false, {"Click({},-1)"}},
      {"5#$#12#$#140", false, {"Clicks(12,5)"}},
      // Handled though nobody listens: the catch-all delegate does not see it either.
      {"5#$#{}#$#114", true, {}},
      // A fourth field, too few fields, no separator at all.
      {"3#$#{}#$#104#$#x", true, {}},
      {"3#$##$#104#$#", true, {}},
      {"3#$#104", true, {}},
      {"", true, {}},
      {"104", true, {}},
      // Tag or action that is not a decimal integer.
      {"a#$#v#$#104", true, {}},
      {"3#$#v#$#b", true, {}},
      {"#$#v#$#104", true, {}},
      {" 3#$#v#$#104", true, {}},
      {"3#$#v#$#104 ", true, {}},
      {"3.0#$#v#$#104", true, {}},
      {"99999999999#$#v#$#104", true, {}},
      // A value ending in "#$" shifts the split: the action field becomes "$#104".
      {"3#$#a#$#$#104", true, {}},
      // Codes outside the dispatch table reach the catch-all delegate, if any.
      {"6#$#x#$#143", true, {"Delegate(6,x)"}},
      {"6#$#x#$#7", true, {"Delegate(6,x)"}},
      {"6#$##$#143", true, {"Delegate(6,)"}},
      {"6#$#x#$#143", false, {}},
      {"6#$#x#$#7", false, {}},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    if (c.delegateSet) recorder.catchUnclaimed();
    ZBUtils::Native_Callback(c.message);
    EXPECT_THAT(recorder.log, ElementsAreArray(c.expected)) << c.message;
    // Fresh subscriptions for the next case.
    ZBUtils::OnGetFreeRewardVideoStart().clear();
    ZBUtils::OnGetFreeRewardVideoClose().clear();
    ZBUtils::OnGetFreeRewardVideoCallback().clear();
    ZBUtils::OnInterstitialVideoShow().clear();
    ZBUtils::OnInterstitialVideoClose().clear();
    ZBUtils::OnSplshVideoShow().clear();
    ZBUtils::OnNativeVideoShow().clear();
    ZBUtils::OnBindWxSuccessCallback().clear();
    ZBUtils::OnBindWxFailCallback().clear();
    ZBUtils::OnAdClick().clear();
    ZBUtils::ClickTimes().clear();
    ZBUtils::CallAction_Void_Callback(ZBUtils::ACTION_VOID_SENDMAIL, 0, "", nullptr);
  }
}

TEST_F(ZBUtilsTest, DispatchTableCodesAreClaimedWithOrWithoutSubscribersAndNoOthers) {
  const std::vector<int> claimed = {103, 104, 105, 108, 109, 110, 114, 124, 133, 137, 138, 140};
  for (int action = -1; action <= 200; ++action) {
    bool inTable = std::find(claimed.begin(), claimed.end(), action) != claimed.end();
    EXPECT_EQ(ZBUtils::HandleActionCallback(0, "", action), inTable) << action;
  }
}

TEST_F(ZBUtilsTest, TheCatchAllDelegateStaysUntilTheNextCallWithCallbackReplacesIt) {
  std::vector<std::string> seen;
  ZBUtils::CallAction_Void_Callback(4, 1, "", [&](int tag, const std::string& v) {
    seen.push_back("first " + std::to_string(tag) + v);
  });
  ZBUtils::Native_Callback("1#$#a#$#143");
  ZBUtils::Native_Callback("2#$#b#$#143");
  ZBUtils::CallAction_Void_Callback(4, 1, "", [&](int tag, const std::string& v) {
    seen.push_back("second " + std::to_string(tag) + v);
  });
  ZBUtils::Native_Callback("3#$#c#$#7");
  EXPECT_THAT(seen, ElementsAre("first 1a", "first 2b", "second 3c"));
}

TEST_F(ZBUtilsTest, RewardEventsCarryTheLockKeyAndTheRewardUnlocksIt) {
  std::vector<std::string> keys;
  ZBUtils::OnGetFreeRewardVideoCallback().add(
      [&](const std::string&, const std::string& key, int) { keys.push_back(key); });

  // The ad centre uses no keys: a reward unlocks the empty key.
  ZBUtils::Native_Callback("2#$##$#105");
  EXPECT_TRUE(ZBUtils::IsGetFreeUnlocked(""));

  ZBUtils::PlayGetFreeRewardVideo("seeds");
  EXPECT_EQ(ZBUtils::GetLastRewardVideoLockKey(), "seeds");
  EXPECT_FALSE(ZBUtils::IsGetFreeUnlocked("seeds"));
  ZBUtils::Native_Callback("2#$##$#104");  // a close alone leaves it locked
  EXPECT_FALSE(ZBUtils::IsGetFreeUnlocked("seeds"));
  ZBUtils::Native_Callback("2#$##$#105");
  EXPECT_TRUE(ZBUtils::IsGetFreeUnlocked("seeds"));
  EXPECT_THAT(keys, ElementsAre("", "seeds"));

  // Watching again locks it until the next reward.
  ZBUtils::PlayGetFreeRewardVideo("seeds");
  EXPECT_FALSE(ZBUtils::IsGetFreeUnlocked("seeds"));
  ZBUtils::SetGetFreeUnlocked("other", true);
  ZBUtils::ClearGetFreeUnlocked();
  EXPECT_FALSE(ZBUtils::IsGetFreeUnlocked("other"));
  EXPECT_FALSE(ZBUtils::IsGetFreeUnlocked("never"));
}

TEST_F(ZBUtilsTest, SubscribersRunInOrderAndCanLeaveOrDieWhileTheEventFires) {
  std::vector<std::string> seen;
  auto& event = ZBUtils::OnBindWxSuccessCallback();
  BindWxEvent::Token second = 0;
  event.add([&](const std::string& v) {
    seen.push_back("a" + v);
    event.remove(second);  // removed before its turn: not called
  });
  second = event.add([&](const std::string& v) { seen.push_back("b" + v); });
  auto owner = std::make_unique<eng::Lifetime>();
  event.add([&](const std::string& v) { seen.push_back("c" + v); }, owner->watch());
  ZBUtils::Native_Callback("0#$#1#$#133");
  owner.reset();  // a panel that subscribed and went away
  ZBUtils::Native_Callback("0#$#2#$#133");
  EXPECT_THAT(seen, ElementsAre("a1", "c1", "a2"));
  EXPECT_EQ(event.size(), 1u);
}

// The rewarded video silences the game while it plays; its close gives back the player's own
// choice, so a player who muted the game stays muted.
TEST_F(ZBUtilsTest, RewardedVideoSilencesTheGameAndItsCloseKeepsThePlayersMute) {
  struct Case {
    bool muted;
    std::vector<const char*> messages;
    std::vector<float> volumes;  // after each message
  };
  const std::vector<Case> cases = {
      {false, {"0#$#{}#$#103", "2#$##$#105", "2#$#{}#$#104"}, {0, 0, 1}},
      {true, {"0#$#{}#$#103", "2#$##$#105", "2#$#{}#$#104"}, {0, 0, 0}},
      {true, {"2#$##$#104"}, {0}},  // a close without a start
      {false, {"2#$##$#104"}, {1}},
      {true, {"0#$#{}#$#103", "3#$#{}#$#108", "3#$##$#109"}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    ZBSound2D::SetMute(c.muted);  // the settings panel's sound switch
    std::vector<float> volumes;
    for (const char* m : c.messages) {
      ZBUtils::Native_Callback(m);
      volumes.push_back(masterVolume());
    }
    EXPECT_EQ(volumes, c.volumes) << "muted " << c.muted << " first " << c.messages.front();
    EXPECT_EQ(ZBSound2D::Mute(), c.muted);
  }
}

TEST_F(ZBUtilsTest, CanClickAcceptsOnlyAfterStrictlyMoreThanTheIntervalSinceTheLastAcceptedClick) {
  struct Step {
    double at;
    const char* key;
    bool expected;
  };
  const std::vector<Step> steps = {
      {10.0, "k", true},  {10.5, "k", false}, {11.2, "k", true},
      // Exactly the interval later is not more than it.
      {12.2, "k", false},
      // The refused click at 12.2 did not move the time: 12.3 is more than 1 s after 11.2.
      {12.3, "k", true},
      // Keys are throttled apart; the one-argument form is the key "_default_".
      {12.3, "other", true}, {12.4, "_default_", true},
  };
  for (const auto& s : steps) {
    app().clock().advance(s.at - app().clock().realTime());
    EXPECT_EQ(ZBUtils::CanClick(s.key, 1.0f), s.expected) << s.key << " at " << s.at;
  }
  EXPECT_FALSE(ZBUtils::CanClick(1.0f));
  app().clock().advance(1.5);
  EXPECT_TRUE(ZBUtils::CanClick(1.0f));
}

TEST_F(ZBUtilsTest, OnlyTheExactTextYIsYes) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"Y", true},  {"y", false},  {"N", false},   {"", false},  {std::nullopt, false},
      {"YES", false}, {"Y ", false}, {" Y", false}, {"Y\n", false}, {std::string("Y\0", 2), false},
  };
  for (const auto& [answer, yes] : cases) EXPECT_EQ(ZBUtils::IsYesAnswer(answer), yes) << answer.value_or("<null>");
}

TEST_F(ZBUtilsTest, YesNoAsksFollowTheAndroidSidesAnswers) {
  android::StandIn& side = onAndroid();
  // Nothing is loaded before the ad SDK is initialised.
  EXPECT_FALSE(ZBUtils::IsRewardVideoReady());
  ZBUtils::InitADSDK("r", "i", "b", "n", "-1", "f");
  EXPECT_TRUE(ZBUtils::IsRewardVideoReady());
  EXPECT_TRUE(ZBUtils::IsInterADReady());
  EXPECT_TRUE(ZBUtils::IsFullInterReady());
  side.ads().setNextRewardedOutcome(android::RewardedOutcome::Unavailable);
  EXPECT_FALSE(ZBUtils::IsRewardVideoReady());
  side.ads().setReady(android::AdForm::Interstitial, false);
  EXPECT_FALSE(ZBUtils::IsInterADReady());
  EXPECT_FALSE(ZBUtils::HasNotchInScreen());  // the stand-in answers "N"
  EXPECT_TRUE(ZBUtils::IsWxInstalled());
  side.wechat().setInstalled(false);
  EXPECT_FALSE(ZBUtils::IsWxInstalled());
}

TEST_F(ZBUtilsTest, WrappersSendTheirCodeWithTheParameterFormed) {
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::pair<int, std::string>> journal;
  };
  const std::vector<Case> cases = {
      {"Vibrate", [] { ZBUtils::Vibrate(1500); }, {{3, "1500"}}},
      {"SendMail", [] { ZBUtils::SendMail("a@b.c", "标题", "body"); }, {{4, "a@b.c|标题|body"}}},
      {"GotoMarketDetail own", [] { ZBUtils::GotoMarketDetail(""); }, {{1, ""}, {18, "com.farm.dev"}}},
      {"GotoMarketDetail other", [] { ZBUtils::GotoMarketDetail("x.y"); }, {{18, "x.y"}}},
      {"SetBannerAD on", [] { ZBUtils::SetBannerAD(true); }, {{112, "Y"}}},
      {"SetBannerAD off", [] { ZBUtils::SetBannerAD(false); }, {{112, "N"}}},
      {"PlayNativeAD", [] { ZBUtils::PlayNativeAD(0.25f); }, {{122, "0.25"}}},
      {"PlayNativeAD small", [] { ZBUtils::PlayNativeAD(0.00001f); }, {{122, "0.00001"}}},
      {"PlayNativeAD negative", [] { ZBUtils::PlayNativeAD(-0.5f); }, {{122, "-0.5"}}},
      {"InitADSDK", [] { ZBUtils::InitADSDK("r1", "i1", "b1", "n1", "-1", "f1"); }, {{100, "r1;i1;b1;n1;-1;f1"}}},
      {"SetUserID", [] { ZBUtils::SetUserID("42_Editor"); }, {{99, "42_Editor"}}},
      {"OpenStaticNotication", [] { ZBUtils::OpenStaticNotication(); }, {{136, "1"}}},
      {"PlayRewardVideo", [] { ZBUtils::PlayRewardVideo(""); }, {{102, ""}}},
      {"GetOAID", [] { ZBUtils::GetOAID(); }, {{98, ""}}},
      {"IsWxInstalled", [] { ZBUtils::IsWxInstalled(); }, {{131, ""}}},
  };
  for (const auto& c : cases) {
    android::StandIn& side = onAndroid();
    c.call();
    std::vector<std::pair<int, std::string>> journal;
    for (const auto& call : side.journal()) journal.emplace_back(call.action, call.text);
    EXPECT_EQ(journal, c.journal) << c.what;
  }
}

// The desktop build has no Android side to ask: the device ids read "Editor", the notch is
// absent, WeChat counts as installed (so the login button reaches the guest login), and every
// other ask is empty or no, without anything reaching an Android side that happens to exist.
TEST_F(ZBUtilsTest, OffAndroidAnswersNeedNoAndroidSide) {
  android::StandIn& side = sideButDesktop();
  EXPECT_EQ(ZBUtils::GetOAID(), "Editor");
  EXPECT_EQ(ZBUtils::GetMac(), "Editor");
  EXPECT_EQ(ZBUtils::GetIemi(), "Editor");
  EXPECT_EQ(ZBUtils::GetAndroidID(), "Editor");
  EXPECT_EQ(ZBUtils::GetGAID(), "Editor");
  EXPECT_FALSE(ZBUtils::HasNotchInScreen());
  EXPECT_TRUE(ZBUtils::IsWxInstalled());
  EXPECT_FALSE(ZBUtils::IsRewardVideoReady());
  EXPECT_EQ(ZBUtils::GetTimeZone(), "");
  EXPECT_EQ(ZBUtils::GetAliSecurity(), "");
  EXPECT_EQ(ZBUtils::CallAction_Retstr(ZBUtils::ACTION_RETSTR_GET_LANGUAGE, ""), std::nullopt);
  ZBUtils::PlayRewardVideo("");
  ZBUtils::WxLogin();
  ZBUtils::GotoMarketDetail("");
  ZBUtils::CallAction_Void_Callback(4, 1, "", nullptr);
  EXPECT_THAT(side.journal(), IsEmpty());
  EXPECT_EQ(side.queue().size(), 0u);
}

TEST_F(ZBUtilsTest, TheFirstRunFlagIsStoredAtOnce) {
  EXPECT_TRUE(ZBUtils::IsFirstInto());
  ZBUtils::SetIsFirstInto(false);
  EXPECT_FALSE(ZBUtils::IsFirstInto());
  EXPECT_FALSE(app().prefs().dirty());
  eng::Prefs reopened(app().dirs().dataDir());
  EXPECT_EQ(reopened.getInt("IsFirstInto", 1), 0);
  // Any stored value other than 1 reads as "not the first run".
  app().prefs().setInt("IsFirstInto", 2);
  EXPECT_FALSE(ZBUtils::IsFirstInto());
  ZBUtils::SetIsFirstInto(true);
  EXPECT_TRUE(ZBUtils::IsFirstInto());
}

}  // namespace
}  // namespace farm
