#include "android/side/wechat.h"

#include "android/side/actions.h"
#include "engine/base/log.h"

namespace android {

WechatAuth::WechatAuth(CallbackQueue& queue, std::string code, bool installed)
    : queue_(queue), code_(std::move(code)), installed_(installed) {}

void WechatAuth::startLogin() {
  WxLoginOutcome outcome = next_.value_or(WxLoginOutcome::Success);
  next_.reset();
  if (!installed_) {
    eng::log::info("android: WeChat login without WeChat installed");
    outcome = WxLoginOutcome::Fail;
  }
  // A code that cannot travel in a message fails the login rather than vanishing.
  if (outcome == WxLoginOutcome::Success && queue_.post(0, code_, EventWxLoginSuccess)) return;
  queue_.post(0, "", EventWxLoginFail);
}

}  // namespace android
