#include "android/side/ad_overlay_scene.h"

#include <cmath>
#include <string>

#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace android {
namespace {

eng::Node* stretched(eng::Node* parent, const char* name) {
  eng::Node* n = parent->createChild(name);
  n->setAnchors({0, 0}, {1, 1});
  n->setSizeDelta({0, 0});
  return n;
}

eng::Node* pinned(eng::Node* parent, const char* name, eng::Vec2 anchor, eng::Vec2 size,
                  eng::Vec2 offset) {
  eng::Node* n = parent->createChild(name);
  n->setAnchors(anchor, anchor);
  n->setPivot(anchor);
  n->setSizeDelta(size);
  n->setAnchoredPosition(offset);
  return n;
}

eng::Text* label(eng::Node* n, const char* text, float size) {
  auto* t = n->addComponent<eng::Text>();
  t->setText(text);
  t->setFontSize(size);
  t->setAlignment(eng::Alignment::MiddleCenter);
  t->setRaycastTarget(false);
  return t;
}

}  // namespace

SceneAdOverlay::SceneAdOverlay(eng::World& world) : world_(world) {}

SceneAdOverlay::~SceneAdOverlay() {
  if (eng::Node* r = root()) world_.destroy(r);
}

eng::Node* SceneAdOverlay::root() const { return world_.resolve(root_); }

void SceneAdOverlay::build() {
  eng::Node* r = world_.createRoot("AdOverlay");
  world_.keepAcrossScenes(r);
  r->setAnchors({0, 0}, {1, 1});
  r->setSizeDelta({0, 0});
  r->addComponent<eng::Canvas>()->setSortingOrder(kSortingOrder);

  // The cover takes every tap, so the game underneath cannot be played during the ad.
  auto* cover = stretched(r, "Cover")->addComponent<eng::Image>();
  cover->setSprite("toast_bg");
  cover->setType(eng::ImageType::Sliced);

  label(pinned(r, "Title", {0.5f, 1}, {600, 140}, {0, -160}), "广告", 80);
  label(pinned(r, "Countdown", {0.5f, 0.5f}, {900, 120}, {0, 0}), "", 56);

  eng::Node* close = pinned(r, "Close", {1, 1}, {90, 90}, {-40, -40});
  close->addComponent<eng::Image>()->setSprite("btn_close");
  close->addComponent<eng::Button>()->addListener(
      [this] {
        if (onClose_) onClose_();
      },
      r->watch());
  root_ = r->handle();
}

void SceneAdOverlay::setCountdown(double secondsLeft) {
  eng::Node* r = root();
  if (!r) return;
  if (auto* t = r->findComponent<eng::Text>("Countdown"))
    t->setText(std::to_string(static_cast<int>(std::ceil(std::max(secondsLeft, 0.0)))) + " 秒");
}

void SceneAdOverlay::show(double countdownSeconds, std::function<void()> onClose) {
  if (!root()) build();
  onClose_ = std::move(onClose);
  root()->setActive(true);
  setCountdown(countdownSeconds);
}

void SceneAdOverlay::update(double secondsLeft) { setCountdown(secondsLeft); }

void SceneAdOverlay::hide() {
  onClose_ = nullptr;
  if (eng::Node* r = root()) r->setActive(false);
}

}  // namespace android
