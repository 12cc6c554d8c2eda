#pragma once
#include <functional>

namespace android {

// What the player sees while a full-screen ad plays: a dark cover titled "广告", a countdown
// and a close button. The window draws it with scene nodes; headless runs use the null one.
class AdOverlay {
 public:
  virtual ~AdOverlay() = default;
  // `onClose` is the close button. The overlay calls it from its own click handling; the ad
  // SDK only notes the press and hides the overlay at its next update, never inside the call.
  virtual void show(double countdownSeconds, std::function<void()> onClose) = 0;
  virtual void update(double secondsLeft) = 0;
  virtual void hide() = 0;
};

class NullAdOverlay final : public AdOverlay {
 public:
  void show(double, std::function<void()>) override {}
  void update(double) override {}
  void hide() override {}
};

}  // namespace android
