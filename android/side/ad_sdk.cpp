/*
 * Simulates an ad SDK: a request checks that its form is initialised and ready, then records what
 * is on screen, queues the events and drives the overlay. Events go to the CallbackQueue and reach
 * the game only when that is polled. A full-screen ad lives in playing_ from startFullScreen() to
 * finish(); update() advances it, and pressClose() only sets a flag that the next update acts on.
 * The AdInfo of a display is made once and kept, so clicks and the rewarded close report the same
 * data as the impression.
 */
#include "android/side/ad_sdk.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "android/side/actions.h"
#include "engine/base/log.h"
#include "engine/json/json.h"

namespace android {
namespace {

// Slot of a form in the per-form arrays, so the enum must run from zero without gaps and agree
// with kAdFormCount.
size_t index(AdForm form) { return static_cast<size_t>(form); }

const char* formName(AdForm form) {
  switch (form) {
    case AdForm::Rewarded: return "rewarded";
    case AdForm::Interstitial: return "interstitial";
    case AdForm::FullScreen: return "fullscreen";
    case AdForm::Native: return "native";
    case AdForm::Banner: return "banner";
    case AdForm::Splash: return "splash";
  }
  return "?";
}

// Revenue and network per form, as a mediation SDK might report them. Two forms use the
// exponent form on purpose: networks send it and the game must normalise it.
struct DefaultInfo {
  const char* revenue;
  int firmId;
};
DefaultInfo defaultInfo(AdForm form) {
  switch (form) {
    case AdForm::Rewarded: return {"0.0125", 15};
    case AdForm::Interstitial: return {"3.2E-4", 8};
    case AdForm::FullScreen: return {"6.5E-4", 8};
    case AdForm::Native: return {"0.00041", 28};
    case AdForm::Banner: return {"1.5E-05", 2};
    case AdForm::Splash: return {"0.002", 15};
  }
  return {"0", 0};
}

// The order of the unit ids in the init parameter.
constexpr AdForm kInitOrder[] = {AdForm::Rewarded, AdForm::Interstitial, AdForm::Banner,
                                 AdForm::Native,   AdForm::Splash,       AdForm::FullScreen};

// Digits with at most one point and an optional minus: what the game's plain formatting gives.
bool plainDecimal(const std::string& t) {
  // Accepts "0.3", "-.5" and "5."; refuses "", "-", ".", "+1" and "1e3".
  size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// Empty pieces are kept, because the position of a piece decides its form: "a;;b" gives "a", ""
// and "b". A trailing ';' therefore adds one more empty piece, and empty text gives a single one.
std::vector<std::string> splitUnits(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find(';', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

// Both interstitial forms share tag 3, so the tag alone does not tell them apart; the
// "adunit_format" of the show record does.
int adTag(AdForm form) {
  switch (form) {
    case AdForm::Splash: return 1;
    case AdForm::Rewarded: return 2;
    case AdForm::Interstitial:
    case AdForm::FullScreen: return 3;
    case AdForm::Native: return 4;
    case AdForm::Banner: return 5;
  }
  return 0;
}

namespace {
eng::Json adInfoObject(const AdInfo& info) {
  eng::Json j = eng::Json::object();
  j["network_placement_id"] = info.placementId;
  j["publisher_revenue"] = info.revenue;
  j["network_firm_id"] = info.firmId;
  j["reward_custom_data"] = info.customData;
  return j;
}
}  // namespace

std::string adInfoJson(const AdInfo& info) { return eng::dumpJson(adInfoObject(info)); }

// self_ points to this object's address and is owned here alone; callbacks hold weak references to
// it, which expire with the SDK. All forms start ready, but loaded() and askReady() still refuse
// until init() has succeeded.
AdSdk::AdSdk(CallbackQueue& queue) : queue_(queue), self_(std::make_shared<AdSdk*>(this)) {
  ready_.fill(true);
}

// Hides only what is on screen. An overlay that was set must still exist at this point if an ad is
// showing.
AdSdk::~AdSdk() {
  if (playing_) overlay().hide();
  if (nativePosition_) overlay().hideNative();
  if (bannerShown_) overlay().hideBanner();
}

void AdSdk::setOverlay(AdOverlay* overlay) { overlay_ = overlay; }

// A list of the wrong length changes nothing, so ids from an earlier successful call stay in
// force. The third piece, for example, lands in the slot of AdForm::Banner through kInitOrder,
// whatever the order of the enum.
void AdSdk::init(std::string_view unitIds) {
  std::vector<std::string> units = splitUnits(unitIds);
  if (units.size() != kAdFormCount) {
    eng::log::warning("android: ad SDK init wants six unit ids joined by ';', got '" +
                      std::string(unitIds) + "'; no ad will load");
    return;
  }
  for (size_t i = 0; i < kAdFormCount; ++i) unitIds_[index(kInitOrder[i])] = units[i];
  initialised_ = true;
}

bool AdSdk::loaded(AdForm form, const char* what) const {
  if (!initialised_) {
    eng::log::warning(std::string("android: ") + what + " before the ad SDK was initialised");
    return false;
  }
  if (!ready_[index(form)]) {
    eng::log::info(std::string("android: ") + what + ": no " + formName(form) + " ad loaded");
    return false;
  }
  return true;
}

// Only a scripted Unavailable is used up here; Complete and Abandon stay set for the video that
// startFullScreen() begins. An SDK that is not initialised or a form that is not ready answers
// false without touching the script.
bool AdSdk::askReady(AdForm form) {
  if (!initialised_ || !ready_[index(form)]) return false;
  if (form == AdForm::Rewarded && nextOutcome_ == RewardedOutcome::Unavailable) {
    nextOutcome_.reset();
    return false;
  }
  return true;
}

// Call once per display: each generated rewarded info advances the serial. The second one for user
// "u7" carries "sim-u7-2", or "sim-2" without a user id. A unit id that is empty or "-1" is
// replaced by the form's name. Scripted info is returned as it is and leaves the serial alone.
AdInfo AdSdk::infoFor(AdForm form) {
  if (scripted_[index(form)]) return *scripted_[index(form)];
  AdInfo info;
  const std::string& unit = unitIds_[index(form)];
  info.placementId = "sim-" + (unit.empty() || unit == "-1" ? std::string(formName(form)) : unit);
  DefaultInfo d = defaultInfo(form);
  info.revenue = d.revenue;
  info.firmId = d.firmId;
  if (form == AdForm::Rewarded) {
    info.customData = "sim-" + (userId_.empty() ? std::string() : userId_ + "-") +
                      std::to_string(++rewardedSerial_);
  }
  return info;
}

void AdSdk::impression(AdForm form, int action, const AdInfo& info) {
  // The show record is built from the same fields, not read back from the text, so nothing in
  // the fields (a user id that is not UTF-8, say) can make it fail.
  eng::Json show = adInfoObject(info);
  // Serialised before "adunit_format" is added, so the bridge message lacks that field and only
  // the listener's record has it.
  queue_.post(adTag(form), eng::dumpJson(show), action);
  show["adunit_format"] = formName(form);
  queue_.postAdShow(eng::dumpJson(show));
}

void AdSdk::startFullScreen(AdForm form, double seconds) {
  Playing p;
  p.form = form;
  p.left = seconds;
  p.info = infoFor(form);
  if (form == AdForm::Rewarded) {
    // The scripted outcome is fixed at the start and cleared, so one set during playback applies
    // to the next video.
    p.outcome = nextOutcome_.value_or(RewardedOutcome::Complete);
    nextOutcome_.reset();
  }
  playing_ = std::move(p);
  impression(form, form == AdForm::Rewarded ? EventVideoStart : EventInterStart, playing_->info);
  // An overlay may keep the callback longer than this SDK lives; the weak pointer then fails to
  // lock and the press is dropped.
  std::weak_ptr<AdSdk*> weak = self_;
  overlay().showAd(form, seconds, [weak] {
    if (auto self = weak.lock()) (*self)->pressClose();
  });
}

void AdSdk::playRewarded() {
  if (!loaded(AdForm::Rewarded, "play rewarded video")) return;
  // The game can ask to play without a ready question first, so a scripted Unavailable must be
  // honoured and used up here as well.
  if (nextOutcome_ == RewardedOutcome::Unavailable) {
    nextOutcome_.reset();
    eng::log::info("android: play rewarded video: no rewarded ad loaded");
    return;
  }
  if (playing_) {
    eng::log::warning("android: play rewarded video while a full-screen ad plays; ignored");
    return;
  }
  startFullScreen(AdForm::Rewarded, rewardedSeconds_);
}

void AdSdk::playInterstitial(bool fullScreen) {
  AdForm form = fullScreen ? AdForm::FullScreen : AdForm::Interstitial;
  if (!loaded(form, "play interstitial")) return;
  if (playing_) {
    eng::log::warning("android: play interstitial while a full-screen ad plays; ignored");
    return;
  }
  startFullScreen(form, interstitialSeconds_);
}

// A second load while a banner exists is ignored, so a banner counts one impression until
// destroyBanner(). Loading makes it visible whatever setBannerVisible() said before.
void AdSdk::loadBanner() {
  if (!loaded(AdForm::Banner, "load banner") || bannerShown_) return;
  bannerShown_ = true;
  bannerVisible_ = true;
  bannerInfo_ = infoFor(AdForm::Banner);
  impression(AdForm::Banner, EventBannerDisplay, bannerInfo_);
  overlay().showBanner(true, clickHandler(AdForm::Banner));
}

void AdSdk::setBannerVisible(bool visible) {
  bannerVisible_ = visible;
  if (bannerShown_) overlay().showBanner(visible, clickHandler(AdForm::Banner));
}

void AdSdk::destroyBanner() {
  if (bannerShown_) overlay().hideBanner();
  bannerShown_ = false;
}

std::function<void()> AdSdk::clickHandler(AdForm form) {
  std::weak_ptr<AdSdk*> weak = self_;
  return [weak, form] {
    if (auto self = weak.lock()) (*self)->click(form);
  };
}

void AdSdk::showNative(std::string_view position) {
  std::string text(position);
  if (!plainDecimal(text)) {
    eng::log::warning("android: show native ad: position '" + text +
                      "' is not a plain decimal number; not shown");
    return;
  }
  if (!loaded(AdForm::Native, "show native ad")) return;
  double y = std::strtod(text.c_str(), nullptr);
  // Must be read before nativePosition_ is assigned, since a set position is what marks the card
  // as on screen. A mere move keeps nativeInfo_ and sends no second impression.
  bool fresh = !nativePosition_;
  nativePosition_ = y;
  overlay().showNative(y, clickHandler(AdForm::Native));
  if (!fresh) return;  // already on screen: it only moves
  nativeInfo_ = infoFor(AdForm::Native);
  impression(AdForm::Native, EventNativeDisplay, nativeInfo_);
}

void AdSdk::destroyNative() {
  if (nativePosition_) overlay().hideNative();
  nativePosition_.reset();
}

// The overlay has no call for a splash, so only the impression is sent; splashInfo_ is what lets
// click() accept this form afterwards.
void AdSdk::showSplash() {
  if (!loaded(AdForm::Splash, "show splash")) return;
  splashInfo_ = infoFor(AdForm::Splash);
  impression(AdForm::Splash, EventSplashShown, *splashInfo_);
}

// Governs later requests only; a full-screen ad already playing runs on.
void AdSdk::setReady(AdForm form, bool ready) { ready_[index(form)] = ready; }

bool AdSdk::ready(AdForm form) const { return ready_[index(form)]; }

void AdSdk::setNextRewardedOutcome(RewardedOutcome outcome) { nextOutcome_ = outcome; }

void AdSdk::setAdInfo(AdForm form, AdInfo info) { scripted_[index(form)] = std::move(info); }

// Read when an ad starts, so the one playing keeps its remaining time.
void AdSdk::setDurations(double rewardedSeconds, double interstitialSeconds) {
  rewardedSeconds_ = rewardedSeconds;
  interstitialSeconds_ = interstitialSeconds;
}

// Uses the info stored at the impression instead of calling infoFor(), which could advance the
// rewarded serial. The count runs over all forms together: the third click posts its information
// and then the value "3", both under the tag of the clicked form.
bool AdSdk::click(AdForm form) {
  const AdInfo* info = nullptr;
  switch (form) {
    case AdForm::Rewarded:
    case AdForm::Interstitial:
    case AdForm::FullScreen:
      if (playing_ && playing_->form == form) info = &playing_->info;
      break;
    case AdForm::Native:
      if (nativePosition_) info = &nativeInfo_;
      break;
    case AdForm::Banner:
      if (bannerVisible()) info = &bannerInfo_;
      break;
    case AdForm::Splash:
      if (splashInfo_) info = &*splashInfo_;
      break;
  }
  if (!info) return false;
  queue_.post(adTag(form), adInfoJson(*info), EventAdClick);
  ++clicks_;
  queue_.post(adTag(form), std::to_string(clicks_), EventClickTimes);
  return true;
}

void AdSdk::pressClose() {
  if (playing_) playing_->closePressed = true;
}

// A pressed close skips the clock and finishes at once, whatever time is left. Otherwise a 3
// second video updated in steps of 1 shows 2, then 1, and ends at the third call. There it
// finishes by itself, or, if it is a Complete rewarded video and waitForClose_ is set, stays at
// zero until the close is pressed.
void AdSdk::update(double realDt) {
  if (!playing_) return;
  if (!playing_->closePressed) {
    if (playing_->reachedEnd) return;  // waits for the close button
    playing_->left -= realDt;
    // Frame times add up with rounding; a hair's breadth left is the end.
    if (playing_->left > 1e-6) {
      overlay().update(playing_->left);
      return;
    }
    if (waitForClose_ && playing_->form == AdForm::Rewarded && playing_->outcome == RewardedOutcome::Complete) {
      playing_->left = 0;
      playing_->reachedEnd = true;
      overlay().update(0);
      overlay().rewardEarned();
      return;
    }
  }
  finish();
}

void AdSdk::finish() {
  // Moved out and cleared first, so the SDK already counts as idle when the overlay is hidden.
  Playing p = std::move(*playing_);
  playing_.reset();
  overlay().hide();
  if (p.form != AdForm::Rewarded) {
    queue_.post(adTag(p.form), "", EventInterEnd);
    return;
  }
  std::string json = adInfoJson(p.info);
  // The reward always comes before the close: the game decides at the close whether to pay.
  bool earned = (p.reachedEnd || !p.closePressed) && p.outcome == RewardedOutcome::Complete;
  // A Complete video pays when it ran to its end, whether it then closed itself or waited for the
  // button. Pressing close with 2 of 3 seconds left sends the close event alone, and an Abandon
  // video never pays.
  if (earned) queue_.post(adTag(p.form), json, EventVideoReward);
  queue_.post(adTag(p.form), json, EventVideoClose);
}

std::optional<AdForm> AdSdk::playing() const {
  if (!playing_) return std::nullopt;
  return playing_->form;
}

double AdSdk::secondsLeft() const { return playing_ ? std::max(playing_->left, 0.0) : 0.0; }

}  // namespace android
