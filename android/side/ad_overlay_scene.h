#pragma once
#include <functional>

#include "android/side/ad_overlay.h"
#include "engine/base/handle.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace android {

// The simulated ads as scene nodes, each on a root canvas that survives scene switches and is
// built the first time it shows:
//   "AdOverlay" (order 5000, above the toast and loading layers): the full-screen ad, a cover
//     that takes every tap, the title "广告", the simulated ad picture with its caption, the
//     countdown, the close button "Close" (top right) and, once a waiting rewarded video has
//     earned its reward, the button "Done";
//   "AdNative" and "AdBanner" (order 4990): the native card at its position and the banner
//     strip at the bottom; a tap on either is a click on the ad.
// Roots are only deactivated when hidden. It destroys its nodes when it goes, so it must not
// outlive `world`.
class SceneAdOverlay final : public AdOverlay {
 public:
  static constexpr int kSortingOrder = 5000;
  static constexpr int kInlineSortingOrder = 4990;

  explicit SceneAdOverlay(eng::World& world);
  ~SceneAdOverlay() override;
  SceneAdOverlay(const SceneAdOverlay&) = delete;
  SceneAdOverlay& operator=(const SceneAdOverlay&) = delete;

  void show(double countdownSeconds, std::function<void()> onClose) override;
  void showAd(AdForm form, double countdownSeconds, std::function<void()> onClose) override;
  void update(double secondsLeft) override;
  void rewardEarned() override;
  void hide() override;
  void showNative(double fromTop, std::function<void()> onClick) override;
  void hideNative() override;
  void showBanner(bool visible, std::function<void()> onClick) override;
  void hideBanner() override;

  // Null until the first show.
  eng::Node* root() const;
  eng::Node* nativeRoot() const;
  eng::Node* bannerRoot() const;

 private:
  void build();
  void buildNative();
  void buildBanner();
  void setCountdown(double secondsLeft);

  eng::World& world_;
  eng::Handle<eng::Node> root_;
  eng::Handle<eng::Node> native_;
  eng::Handle<eng::Node> banner_;
  std::function<void()> onClose_;
  std::function<void()> onNativeClick_;
  std::function<void()> onBannerClick_;
  bool earned_ = false;
};

}  // namespace android
