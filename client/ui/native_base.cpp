/*
 * Forwards a panel's request for an ad to the PanelAds hooks, each skipped while it is empty or no
 * Context is installed.
 */
#include "client/ui/native_base.h"

#include "client/core/context.h"
#include "engine/scene/node.h"

namespace farm {
namespace {

PanelAds* ads() { return Context::installed() ? &Context::current().singleton<PanelAds>() : nullptr; }

}  // namespace

void NativeBase::ShowNative() {
  eng::Node* anchor = node()->find("native");
  if (!anchor) return;
  // Set even when the hook is empty; HideNative then acts only after a ShowNative that found the
  // anchor.
  isNativeShow = true;
  if (PanelAds* a = ads(); a && a->TryShowNative) a->TryShowNative(anchor->localPosition().y);
}

void NativeBase::HideNative() {
  if (!isNativeShow) return;
  isNativeShow = false;
  if (PanelAds* a = ads(); a && a->HideNative) a->HideNative();
}

void BannerBase::ShowNative() {
  if (PanelAds* a = ads(); a && a->TryShowBanner) a->TryShowBanner();
}

void BannerBase::HideNative() {
  if (PanelAds* a = ads(); a && a->HideBanner) a->HideBanner();
}

}  // namespace farm
