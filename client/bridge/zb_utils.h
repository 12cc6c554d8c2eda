#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/bridge/android_side.h"
#include "client/bridge/multicast.h"
#include "common/bridge/actions.h"

namespace farm {

class Context;

// Handler of a callback that no dispatch-table entry claims.
using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;
// Handler signatures of the bridge's events.
using RewardVideoCallbackDelegate =
    std::function<void(const std::string& value, const std::string& getFreeLockKey, int tag)>;
using InterstitialVideoCallbackDelegate = std::function<void(const std::string& value, int tag)>;
using NativeVideoCallbackDelegate = std::function<void(const std::string& value)>;
using BindWxCallBackDelegate = std::function<void(const std::string& value)>;

using RewardVideoEvent = Multicast<void(const std::string&, const std::string&, int)>;
using InterstitialVideoEvent = Multicast<void(const std::string&, int)>;
using NativeVideoEvent = Multicast<void(const std::string&)>;
using BindWxEvent = Multicast<void(const std::string&)>;

// The one gateway to the Android side of the app. Every call out is an action code and one
// text; every event back is one "tag#$#value#$#action" message handed to Native_Callback.
// The Android side is Context::current().androidSide when Context::current().onAndroid;
// otherwise (the desktop platform) calls go nowhere and asks answer null, except the few
// answers below that are fixed off Android. Main thread only.
class ZBUtils {
 public:
  // --- action codes: the shared table under the names the game has always used ---
  static constexpr int ACTION_RETSTR_GET_PACKAGENAME = bridge::GetPackageName;
  static constexpr int ACTION_RETSTR_CHECK_NETWORK_AVAILABLE = bridge::CheckNetworkAvailable;
  static constexpr int ACTION_VOID_CALLBACK_VIBRATE = bridge::Vibrate;
  static constexpr int ACTION_VOID_SENDMAIL = bridge::SendMail;
  static constexpr int ACTION_VOID_TRY_GET_GAID = bridge::TryGetGaid;
  static constexpr int ACTION_RETSTR_IS_GAID_GOT = bridge::IsGaidGot;
  static constexpr int ACTION_RETSTR_GET_GAID = bridge::GetGaid;
  static constexpr int ACTION_RETSTR_GET_APPFLYER_ID = bridge::GetAppsFlyerId;
  static constexpr int ACTION_RETSTR_GET_UUID = bridge::GetUuid;
  static constexpr int ACTION_RETSTR_GET_DEVICE_INFO = bridge::GetDeviceInfo;
  static constexpr int ACTION_RETSTR_GET_VERSION_CODE = bridge::GetVersionCode;
  static constexpr int ACTION_RETSTR_GET_VERSION_NAME = bridge::GetVersionName;
  static constexpr int ACTION_RETSTR_GET_APPFLYER_CONVER_DATA = bridge::GetAppsFlyerConversionData;
  static constexpr int ACTION_RETSTR_HAS_NOTCH_IN_SCREEN = bridge::HasNotchInScreen;
  static constexpr int ACTION_RETSTR_GET_TIME_ZONE = bridge::GetTimeZone;
  static constexpr int ACTION_RETSTR_GET_LANGUAGE = bridge::GetLanguage;
  static constexpr int ACTION_VOID_GOTO_MARKET_DETAIL = bridge::GotoMarketDetail;
  static constexpr int ACTION_VOID_SET_CLIP_TEXT = bridge::SetClipText;
  static constexpr int ACTION_VOID_APPLE_REVIEW = bridge::AppleReview;
  static constexpr int ACTION_RETSTR_GET_SYSTEM_VERSION = bridge::GetSystemVersion;
  static constexpr int ACTION_Rate = bridge::Rate;
  static constexpr int ACTION_VOID_OPEN_NOTIFICATION = bridge::OpenNotificationPermission;
  static constexpr int ACTION_RETSTR_NOTIFICATION_IS_OPEN = bridge::IsNotificationOpen;
  static constexpr int ACTION_RETSTR_GET_AID = bridge::GetAndroidId;
  static constexpr int ACTION_RETSTR_GET_IEMI = bridge::GetImei;
  static constexpr int ACTION_RETSTR_GET_MAC = bridge::GetMac;
  static constexpr int ACTION_RETSTR_GET_OAID = bridge::GetOaid;
  static constexpr int ACTION_VOID_SET_USER_ID = bridge::SetUserId;
  static constexpr int ACTION_VOID_INIT_AD_SDK = bridge::InitAdSdk;
  static constexpr int ACTION_RETSTR_HAS_REWARDED = bridge::HasRewarded;
  static constexpr int ACTION_VOID_PLAY_REWARD = bridge::PlayReward;
  static constexpr int ACTION_VOID_CALLBACK_VIDEO_START = bridge::EventVideoStart;
  static constexpr int ACTION_VOID_CALLBACK_VIDEO_CLOSE = bridge::EventVideoClose;
  static constexpr int ACTION_VOID_CALLBACK_VIDEO_REWARD = bridge::EventVideoReward;
  static constexpr int ACTION_RETSTR_IS_INTER_READY = bridge::IsInterReady;
  static constexpr int ACTION_VOID_PLAY_INTER_AD = bridge::PlayInterAd;
  static constexpr int ACTION_VOID_CALLBACK_INTER_START = bridge::EventInterStart;
  static constexpr int ACTION_VOID_CALLBACK_INTER_END = bridge::EventInterEnd;
  static constexpr int ACTION_VOID_CALLBACK_SPLASH_END = bridge::EventSplashShown;
  static constexpr int ACTION_VOID_LOAD_BANNER_AD = bridge::LoadBannerAd;
  static constexpr int ACTION_VOID_SET_BANNER_AD = bridge::SetBannerAd;
  static constexpr int ACTION_VOID_DES_BANNER_AD = bridge::DestroyBannerAd;
  static constexpr int ACTION_VOID_CALLBACK_BANNER_DISPLAY = bridge::EventBannerDisplay;
  static constexpr int ACTION_RETSTR_IS_BANNER_READY = bridge::IsBannerReady;
  static constexpr int ACTION_VOID_LOAD_NATIVE_AD = bridge::LoadNativeAd;
  static constexpr int ACTION_VOID_SHOW_NATIVE_AD = bridge::ShowNativeAd;
  static constexpr int ACTION_VOID_DES_NATIVE_AD = bridge::DestroyNativeAd;
  static constexpr int ACTION_VOID_CALLBACK_NATIVE_DISPLAY = bridge::EventNativeDisplay;
  static constexpr int ACTION_RETSTR_IS_NATIVE_READY = bridge::IsNativeReady;
  static constexpr int ACTION_RETSTR_WX_INSTALLED = bridge::IsWxInstalled;
  static constexpr int ACTION_VOID_LOGIN_WX = bridge::LoginWx;
  static constexpr int ACTION_VOID_CALLBACK_WX_SUCCESS_LOGIN = bridge::EventWxLoginSuccess;
  static constexpr int ACTION_RANGERS_SEND_EVENT = bridge::SendAnalyticsEvent;
  static constexpr int ACTION_RANGERS_SEND_VALUE = bridge::SendAnalyticsValue;
  static constexpr int ACTION_VOID_OPEN_STATIC_NOTIFICATION = bridge::OpenStaticNotification;
  static constexpr int ACTION_VOID_CALLBACK_WX_FAIL_LOGIN = bridge::EventWxLoginFail;
  static constexpr int ACTION_VOID_CALLBACK_AD_CLICK = bridge::EventAdClick;
  static constexpr int ACTION_RETSTR_SECURITY_SESSION = bridge::SecuritySession;
  static constexpr int ACTION_VOID_CALLBACK_CLICK_Times = bridge::EventClickTimes;
  static constexpr int ACTION_RETSTR_IS_Full_READY = bridge::IsFullReady;
  static constexpr int ACTION_VOID_PLAY_Full_Inter = bridge::PlayFullInter;
  static constexpr int ACTION_VOID_CALLBACK_AD_SHOW = bridge::EventAdShow;

  // The separator of a callback message's three fields.
  static constexpr std::array<std::string_view, 1> ACTION_MESSAGE_SEPARATOR = {"#$#"};
  // What the device-id asks answer off Android, without asking anyone.
  static constexpr std::string_view kOffAndroidId = "Editor";

  // --- the Android side itself ---
  // Connects the host's Android side to `context` (nullptr: none). `onAndroid` says whether
  // the game runs as the Android build; a side may be present for a desktop build's tests.
  static void Connect(Context& context, AndroidSide* side, bool onAndroid);
  // The side while the game runs on Android, else nullptr (client/bridge's own code).
  static AndroidSide* Side();
  // Application meta-data of the Android side; nullopt off Android.
  static std::optional<std::string> MetaData(std::string_view key);
  // What the Android side says of the device; nullopt off Android.
  static std::optional<AndroidDevice> Device();

  // Kept for completeness: nothing reaches the bridge through an instance.
  static ZBUtils& SharedInstance();

  // --- the three entry points of the Android bridge class ---
  static void CallAction_Void(int actiontype, const std::string& param);
  // Replaces the delegate that catches callbacks outside the dispatch table, then calls out.
  static void CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                       OnActionCallbackDelegate callbackDelegate);
  // nullopt when nobody answers (off Android).
  static std::optional<std::string> CallAction_Retstr(int actiontype, const std::string& param);

  // --- inbound ---
  // One "tag#$#value#$#action" message; anything else is dropped without effect.
  static void Native_Callback(const std::string& param);
  // True for the codes of the dispatch table, subscribed or not.
  static bool HandleActionCallback(int tag, const std::string& value, int action);

  // The rule of every Is.../Has... ask: yes exactly when the answer is "Y".
  static bool IsYesAnswer(const std::optional<std::string>& answer) { return answer == "Y"; }

  // --- wrappers; asks answer "" for a null answer, yes/no asks are true only for "Y" ---
  static std::string GetPackageName();
  static bool IsNetworkAvailable();
  static void Vibrate(int64_t time);
  static void SendMail(const std::string& param);
  static void SendMail(const std::string& toAddress, const std::string& title, const std::string& content);
  static void TryGetGAID();
  static bool IsGAIDGot();
  static std::string GetGAID();
  static std::string GetAppsFlyerId();
  static std::string GetUUID();
  static std::string GetDeviceInfo();
  static std::string GetVersionCode();
  static std::string GetVersionName();
  static bool HasNotchInScreen();
  static std::string GetTimeZone();
  static std::string GetLanguage();
  static void GotoMarketDetail(const std::string& appPkg);
  static void SetClipText(const std::string& textStr);
  static std::string GetSystemVersion();
  static void NativeRate();
  static void OpenNoticationPermission();
  static bool IsOpenNotication();
  static std::string GetAndroidID();
  static std::string GetIemi();
  static std::string GetMac();
  static std::string GetOAID();
  static void SetUserID(const std::string& userid);
  static void InitADSDK(const std::string& reward, const std::string& inter, const std::string& banner,
                        const std::string& native, const std::string& splash, const std::string& full);
  static bool IsRewardVideoReady();
  static void PlayRewardVideo(const std::string& tips);
  static bool IsInterADReady();
  static void PlayInterAD();
  static void LoadBannerAD();
  static void SetBannerAD(bool state);
  static void DestroyBannerAD();
  static bool IsBannerADReady();
  static void LoadNativeAD();
  static void PlayNativeAD(float screenPos);
  static void DestroyNativeAD();
  static bool IsNativeReady();
  // Off Android this is true: there is no WeChat to ask there, and the login button's guest
  // branch sits behind this check.
  static bool IsWxInstalled();
  static void WxLogin();
  static void SendEvent(const std::string& name);
  static void OpenStaticNotication();
  static std::string GetAliSecurity();
  static bool IsFullInterReady();
  static void PlayFullInter();

  // --- get-free lock keys: one rewarded video tied to one unlock ---
  static void PlayGetFreeRewardVideo(const std::string& getFreeLockKey);
  static void SetGetFreeUnlocked(const std::string& key, bool value);
  static bool IsGetFreeUnlocked(const std::string& key);
  static void ClearGetFreeUnlocked();
  static std::string GetLastRewardVideoLockKey();

  // --- click throttle on real time: true when `key` was last accepted more than t s ago ---
  static bool CanClick(const std::string& key, float t);
  static bool CanClick(float t);

  // --- first-run flag, preference "IsFirstInto" ---
  static bool IsFirstInto();
  static void SetIsFirstInto(bool value);

  // --- event subscriptions (add/remove on the returned list) ---
  static RewardVideoEvent& OnGetFreeRewardVideoStart();
  static RewardVideoEvent& OnGetFreeRewardVideoClose();
  static RewardVideoEvent& OnGetFreeRewardVideoCallback();
  static InterstitialVideoEvent& OnInterstitialVideoShow();
  static InterstitialVideoEvent& OnInterstitialVideoClose();
  static NativeVideoEvent& OnSplshVideoShow();
  static InterstitialVideoEvent& OnBannerVideoShow();
  static NativeVideoEvent& OnNativeVideoShow();
  static BindWxEvent& OnBindWxSuccessCallback();
  static BindWxEvent& OnBindWxFailCallback();
  static InterstitialVideoEvent& OnAdClick();
  static InterstitialVideoEvent& ClickTimes();
};

}  // namespace farm
