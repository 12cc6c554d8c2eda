#pragma once
#include <optional>
#include <string>

#include "android/side/callback_queue.h"

namespace android {

enum class WxLoginOutcome { Success, Fail };

// A simulated WeChat authorisation. Success answers 133 with the authorisation code; the
// local game server accepts any code of the form "dev-code-<account>" and takes <account>
// as the WeChat account, so one device keeps one account. Failure answers 137.
class WechatAuth {
 public:
  static constexpr const char* kCodePrefix = "dev-code-";

  WechatAuth(CallbackQueue& queue, std::string code, bool installed);

  void setInstalled(bool installed) { installed_ = installed; }
  bool installed() const { return installed_; }
  void setCode(std::string code) { code_ = std::move(code); }
  const std::string& code() const { return code_; }
  // Applies to the next login only; without one, a login succeeds while WeChat is installed.
  void setNextOutcome(WxLoginOutcome outcome) { next_ = outcome; }

  void startLogin();

 private:
  CallbackQueue& queue_;
  std::string code_;
  bool installed_;
  std::optional<WxLoginOutcome> next_;
};

}  // namespace android
