/*
 * Turns game calls into an action code plus one text for the Android side, and its messages into
 * events. Outgoing wrappers end in one of the CallAction functions, which look up Side() on each
 * call and send nothing when there is none. Incoming, Native_Callback splits a message,
 * HandleActionCallback fires the matching list, and unclaimed codes go to the last registered
 * delegate. Lists, unlock flags, lock key and click times share one ZBUtilsState per Context.
 * PlayGetFreeRewardVideo must store the lock key before the video's events arrive, since a reward
 * is credited to the key stored at that moment.
 */
#include "client/bridge/zb_utils.h"

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "client/core/context.h"
#include "client/core/local_data.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/base/number_text.h"

namespace farm {
namespace {

constexpr const char* kDefaultClickKey = "_default_";

struct ZBUtilsState {
  ZBUtils sharedInstance;
  // One slot for all acknowledged calls: a newer call replaces the handler of an older one still
  // waiting, and the tag passed to the handler is the only way to tell the replies apart.
  OnActionCallbackDelegate last_callback_delegate;
  // Lock key to "reward received". An absent key and a false one both read as locked.
  std::map<std::string, bool> s_getFreeUnlockedMap;
  // The key of the latest PlayGetFreeRewardVideo call. Messages from the Android side carry no
  // lock key, so the reward events take it from here.
  std::string s_lastWatchGetFreeLockKey;
  // Click key to the real time, in seconds, of its last accepted click. Refused clicks are not
  // recorded.
  std::map<std::string, double> s_canClickLastTimeMap;

  // The list's type decides what subscribers learn: reward lists pass value, lock key and tag,
  // interstitial lists value and tag, and the native and bind lists the value alone, so the tag is
  // lost there.
  RewardVideoEvent onGetFreeRewardVideoStart;
  RewardVideoEvent onGetFreeRewardVideoClose;
  RewardVideoEvent onGetFreeRewardVideoCallback;
  InterstitialVideoEvent onInterstitialVideoShow;
  InterstitialVideoEvent onInterstitialVideoClose;
  NativeVideoEvent onSplshVideoShow;
  InterstitialVideoEvent onBannerVideoShow;
  NativeVideoEvent onNativeVideoShow;
  BindWxEvent onBindWxSuccessCallback;
  BindWxEvent onBindWxFailCallback;
  InterstitialVideoEvent onAdClick;
  InterstitialVideoEvent clickTimes;
};

ZBUtilsState& state() { return Context::current().singleton<ZBUtilsState>(); }

// Tells which build is running, not whether a side is connected; Side() needs both. The fixed
// off-Android answers test this one.
bool onAndroid() { return Context::current().onAndroid; }

// The peer that answers, or nullptr when every call takes the off-Android path.
AndroidSide* androidSide() { return ZBUtils::Side(); }

// Folds "nobody answered" into an empty text. A caller that must tell the two apart has to use
// CallAction_Retstr directly.
std::string ask(int action, const std::string& param = {}) {
  return ZBUtils::CallAction_Retstr(action, param).value_or(std::string());
}

// With no side the answer is nullopt, which does not equal "Y", so these asks are false off
// Android unless the wrapper returns earlier. The comparison is exact: "y" or "Yes" counts as no.
bool askYes(int action) { return ZBUtils::IsYesAnswer(ZBUtils::CallAction_Retstr(action, {})); }

// A decimal integer filling the whole field, as the Android side writes tags and codes.
std::optional<int> parseDecimal(std::string_view field) {
  int value = 0;
  const char* end = field.data() + field.size();
  auto [ptr, ec] = std::from_chars(field.data(), end, value);
  // The end check rejects trailing text: "12" gives 12 and "-1" gives -1, but "12x" stops early
  // and gives nullopt. A leading space or plus sign and a number too big for int fail as well.
  if (field.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Keeps empty fields: "3#$##$#104" is three fields, the middle one empty.
std::vector<std::string> splitMessage(const std::string& message) {
  std::string_view sep = ZBUtils::ACTION_MESSAGE_SEPARATOR[0];
  std::vector<std::string> fields;
  size_t start = 0;
  // Returns at least one field, even for an empty message. For "3#$#ok#$#9" the separator is found
  // at 1, giving "3" and start 4, then at 6, giving "ok" and start 9; no more is found, so the
  // rest, "9", is the last field.
  while (true) {
    size_t at = message.find(sep, start);
    if (at == std::string::npos) {
      fields.push_back(message.substr(start));
      return fields;
    }
    fields.push_back(message.substr(start, at - start));
    start = at + sep.size();
  }
}

// The shortest fixed-point text that reads back as the same float: the Android side takes a
// plain decimal number only, never an exponent.
std::string plainDecimal(float value) {
  return eng::plainDecimal(value);
}

eng::Audio& audio() { return Context::current().app().audio(); }

}  // namespace

// Works on the context it is given rather than the current one, so that context need not be
// installed yet.
void ZBUtils::Connect(Context& context, AndroidSide* side, bool onAndroid) {
  context.androidSide = side;
  context.onAndroid = onAndroid;
  // Cleared first, so that connecting no side, or a side for a desktop build, leaves no facts of
  // an earlier device behind.
  context.androidDevice.reset();
  if (side && onAndroid) {
    AndroidDevice d = side->deviceFacts();
    // Only these three facts are copied. The device and advertising identifiers are not stored in
    // the context and have to be read through Device().
    context.androidDevice = Context::DeviceFacts{d.os, d.model, d.timeZone};
  }
}

// Looked up in the current context on each call, so a later Connect takes effect at once. A side
// connected to a desktop build is hidden here, which keeps it from receiving calls.
AndroidSide* ZBUtils::Side() {
  Context& c = Context::current();
  return c.onAndroid ? c.androidSide : nullptr;
}

std::optional<std::string> ZBUtils::MetaData(std::string_view key) {
  if (AndroidSide* side = Side()) return side->metaData(key);
  return std::nullopt;
}

std::optional<AndroidDevice> ZBUtils::Device() {
  // Asks the side afresh each time, unlike the copy Connect leaves in the context.
  if (AndroidSide* side = Side()) return side->deviceFacts();
  return std::nullopt;
}

ZBUtils& ZBUtils::SharedInstance() { return state().sharedInstance; }

// --- transport ---

void ZBUtils::CallAction_Void(int actiontype, const std::string& param) {
  if (auto* side = androidSide()) side->callVoid(actiontype, param);
}

void ZBUtils::CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                       OnActionCallbackDelegate callbackDelegate) {
  // Stored before the call goes out, so an acknowledgement that arrives during the call already
  // finds its handler. It is stored without a side too, and an empty delegate removes the previous
  // one.
  state().last_callback_delegate = std::move(callbackDelegate);
  if (auto* side = androidSide()) side->callVoidCallback(actiontype, callbackTag, param);
}

std::optional<std::string> ZBUtils::CallAction_Retstr(int actiontype, const std::string& param) {
  if (auto* side = androidSide()) return side->callString(actiontype, param);
  return std::nullopt;
}

// --- inbound ---

void ZBUtils::Native_Callback(const std::string& param) {
  auto fields = splitMessage(param);
  // Exactly three fields are needed, so a value that itself contains the separator makes a fourth
  // and the whole message is dropped.
  if (fields.size() != 3) return;
  auto tag = parseDecimal(fields[0]);
  auto action = parseDecimal(fields[2]);
  if (!tag || !action) return;
  // The table comes first: a code it knows never reaches the delegate, even when its event has no
  // subscribers.
  if (HandleActionCallback(*tag, fields[1], *action)) return;
  // Copied first: the delegate may start a new call that replaces itself.
  if (auto delegate = state().last_callback_delegate) delegate(*tag, fields[1]);
}

bool ZBUtils::HandleActionCallback(int tag, const std::string& value, int action) {
  ZBUtilsState& s = state();
  // Copied: a subscriber may start the next video, which changes the key.
  const std::string key = s.s_lastWatchGetFreeLockKey;
  // The action alone selects the case; the tag is only passed along. Each case returns true
  // whether or not anyone is subscribed, so a new code needs its own case here to stay away from
  // the delegate.
  switch (action) {
    case ACTION_VOID_CALLBACK_VIDEO_START:
      // Silent for the length of the video.
      audio().setMasterVolume(0);
      s.onGetFreeRewardVideoStart.fire(value, key, tag);
      return true;
    case ACTION_VOID_CALLBACK_VIDEO_CLOSE:
      // Back to what the player chose: a muted game stays muted after the video.
      ZBSound2D::RestoreMasterVolume();
      // Fired after the volume is restored, so subscribers that start a sound on close do so at
      // the player's own setting.
      s.onGetFreeRewardVideoClose.fire(value, key, tag);
      return true;
    case ACTION_VOID_CALLBACK_VIDEO_REWARD:
      // Marked before the event fires, so a subscriber that calls IsGetFreeUnlocked for this key
      // already gets true.
      SetGetFreeUnlocked(key, true);
      s.onGetFreeRewardVideoCallback.fire(value, key, tag);
      return true;
    case ACTION_VOID_CALLBACK_INTER_START:
      s.onInterstitialVideoShow.fire(value, tag);
      return true;
    case ACTION_VOID_CALLBACK_INTER_END:
      s.onInterstitialVideoClose.fire(value, tag);
      return true;
    case ACTION_VOID_CALLBACK_SPLASH_END:
      s.onSplshVideoShow.fire(value);
      return true;
    case ACTION_VOID_CALLBACK_BANNER_DISPLAY:
      s.onBannerVideoShow.fire(value, tag);
      return true;
    case ACTION_VOID_CALLBACK_NATIVE_DISPLAY:
      s.onNativeVideoShow.fire(value);
      return true;
    case ACTION_VOID_CALLBACK_WX_SUCCESS_LOGIN:
      s.onBindWxSuccessCallback.fire(value);
      return true;
    case ACTION_VOID_CALLBACK_WX_FAIL_LOGIN:
      s.onBindWxFailCallback.fire(value);
      return true;
    case ACTION_VOID_CALLBACK_AD_CLICK:
      s.onAdClick.fire(value, tag);
      return true;
    case ACTION_VOID_CALLBACK_CLICK_Times:
      s.clickTimes.fire(value, tag);
      return true;
    default:
      // Tells Native_Callback to offer the message to the delegate.
      return false;
  }
}

// --- wrappers ---

std::string ZBUtils::GetPackageName() { return ask(ACTION_RETSTR_GET_PACKAGENAME); }
bool ZBUtils::IsNetworkAvailable() { return askYes(ACTION_RETSTR_CHECK_NETWORK_AVAILABLE); }
void ZBUtils::Vibrate(int64_t time) { CallAction_Void(ACTION_VOID_CALLBACK_VIBRATE, std::to_string(time)); }
void ZBUtils::SendMail(const std::string& param) { CallAction_Void(ACTION_VOID_SENDMAIL, param); }
void ZBUtils::SendMail(const std::string& toAddress, const std::string& title, const std::string& content) {
  // The bridge takes one text per call, so the three parts travel as "address|title|content", in
  // that order.
  SendMail(toAddress + "|" + title + "|" + content);
}
void ZBUtils::TryGetGAID() { CallAction_Void(ACTION_VOID_TRY_GET_GAID, ""); }
bool ZBUtils::IsGAIDGot() { return askYes(ACTION_RETSTR_IS_GAID_GOT); }
std::string ZBUtils::GetGAID() {
  // Tested against the build, not the side: a desktop build answers the fixed id even with a side
  // connected, while an Android build with no side falls through to ask and gets an empty text.
  // The other device-id getters below follow the same rule.
  if (!onAndroid()) return std::string(kOffAndroidId);
  return ask(ACTION_RETSTR_GET_GAID);
}
std::string ZBUtils::GetAppsFlyerId() { return ask(ACTION_RETSTR_GET_APPFLYER_ID); }
std::string ZBUtils::GetUUID() { return ask(ACTION_RETSTR_GET_UUID); }
std::string ZBUtils::GetDeviceInfo() { return ask(ACTION_RETSTR_GET_DEVICE_INFO); }
std::string ZBUtils::GetVersionCode() { return ask(ACTION_RETSTR_GET_VERSION_CODE); }
std::string ZBUtils::GetVersionName() { return ask(ACTION_RETSTR_GET_VERSION_NAME); }
bool ZBUtils::HasNotchInScreen() {
  if (!onAndroid()) return false;
  return askYes(ACTION_RETSTR_HAS_NOTCH_IN_SCREEN);
}
std::string ZBUtils::GetTimeZone() { return ask(ACTION_RETSTR_GET_TIME_ZONE); }
std::string ZBUtils::GetLanguage() { return ask(ACTION_RETSTR_GET_LANGUAGE); }
void ZBUtils::GotoMarketDetail(const std::string& appPkg) {
  // An empty package name means this app's own page, which costs one more ask to the Android side
  // for the name.
  CallAction_Void(ACTION_VOID_GOTO_MARKET_DETAIL, appPkg.empty() ? GetPackageName() : appPkg);
}
void ZBUtils::SetClipText(const std::string& textStr) { CallAction_Void(ACTION_VOID_SET_CLIP_TEXT, textStr); }
std::string ZBUtils::GetSystemVersion() { return ask(ACTION_RETSTR_GET_SYSTEM_VERSION); }
void ZBUtils::NativeRate() { CallAction_Void(ACTION_Rate, ""); }
void ZBUtils::OpenNoticationPermission() { CallAction_Void(ACTION_VOID_OPEN_NOTIFICATION, ""); }
bool ZBUtils::IsOpenNotication() { return askYes(ACTION_RETSTR_NOTIFICATION_IS_OPEN); }
std::string ZBUtils::GetAndroidID() {
  if (!onAndroid()) return std::string(kOffAndroidId);
  return ask(ACTION_RETSTR_GET_AID);
}
std::string ZBUtils::GetIemi() {
  if (!onAndroid()) return std::string(kOffAndroidId);
  return ask(ACTION_RETSTR_GET_IEMI);
}
std::string ZBUtils::GetMac() {
  if (!onAndroid()) return std::string(kOffAndroidId);
  return ask(ACTION_RETSTR_GET_MAC);
}
std::string ZBUtils::GetOAID() {
  if (!onAndroid()) return std::string(kOffAndroidId);
  return ask(ACTION_RETSTR_GET_OAID);
}
void ZBUtils::SetUserID(const std::string& userid) { CallAction_Void(ACTION_VOID_SET_USER_ID, userid); }
void ZBUtils::InitADSDK(const std::string& reward, const std::string& inter, const std::string& banner,
                        const std::string& native, const std::string& splash, const std::string& full) {
  // The ids are told apart by position alone. An empty one still keeps its place: with no inter id
  // the text begins "reward;;banner", so the order and the count of six must stay as they are.
  CallAction_Void(ACTION_VOID_INIT_AD_SDK,
                  reward + ";" + inter + ";" + banner + ";" + native + ";" + splash + ";" + full);
}
bool ZBUtils::IsRewardVideoReady() { return askYes(ACTION_RETSTR_HAS_REWARDED); }
void ZBUtils::PlayRewardVideo(const std::string& tips) { CallAction_Void(ACTION_VOID_PLAY_REWARD, tips); }
bool ZBUtils::IsInterADReady() { return askYes(ACTION_RETSTR_IS_INTER_READY); }
void ZBUtils::PlayInterAD() { CallAction_Void(ACTION_VOID_PLAY_INTER_AD, ""); }
void ZBUtils::LoadBannerAD() { CallAction_Void(ACTION_VOID_LOAD_BANNER_AD, ""); }
// Uses the same "Y" convention as the answers that come back.
void ZBUtils::SetBannerAD(bool state) { CallAction_Void(ACTION_VOID_SET_BANNER_AD, state ? "Y" : "N"); }
void ZBUtils::DestroyBannerAD() { CallAction_Void(ACTION_VOID_DES_BANNER_AD, ""); }
bool ZBUtils::IsBannerADReady() { return askYes(ACTION_RETSTR_IS_BANNER_READY); }
void ZBUtils::LoadNativeAD() { CallAction_Void(ACTION_VOID_LOAD_NATIVE_AD, ""); }
void ZBUtils::PlayNativeAD(float screenPos) { CallAction_Void(ACTION_VOID_SHOW_NATIVE_AD, plainDecimal(screenPos)); }
void ZBUtils::DestroyNativeAD() { CallAction_Void(ACTION_VOID_DES_NATIVE_AD, ""); }
bool ZBUtils::IsNativeReady() { return askYes(ACTION_RETSTR_IS_NATIVE_READY); }
bool ZBUtils::IsWxInstalled() {
  if (!onAndroid()) return true;
  return askYes(ACTION_RETSTR_WX_INSTALLED);
}
void ZBUtils::WxLogin() { CallAction_Void(ACTION_VOID_LOGIN_WX, ""); }
void ZBUtils::SendEvent(const std::string& name) { CallAction_Void(ACTION_RANGERS_SEND_EVENT, name); }
void ZBUtils::OpenStaticNotication() {
  // The argument is the variant number from the current context's settings, written as decimal
  // text.
  CallAction_Void(ACTION_VOID_OPEN_STATIC_NOTIFICATION, std::to_string(Context::current().settings().variant));
}
std::string ZBUtils::GetAliSecurity() { return ask(ACTION_RETSTR_SECURITY_SESSION); }
bool ZBUtils::IsFullInterReady() { return askYes(ACTION_RETSTR_IS_Full_READY); }
void ZBUtils::PlayFullInter() { CallAction_Void(ACTION_VOID_PLAY_Full_Inter, ""); }

// --- lock keys ---

void ZBUtils::PlayGetFreeRewardVideo(const std::string& getFreeLockKey) {
  // Makes no bridge call; it only prepares the unlock. After a call with "skin",
  // IsGetFreeUnlocked("skin") is false until a reward message sets it. A second call with "hat"
  // before that message moves the credit to "hat", and "skin" stays locked.
  ZBUtilsState& s = state();
  s.s_lastWatchGetFreeLockKey = getFreeLockKey;
  s.s_getFreeUnlockedMap[getFreeLockKey] = false;
}
void ZBUtils::SetGetFreeUnlocked(const std::string& key, bool value) { state().s_getFreeUnlockedMap[key] = value; }
bool ZBUtils::IsGetFreeUnlocked(const std::string& key) {
  auto& map = state().s_getFreeUnlockedMap;
  // Uses find rather than operator[], so asking about an unknown key adds no entry.
  auto it = map.find(key);
  return it != map.end() && it->second;
}
// Leaves the last lock key in place, so a reward message arriving after the clear still unlocks
// that key.
void ZBUtils::ClearGetFreeUnlocked() { state().s_getFreeUnlockedMap.clear(); }
std::string ZBUtils::GetLastRewardVideoLockKey() { return state().s_lastWatchGetFreeLockKey; }

// --- click throttle ---

bool ZBUtils::CanClick(const std::string& key, float t) {
  // Real time, so the wait does not depend on game time. With t = 0.5 and a click accepted at
  // 10.0, one at 10.3 is refused, one at 10.5 is refused as well because the gap must exceed t,
  // and one at 10.6 is accepted and becomes the new start.
  double now = Context::current().app().clock().realTime();
  auto& times = state().s_canClickLastTimeMap;
  auto it = times.find(key);
  // The first click on a key passes whatever t is. The limit is not stored with the key, so each
  // call applies its own t.
  if (it == times.end()) {
    times.emplace(key, now);
    return true;
  }
  if (now - it->second > double(t)) {
    it->second = now;
    return true;
  }
  // The stored time stays as it was, so rapid tapping does not lengthen the wait.
  return false;
}
// All callers without a key share this one entry, so a click accepted in one place also holds back
// the others. Give a control its own key to throttle it separately.
bool ZBUtils::CanClick(float t) { return CanClick(kDefaultClickKey, t); }

// --- first-run flag ---

bool ZBUtils::IsFirstInto() { return LocalData::GetInt(PrefKey::IsFirstInto, 1) == 1; }
// LocalData writes this key through to disk at once.
void ZBUtils::SetIsFirstInto(bool value) { LocalData::SetInt(PrefKey::IsFirstInto, value ? 1 : 0); }

// --- subscriptions ---

RewardVideoEvent& ZBUtils::OnGetFreeRewardVideoStart() { return state().onGetFreeRewardVideoStart; }
// These return the lists themselves, not copies, and they belong to the current context: a handler
// added under one context is not called for messages handled under another. A subscriber that may
// die first should pass its LifeWatch to add, or remove its token.
RewardVideoEvent& ZBUtils::OnGetFreeRewardVideoClose() { return state().onGetFreeRewardVideoClose; }
RewardVideoEvent& ZBUtils::OnGetFreeRewardVideoCallback() { return state().onGetFreeRewardVideoCallback; }
InterstitialVideoEvent& ZBUtils::OnInterstitialVideoShow() { return state().onInterstitialVideoShow; }
InterstitialVideoEvent& ZBUtils::OnInterstitialVideoClose() { return state().onInterstitialVideoClose; }
NativeVideoEvent& ZBUtils::OnSplshVideoShow() { return state().onSplshVideoShow; }
InterstitialVideoEvent& ZBUtils::OnBannerVideoShow() { return state().onBannerVideoShow; }
NativeVideoEvent& ZBUtils::OnNativeVideoShow() { return state().onNativeVideoShow; }
BindWxEvent& ZBUtils::OnBindWxSuccessCallback() { return state().onBindWxSuccessCallback; }
BindWxEvent& ZBUtils::OnBindWxFailCallback() { return state().onBindWxFailCallback; }
InterstitialVideoEvent& ZBUtils::OnAdClick() { return state().onAdClick; }
InterstitialVideoEvent& ZBUtils::ClickTimes() { return state().clickTimes; }

}  // namespace farm
