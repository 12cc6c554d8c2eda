/*
 * Draws the simulated ads on three canvases: the full-screen cover, the native card and the banner
 * strip. A show call builds its canvas if the stored handle does not resolve, then stores the
 * callback and sets the root's active state; a hide call drops the callback and deactivates the
 * root, keeping the nodes for the next ad. Button listeners are attached once, at build time, and
 * read the callback member at the moment of the tap. Nodes are found again by name, so the names
 * used while building must match the paths used later.
 */
#include "android/side/ad_overlay_scene.h"

#include <algorithm>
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

// The anchor doubles as the pivot, so the offset runs from a point of the parent to the same point
// of the node. "Close", with anchor {1, 1} and offset {-40, -40}, has its top right corner 40
// units in from the screen's.
eng::Node* pinned(eng::Node* parent, const char* name, eng::Vec2 anchor, eng::Vec2 size,
                  eng::Vec2 offset) {
  eng::Node* n = parent->createChild(name);
  n->setAnchors(anchor, anchor);
  n->setPivot(anchor);
  n->setSizeDelta(size);
  n->setAnchoredPosition(offset);
  return n;
}

// Labels are not raycast targets, so a tap on the text of a button or card goes to the image
// behind it.
eng::Text* label(eng::Node* n, const char* text, float size, eng::Color color = {}) {
  auto* t = n->addComponent<eng::Text>();
  t->setText(text);
  t->setFontSize(size);
  t->setAlignment(eng::Alignment::MiddleCenter);
  t->setRaycastTarget(false);
  t->setColor(color);
  return t;
}

eng::Image* image(eng::Node* n, const char* sprite, bool sliced = false) {
  auto* img = n->addComponent<eng::Image>();
  img->setSprite(sprite);
  if (sliced) img->setType(eng::ImageType::Sliced);
  return img;
}

// The world keeps this root across scene switches, so removing it is left to the overlay's
// destructor.
eng::Node* canvasRoot(eng::World& world, const char* name, int order) {
  eng::Node* r = world.createRoot(name);
  world.keepAcrossScenes(r);
  r->setAnchors({0, 0}, {1, 1});
  r->setSizeDelta({0, 0});
  r->addComponent<eng::Canvas>()->setSortingOrder(order);
  return r;
}

// Does nothing when the root is null or no text sits at the path, so a renamed node goes unnoticed
// here.
void setText(eng::Node* root, const char* path, const std::string& text) {
  if (!root) return;
  if (auto* t = root->findComponent<eng::Text>(path)) t->setText(text);
}

void setActive(eng::Node* root, const char* path, bool on) {
  if (eng::Node* n = root ? root->find(path) : nullptr) n->setActive(on);
}

const eng::Color kDark = eng::Color::rgba8(0x3A, 0x2A, 0x1A);
const eng::Color kMuted = eng::Color::rgba8(0xB8, 0xC0, 0xCC);

}  // namespace

SceneAdOverlay::SceneAdOverlay(eng::World& world) : world_(world) {}

// The button listeners capture `this`, so the nodes must not outlive the overlay.
SceneAdOverlay::~SceneAdOverlay() {
  for (eng::Node* r : {root(), nativeRoot(), bannerRoot()})
    if (r) world_.destroy(r);
}

eng::Node* SceneAdOverlay::root() const { return world_.resolve(root_); }
eng::Node* SceneAdOverlay::nativeRoot() const { return world_.resolve(native_); }
eng::Node* SceneAdOverlay::bannerRoot() const { return world_.resolve(banner_); }

void SceneAdOverlay::build() {
  eng::Node* r = canvasRoot(world_, "AdOverlay", kSortingOrder);

  // The cover takes every tap, so the game underneath cannot be played during the ad.
  image(stretched(r, "Cover"), "toast_bg", true);
  image(stretched(r, "Shade"), "white")->setColor(eng::Color::rgba8(0x14, 0x18, 0x22, 0xE6));

  label(pinned(r, "Title", {0.5f, 1}, {600, 140}, {0, -160}), "广告", 80);
  image(pinned(r, "Picture", {0.5f, 0.5f}, {800, 450}, {0, 260}), "ad_sim");
  label(pinned(r, "Caption", {0.5f, 0.5f}, {960, 90}, {0, -30}), "", 52);
  label(pinned(r, "Notice", {0.5f, 0.5f}, {960, 70}, {0, -110}), "本机模拟的广告，不是真实广告", 36, kMuted);
  label(pinned(r, "Countdown", {0.5f, 0.5f}, {900, 120}, {0, -240}), "", 56);
  label(pinned(r, "Hint", {0.5f, 0.5f}, {960, 70}, {0, -330}), "", 36, kMuted);

  // Shared by "Close" and "Done". It looks up onClose_ at the tap, so a new show needs no new
  // listener and a tap after hide does nothing. hide() clears onClose_, which is why it must not
  // run inside the callback itself.
  auto onClose = [this] {
    if (onClose_) onClose_();
  };
  eng::Node* close = pinned(r, "Close", {1, 1}, {90, 90}, {-40, -40});
  image(close, "btn_close");
  close->addComponent<eng::Button>()->addListener(onClose, r->watch());

  eng::Node* done = pinned(r, "Done", {0.5f, 0}, {520, 150}, {0, 260});
  image(done, "btn_yellow", true);
  done->addComponent<eng::Button>()->addListener(onClose, r->watch());
  label(stretched(done, "Text"), "关闭广告", 52, kDark);
  root_ = r->handle();
}

// Rounds up, so 2.1 seconds left reads as 3 and zero appears only at the end; a negative rest
// counts as zero.
void SceneAdOverlay::setCountdown(double secondsLeft) {
  setText(root(), "Countdown", std::to_string(static_cast<int>(std::ceil(std::max(secondsLeft, 0.0)))) + " 秒");
}

void SceneAdOverlay::show(double countdownSeconds, std::function<void()> onClose) {
  showAd(AdForm::Rewarded, countdownSeconds, std::move(onClose));
}

// The nodes are reused, so whatever the previous ad may have changed is set again here: the earned
// flag, caption, hint, countdown and "Done" button.
void SceneAdOverlay::showAd(AdForm form, double countdownSeconds, std::function<void()> onClose) {
  if (!root()) build();
  onClose_ = std::move(onClose);
  earned_ = false;
  eng::Node* r = root();
  r->setActive(true);
  const char* caption = form == AdForm::Rewarded     ? "模拟激励视频"
                        : form == AdForm::FullScreen ? "模拟全屏插屏广告"
                                                     : "模拟插屏广告";
  setText(r, "Caption", caption);
  setText(r, "Hint", form == AdForm::Rewarded ? "看完可获得奖励，提前关闭将没有奖励" : "");
  setActive(r, "Done", false);
  setCountdown(countdownSeconds);
}

void SceneAdOverlay::update(double secondsLeft) {
  // Once the reward is earned the countdown line holds that message, and a late update must not
  // overwrite it.
  if (!earned_) setCountdown(secondsLeft);
}

void SceneAdOverlay::rewardEarned() {
  eng::Node* r = root();
  if (!r) return;
  earned_ = true;
  setText(r, "Countdown", "奖励已获得");
  setText(r, "Hint", "点击关闭广告领取奖励");
  setActive(r, "Done", true);
}

void SceneAdOverlay::hide() {
  onClose_ = nullptr;
  earned_ = false;
  if (eng::Node* r = root()) r->setActive(false);
}

void SceneAdOverlay::buildNative() {
  eng::Node* r = canvasRoot(world_, "AdNative", kInlineSortingOrder);
  eng::Node* card = pinned(r, "Card", {0.5f, 1}, {900, 260}, {0, 0});
  // pinned() put the pivot on the card's top edge; with the pivot in the centre, `fromTop` places
  // the middle of the card.
  card->setPivot({0.5f, 0.5f});
  image(card, "panel_frame", true);
  card->addComponent<eng::Button>()->addListener(
      [this] {
        if (onNativeClick_) onNativeClick_();
      },
      r->watch());
  image(pinned(card, "Picture", {0, 0.5f}, {320, 180}, {40, 0}), "ad_sim")->setRaycastTarget(false);
  label(pinned(card, "Title", {1, 0.5f}, {500, 80}, {-30, 40}), "模拟原生广告", 46, kDark);
  label(pinned(card, "Text", {1, 0.5f}, {500, 70}, {-30, -40}), "本机模拟的广告，点击即算点击", 32, kDark);
  native_ = r->handle();
}

void SceneAdOverlay::showNative(double fromTop, std::function<void()> onClick) {
  if (!nativeRoot()) buildNative();
  onNativeClick_ = std::move(onClick);
  eng::Node* r = nativeRoot();
  r->setActive(true);
  // The card is anchored to the top edge and y grows upwards, hence the minus: 0.25 of a design
  // height of 2000 gives y = -500.
  if (eng::Node* card = r->find("Card"))
    card->setAnchoredPosition({0, -static_cast<float>(fromTop) * world_.designSize().y});
}

void SceneAdOverlay::hideNative() {
  onNativeClick_ = nullptr;
  if (eng::Node* r = nativeRoot()) r->setActive(false);
}

void SceneAdOverlay::buildBanner() {
  eng::Node* r = canvasRoot(world_, "AdBanner", kInlineSortingOrder);
  eng::Node* strip = pinned(r, "Strip", {0.5f, 0}, {1080, 150}, {0, 0});
  image(strip, "white")->setColor(eng::Color::rgba8(0x26, 0x2B, 0x36, 0xF2));
  strip->addComponent<eng::Button>()->addListener(
      [this] {
        if (onBannerClick_) onBannerClick_();
      },
      r->watch());
  image(pinned(strip, "Picture", {0, 0.5f}, {213, 120}, {24, 0}), "ad_sim")->setRaycastTarget(false);
  label(pinned(strip, "Text", {1, 0.5f}, {800, 100}, {-20, 0}), "模拟横幅广告 · 本机模拟，不是真实广告", 36);
  banner_ = r->handle();
}

// Also serves to toggle a banner already on screen: with `visible` false the strip is deactivated
// but keeps its click callback.
void SceneAdOverlay::showBanner(bool visible, std::function<void()> onClick) {
  if (!bannerRoot()) buildBanner();
  onBannerClick_ = std::move(onClick);
  bannerRoot()->setActive(visible);
}

void SceneAdOverlay::hideBanner() {
  onBannerClick_ = nullptr;
  if (eng::Node* r = bannerRoot()) r->setActive(false);
}

}  // namespace android
