/*
 * Routes the game's numbered bridge calls to the simulated device, ads, WeChat, clipboard and
 * notifications. Each entry point first records the call, then isAsk() separates questions, which
 * answer() replies to at once, from actions, which perform() carries out. Replies that come later
 * go through the shared queue and reach the game when poll() runs. update() separately moves the
 * ads forward in time.
 */
#include "android/side/stand_in.h"

#include <charconv>
#include <utility>

#include "android/side/actions.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto.h"
#include "engine/files/files.h"
#include "engine/json/json.h"

namespace android {
namespace {

// Android 6 and later hide the real address from apps and answer this constant.
constexpr const char* kHiddenMac = "02:00:00:00:00:00";

// A fresh token on each call: 16 random bytes as 32 hex digits after "rc-", 35 characters in all.
// The high half of a byte comes first, so 0xA7 becomes "a7".
std::string riskToken() {
  uint8_t b[16];
  eng::crypto::randomBytes(b, sizeof b);
  static const char digits[] = "0123456789abcdef";
  std::string out = "rc-";
  for (uint8_t v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

std::string yes(bool b) { return b ? "Y" : "N"; }

// This list must match the cases of answer(). A code only listed here would get an empty string
// from callString(), and one only handled there would be turned away before reaching answer().
bool isAsk(int action) {
  switch (action) {
    case GetPackageName: case CheckNetworkAvailable: case IsGaidGot: case GetGaid:
    case GetAppsFlyerId: case GetUuid: case GetDeviceInfo: case GetVersionCode:
    case GetVersionName: case GetAppsFlyerConversionData: case HasNotchInScreen:
    case GetTimeZone: case GetLanguage: case GetSystemVersion: case IsNotificationOpen:
    case GetAndroidId: case GetImei: case GetMac: case GetOaid: case HasRewarded:
    case IsInterReady: case IsBannerReady: case IsNativeReady: case IsWxInstalled:
    case SecuritySession: case IsFullReady:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Members are built in the order the class declares them, and this relies on it: options_ is ready
// before device_, device_ before wechat_ reads its id, queue_ before the ads and WeChat, and
// clipboard_ before share_. On the Android platform WeChat counts as installed whatever the option
// says.
StandIn::StandIn(std::string dataRoot, std::map<std::string, std::string> metaData,
                 StandInOptions options)
    : options_(std::move(options)),
      meta_(std::move(metaData)),
      device_(eng::files::joinPath(eng::DataDirs(dataRoot).dataDir(), "android_device.json"),
              options_.timeZone),
      ads_(queue_),
      wechat_(queue_,
              options_.wechatCode.value_or(WechatAuth::kCodePrefix + device_.ids().deviceId),
              options_.platform == Platform::Android || options_.wechatInstalled),
      share_(clipboard_, eng::DataDirs(dataRoot).picturesDir()),
      notifications_(
          eng::files::joinPath(eng::DataDirs(dataRoot).dataDir(), "android_notifications.json")) {
}

void StandIn::record(int action, const std::string& text) {
  // Dropping the oldest entry first keeps the journal at 256 calls or fewer. Entry points record
  // before they check the code, so ignored calls appear as well.
  if (journal_.size() == kJournalSize) journal_.pop_front();
  journal_.push_back({action, text});
}

// False means only that the code is not an action known here. Bad text for a known action still
// returns true, so callVoidCallback() acknowledges it.
bool StandIn::perform(int action, const std::string& text) {
  switch (action) {
    case Vibrate:
      eng::log::info("android: vibrate " + text);
      return true;
    case SendMail: case GotoMarketDetail: case Rate: case OpenNotificationPermission:
    case SendAnalyticsEvent: case SendAnalyticsValue: case AppleReview:
      return true;  // nothing to show on a desk; the journal keeps the call
    case TryGetGaid: case LoadNativeAd:
      return true;  // already at hand: the id is made at start, native ads load themselves
    case SetClipText:
      share_.setClipText(text);
      return true;
    case SetUserId:
      userId_ = text;
      ads_.setUserId(text);
      return true;
    case InitAdSdk: {
      // The notice is posted only when this call brings the SDK up and a listener is present. If
      // the SDK comes up first, initAdShowListener() posts it on registration, so either order
      // works.
      bool was = ads_.initialised();
      ads_.init(text);
      if (!was && ads_.initialised() && (listener_.onAdShow || listener_.onInit))
        queue_.postAdInit();
      return true;
    }
    case PlayReward:
      ads_.playRewarded();
      return true;
    case PlayInterAd:
      ads_.playInterstitial(false);
      return true;
    case PlayFullInter:
      ads_.playInterstitial(true);
      return true;
    case LoadBannerAd:
      ads_.loadBanner();
      return true;
    case SetBannerAd:
      // Any text other than "Y" hides the banner.
      ads_.setBannerVisible(text == "Y");
      return true;
    case DestroyBannerAd:
      ads_.destroyBanner();
      return true;
    case ShowNativeAd:
      ads_.showNative(text);
      return true;
    case DestroyNativeAd:
      ads_.destroyNative();
      return true;
    case LoginWx:
      wechat_.startLogin();
      return true;
    case OpenStaticNotification: {
      int package = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), package);
      // The whole text must be one int: "12" passes, "12a" stops early at the letter, and empty or
      // out-of-range text sets the error code.
      if (ec != std::errc() || end != text.data() + text.size()) {
        eng::log::warning("android: static notification wants a package number, got '" + text +
                          "'");
        return true;
      }
      notifications_.openStaticNotification(package);
      return true;
    }
    default:
      return false;
  }
}

// Replies are text throughout, with flags as "Y" or "N". Ad readiness and WeChat's presence are
// looked up at the time of the call.
std::optional<std::string> StandIn::answer(int action) {
  const DeviceIds& ids = device_.ids();
  switch (action) {
    case GetPackageName: return options_.packageName;
    case CheckNetworkAvailable: return "Y";
    case IsGaidGot: return "Y";
    case GetGaid: return ids.advertisingId;
    case GetAppsFlyerId: return ids.deviceId;
    case GetUuid: return ids.deviceId;
    // Several facts in one reply, packed as a JSON object in text form.
    case GetDeviceInfo: {
      eng::Json j{{"model", device_.model()},
                  {"os", device_.os()},
                  {"device_id", ids.deviceId},
                  {"package", options_.packageName},
                  {"version", options_.versionName}};
      return eng::dumpJson(j);
    }
    case GetVersionCode: return options_.versionCode;
    case GetVersionName: return options_.versionName;
    case GetAppsFlyerConversionData: return "{}";
    case HasNotchInScreen: return "N";
    case GetTimeZone: return device_.timeZone();
    case GetLanguage: return options_.language;
    case GetSystemVersion: return device_.os();
    case IsNotificationOpen: return "Y";
    case GetAndroidId: return ids.androidId;
    case GetImei: return ids.imei;
    case GetMac: return std::string(kHiddenMac);
    case GetOaid: return ids.oaid;
    case HasRewarded: return yes(ads_.askReady(AdForm::Rewarded));
    case IsInterReady: return yes(ads_.askReady(AdForm::Interstitial));
    case IsBannerReady: return yes(ads_.askReady(AdForm::Banner));
    case IsNativeReady: return yes(ads_.askReady(AdForm::Native));
    case IsFullReady: return yes(ads_.askReady(AdForm::FullScreen));
    case IsWxInstalled: return yes(wechat_.installed());
    case SecuritySession: return riskToken();
    default: return std::nullopt;
  }
}

void StandIn::callVoid(int action, std::string text) {
  record(action, text);
  // A question has no way to return its answer here, so it is logged and dropped before perform()
  // sees it.
  if (isAsk(action)) {
    eng::log::warning("android: action " + std::to_string(action) +
                      " asks for an answer but came without one; ignored");
    return;
  }
  if (!perform(action, text))
    eng::log::info("android: action " + std::to_string(action) + " is not used; ignored");
}

void StandIn::callVoidCallback(int action, int tag, std::string text) {
  record(action, text);
  // For a question the test stops early and perform() is not run. Neither a question nor an
  // unknown code gets an acknowledgement, so the game's callback for that tag stays uncalled.
  if (isAsk(action) || !perform(action, text)) {
    eng::log::info("android: action " + std::to_string(action) +
                   " with a callback is not used; ignored");
    return;
  }
  // Posted after the action has run, so messages the action queued itself come first: a WeChat
  // login's result precedes the acknowledgement of the login call.
  queue_.post(tag, "", action);
}

std::string StandIn::callString(int action, std::string text) {
  record(action, text);
  if (!isAsk(action)) {
    eng::log::info("android: action " + std::to_string(action) +
                   " has no answer; ignored");
    return {};
  }
  return answer(action).value_or(std::string());
}

void StandIn::initAdShowListener(AdShowListener listener) {
  // Checked before the new listener replaces the old one. Swapping one active listener for another
  // therefore does not announce the SDK's start again.
  bool had = listener_.onAdShow || listener_.onInit;
  listener_ = std::move(listener);
  if (!had && ads_.initialised()) queue_.postAdInit();
}

size_t StandIn::poll(const Deliver& deliver) {
  // A copy, so a listener that registers itself again while being called stays safe.
  AdShowListener listener = listener_;
  return queue_.poll(deliver, listener);
}

void StandIn::update(double realDt) { ads_.update(realDt); }

std::optional<std::string> StandIn::metaData(std::string_view key) const {
  // The map's default ordering compares std::string only, so the view is copied into a key for the
  // search.
  auto it = meta_.find(std::string(key));
  if (it == meta_.end()) return std::nullopt;
  return it->second;
}

farm::AndroidDevice StandIn::deviceFacts() const {
  const DeviceIds& ids = device_.ids();
  // Filled by position, so the order must follow the fields of farm::AndroidDevice; all but one of
  // these are strings that could be swapped unnoticed if the order changed.
  return {ids.deviceId, ids.advertisingId, device_.os(), device_.model(), device_.timeZone()};
}

}  // namespace android
