#pragma once
#include <functional>

#include "client/ui/base_panel.h"

namespace farm {

// What the ad centre does for the panel bases below. The ad centre installs it in
// Context::current().singleton<PanelAds>() when it starts; until then the bases show nothing.
struct PanelAds {
  std::function<void(float nativeLocalY)> TryShowNative;
  std::function<void()> HideNative;
  std::function<void()> TryShowBanner;
  std::function<void()> HideBanner;
};

// Panels that show the native advertisement at their child node "native" while they are
// active. A subclass that overrides onEnable or onDisable calls the base version.
class NativeBase : public BasePanel {
 public:
  void onEnable() override { ShowNative(); }
  void onDisable() override { HideNative(); }

  virtual void ShowNative();
  virtual void HideNative();

  bool isNativeShow = false;
};

// Panels under which the banner advertisement shows while they are active.
class BannerBase : public BasePanel {
 public:
  BannerBase() {
    show_top = true;
    init_hide = true;
  }
  void onEnable() override { ShowNative(); }
  void onDisable() override { HideNative(); }

  virtual void ShowNative();
  virtual void HideNative();
};

}  // namespace farm
