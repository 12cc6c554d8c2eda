#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "android/side/ad_overlay.h"
#include "android/side/callback_queue.h"

namespace android {

// The tag each ad event carries. The game reads it on clicks: 1 splash, 3 interstitial,
// 4 native; any other tag means the rewarded placement being watched.
int adTag(AdForm form);

enum class RewardedOutcome { Complete, Abandon, Unavailable };

// The ad information sent with impressions, clicks and the rewarded close.
struct AdInfo {
  std::string placementId;
  std::string revenue;  // decimal or exponent form, as networks report it
  int firmId = 0;
  std::string customData;
};
std::string adInfoJson(const AdInfo& info);

// A simulated mediation SDK. Nothing is loaded before init(); afterwards every form is ready
// unless a script says otherwise. Full-screen ads (rewarded, interstitial, full-screen
// interstitial) play one at a time for a fixed stretch of real time, counted by update().
class AdSdk {
 public:
  explicit AdSdk(CallbackQueue& queue);
  ~AdSdk();
  AdSdk(const AdSdk&) = delete;
  AdSdk& operator=(const AdSdk&) = delete;

  // Observed, not owned; null returns to the null overlay. Swap only while no ad plays.
  void setOverlay(AdOverlay* overlay);

  // Bridge side. `unitIds` is "reward;inter;banner;native;splash;full".
  void init(std::string_view unitIds);
  bool initialised() const { return initialised_; }
  // The answer to a ready question. A scripted "unavailable" answers false once and is then
  // used up, so the next video is loaded again.
  bool askReady(AdForm form);
  void setUserId(std::string userId) { userId_ = std::move(userId); }
  void playRewarded();
  void playInterstitial(bool fullScreen);
  void loadBanner();
  void setBannerVisible(bool visible);
  void destroyBanner();
  // `position` is the vertical position as a fraction of the screen height from the top.
  void showNative(std::string_view position);
  void destroyNative();
  void showSplash();

  // Script side.
  void setReady(AdForm form, bool ready);
  bool ready(AdForm form) const;
  // Applies to the next rewarded video only; without one, videos complete.
  void setNextRewardedOutcome(RewardedOutcome outcome);
  std::optional<RewardedOutcome> nextRewardedOutcome() const { return nextOutcome_; }
  // Replaces the generated information of one form (placement, revenue, network, custom data).
  void setAdInfo(AdForm form, AdInfo info);
  void setDurations(double rewardedSeconds, double interstitialSeconds);
  // In a window a completed rewarded video waits at its end for the close button, as a real
  // one does; otherwise (headless, tests) it closes by itself when its time is up.
  void setWaitForClose(bool wait) { waitForClose_ = wait; }
  // True while a completed rewarded video waits for its close.
  bool waitingForClose() const { return playing_ && playing_->reachedEnd; }
  // A click on an ad on screen: 138 with its information, then 140 with the running count.
  // False when that form is not on screen.
  bool click(AdForm form);
  // The overlay's close button.
  void pressClose();

  // Advances the playing ad by `realDt` seconds; finishes or closes it when due.
  void update(double realDt);

  std::optional<AdForm> playing() const;
  double secondsLeft() const;
  bool bannerShown() const { return bannerShown_; }
  bool bannerVisible() const { return bannerShown_ && bannerVisible_; }
  std::optional<double> nativePosition() const { return nativePosition_; }
  int clickCount() const { return clicks_; }

 private:
  struct Playing {
    AdForm form = AdForm::Rewarded;
    double left = 0;
    RewardedOutcome outcome = RewardedOutcome::Complete;
    AdInfo info;
    bool closePressed = false;
    bool reachedEnd = false;
  };

  AdInfo infoFor(AdForm form);
  // A tap on an ad on screen, safe to keep after this SDK is gone.
  std::function<void()> clickHandler(AdForm form);
  bool loaded(AdForm form, const char* what) const;
  void impression(AdForm form, int action, const AdInfo& info);
  void startFullScreen(AdForm form, double seconds);
  void finish();
  AdOverlay& overlay() { return overlay_ ? *overlay_ : nullOverlay_; }

  CallbackQueue& queue_;
  NullAdOverlay nullOverlay_;
  AdOverlay* overlay_ = nullptr;
  // Lets a close callback held by an overlay notice that this SDK is gone.
  std::shared_ptr<AdSdk*> self_;

  bool initialised_ = false;
  std::array<std::string, kAdFormCount> unitIds_;
  std::array<bool, kAdFormCount> ready_;
  std::array<std::optional<AdInfo>, kAdFormCount> scripted_;
  std::optional<RewardedOutcome> nextOutcome_;
  std::string userId_;
  int rewardedSerial_ = 0;
  double rewardedSeconds_ = 3;
  double interstitialSeconds_ = 2;
  bool waitForClose_ = false;

  std::optional<Playing> playing_;
  bool bannerShown_ = false;
  bool bannerVisible_ = true;
  AdInfo bannerInfo_;
  std::optional<double> nativePosition_;
  AdInfo nativeInfo_;
  std::optional<AdInfo> splashInfo_;
  int clicks_ = 0;
};

}  // namespace android
