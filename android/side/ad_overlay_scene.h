#pragma once
#include <functional>

#include "android/side/ad_overlay.h"
#include "engine/base/handle.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace android {

// The ad overlay as scene nodes: a root canvas "AdOverlay" at sorting order 5000, above the
// toast and loading layers, that survives scene switches. It is built at the first show and
// only deactivated when hidden. It destroys its nodes when it goes, so it must not outlive
// `world`.
class SceneAdOverlay final : public AdOverlay {
 public:
  static constexpr int kSortingOrder = 5000;

  explicit SceneAdOverlay(eng::World& world);
  ~SceneAdOverlay() override;
  SceneAdOverlay(const SceneAdOverlay&) = delete;
  SceneAdOverlay& operator=(const SceneAdOverlay&) = delete;

  void show(double countdownSeconds, std::function<void()> onClose) override;
  void update(double secondsLeft) override;
  void hide() override;

  // Null until the first show.
  eng::Node* root() const;

 private:
  void build();
  void setCountdown(double secondsLeft);

  eng::World& world_;
  eng::Handle<eng::Node> root_;
  std::function<void()> onClose_;
};

}  // namespace android
