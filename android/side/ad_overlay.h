#pragma once
#include <cstddef>
#include <functional>
#include <utility>

namespace android {

enum class AdForm { Rewarded, Interstitial, FullScreen, Native, Banner, Splash };
inline constexpr size_t kAdFormCount = 6;

// What the player sees of the simulated ads: while a full-screen ad plays, a dark cover titled
// "广告", a countdown and a close button; the native ad as a card at its position and the banner
// as a strip at the bottom. The window draws it with scene nodes; headless runs use the null one.
class AdOverlay {
 public:
  virtual ~AdOverlay() = default;
  // `onClose` is the close button. The overlay calls it from its own click handling; the ad
  // SDK only notes the press and hides the overlay at its next update, never inside the call.
  virtual void show(double countdownSeconds, std::function<void()> onClose) = 0;
  // The same, knowing which form plays; an overlay that draws every form alike needs only show.
  virtual void showAd(AdForm, double countdownSeconds, std::function<void()> onClose) {
    show(countdownSeconds, std::move(onClose));
  }
  virtual void update(double secondsLeft) = 0;
  // A rewarded video that waits for its close reached its end: the reward is earned and the
  // close button now ends the video with it.
  virtual void rewardEarned() {}
  virtual void hide() = 0;

  // `fromTop` is the card's vertical position as a fraction of the screen height; `onClick`
  // is a tap on the ad, called from the overlay's own click handling.
  virtual void showNative(double /*fromTop*/, std::function<void()> /*onClick*/) {}
  virtual void hideNative() {}
  virtual void showBanner(bool /*visible*/, std::function<void()> /*onClick*/) {}
  virtual void hideBanner() {}
};

class NullAdOverlay final : public AdOverlay {
 public:
  void show(double, std::function<void()>) override {}
  void update(double) override {}
  void hide() override {}
};

}  // namespace android
