#include "client/account/login_panel.h"
#include "client/account/verify_panel.h"

#include <algorithm>

#include "client/account/game_const.h"
#include "client/account/login_expire_panel.h"
#include "client/account/login_service.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/net/log_mask.h"
#include "client/ui/toast.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

namespace {

// Decodes each character in full, since checking the byte pattern alone would let through
// forbidden code points. Empty text passes.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    // Number of continuation bytes the first byte announces; 4 marks a byte that cannot start a
    // character, such as 0x80.
    size_t more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : 4;
    // The length test keeps text[i + k] below inside the text when a character is cut off at the
    // end.
    if (more == 4 || text.size() - i - 1 < more) return false;
    // The mask strips the length bits: 0x1f, 0x0f or 0x07 for 1, 2 or 3 more bytes. E4 B8 AD
    // starts as 4, grows to 0x138 and ends as 0x4E2D.
    uint32_t cp = more == 0 ? c : c & (0x3f >> more);
    for (size_t k = 1; k <= more; ++k) {
      unsigned char d = text[i + k];
      if ((d >> 6) != 0x2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += more + 1;
  }
  return true;
}

constexpr const char* kLoginFailed = "微信登录失败";
}

eng::Status LoginPanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.get("toggleOn", toggleOn);
  fields.get("spriteOn", spriteOn);
  fields.get("spriteOff", spriteOff);
  return {};
}

void LoginPanel::onCreate() {
  eng::Node* n = node();
  login = n->find("login");
  loading = n->find("loading");
  loadingText = TransformExt::FindText(n, "loading/Text");
  toggle = n->find("login/toggle");
  // A missing node is only logged and the panel carries on, which is why loadingText and toggle
  // are tested before use.
  for (const char* path : {"login", "loading", "loading/Text", "login/toggle", "login/btn_login", "login/btn_terms",
                           "login/btn_pricy"})
    if (!n->find(path)) eng::log::error(std::string("LoginPanel: missing node ") + path);

  TransformExt::BindClick(n, "login/btn_login", [this] { OnClickLogin(); }, watch());
  TransformExt::BindClick(n, "login/btn_terms", [this] { OnClickTerms(); }, watch());
  TransformExt::BindClick(n, "login/btn_pricy", [this] { OnClickPricy(); }, watch());
  TransformExt::BindClick(n, "login/toggle", [this] { OnClickToggle(); }, watch());
  // Leaves the loaded state as it is but draws the matching picture.
  SetToggle(toggleOn);

  wxSuccessToken_ =
      ZBUtils::OnBindWxSuccessCallback().add([this](const std::string& code) { WxLoginSuccessCallBack(code); }, watch());
  wxFailToken_ =
      ZBUtils::OnBindWxFailCallback().add([this](const std::string& value) { WxLoginFailCallBack(value); }, watch());

  // The advertising id is the Android side's; the desktop has none to report.
  if (ZBUtils::Device()) {
    Context::current().app().scheduler().nextPass(
        [] {
          // The device is asked for again because this runs on a later pass than the check above.
          if (auto device = ZBUtils::Device()) LocalData::SetString(PrefKey::UserIdfa, device->advertisingId);
        },
        eng::Owner(this));
  }
}

void LoginPanel::onEnable() { InitLogin(); }

// Stops a running loading; InitLogin begins afresh when the panel is shown again.
void LoginPanel::onDisable() { loadingTimer_.cancel(); }

// The handlers capture this, so they are removed before the panel goes away.
void LoginPanel::onDestroy() {
  ZBUtils::OnBindWxSuccessCallback().remove(wxSuccessToken_);
  ZBUtils::OnBindWxFailCallback().remove(wxFailToken_);
}

// First clears what an interrupted loading left behind. With a stored token both groups stay
// hidden until LoginCallBack picks one; without one the buttons wait for a tap.
void LoginPanel::InitLogin() {
  Debuger::SetEnableLog(GameConst::IsDebug());
  loadingTimer_.cancel();
  UITool::SetActive(loading.get(), false);
  if (LocalData::GetString(PrefKey::UserAuth, "").empty()) {
    UITool::SetActive(login.get(), true);
    return;
  }
  UITool::SetActive(login.get(), false);
  LoginService::NormalLogin(Callback());
}

// An answer can arrive after the panel is destroyed, so the watch is tested before this is
// touched.
std::function<void(bool)> LoginPanel::Callback() {
  eng::LifeWatch alive = watch();
  return [this, alive](bool status) {
    if (alive.alive()) LoginCallBack(status);
  };
}

void LoginPanel::OnClickLogin() {
  if (!toggleOn) {
    Toast::Message("请先同意隐私协议", 1.2f);
    return;
  }
  if (Context::current().onAndroid) {
    // Only the Android side can tell whether WeChat is there; the desktop logs in as a guest.
    if (!ZBUtils::IsWxInstalled()) {
      Toast::Message("请先安装微信", 1.2f);
      return;
    }
    // Set before the call, because a result that arrives while the flag is false is ignored.
    wxLoginAsked_ = true;
    ZBUtils::WxLogin();
    return;
  }
  UITool::SetActive(login.get(), false);
  LoginService::EditorLogin(Callback(), false);
}

void LoginPanel::OpenLink(const std::string& url, const char* what) {
  if (url.empty()) {
    Debuger::LogWarning(std::string("LoginPanel: no ") + what + " address");
    return;
  }
  if (auto s = Context::current().app().urls().open(url, {"http", "https"}); !s)
    eng::log::warning(std::string("LoginPanel: ") + what + " address not opened: " + s.error().message);
}

void LoginPanel::OnClickTerms() { OpenLink(GameConst::TermsUrl(), "terms"); }
void LoginPanel::OnClickPricy() { OpenLink(GameConst::PrivacyUrl(), "privacy"); }

void LoginPanel::OnClickToggle() { SetToggle(!toggleOn); }

void LoginPanel::SetToggle(bool on) {
  toggleOn = on;
  if (eng::Image* image = toggle ? toggle->getComponent<eng::Image>() : nullptr) image->setSprite(on ? spriteOn : spriteOff);
}

void LoginPanel::WxLoginSuccessCallBack(const std::string& code) {
  // Only the answer to a login tap, which needed the privacy consent, logs in; any other
  // success message (a second one, or one nobody asked for) would log in or switch accounts.
  if (!wxLoginAsked_) {
    Debuger::LogWarning("LoginPanel: a WeChat login result no login tap asked for is ignored");
    return;
  }
  wxLoginAsked_ = false;
  // The code is signed as bytes but sent inside JSON text, which must be UTF-8.
  if (!IsUtf8(code)) {
    Debuger::LogWarning("LoginPanel: the WeChat code is not UTF-8 text");
    WxLoginFailCallBack(code);
    return;
  }
  Debuger::Log("授权码" + MaskSecret(code));
  LoginService::WxLogin(code, Callback());
}

void LoginPanel::WxLoginFailCallBack(const std::string&) {
  wxLoginAsked_ = false;
  Toast::Message(kLoginFailed, 1.2f);
  UITool::SetActive(login.get(), true);
}

void LoginPanel::LoginCallBack(bool status) {
  UITool::SetActive(login.get(), false);
  // Reset before the new fetch, or a true left from an earlier login would end the loading without
  // waiting for this configuration.
  configReady = false;
  if (!status) {
    Toast::Message(kLoginFailed, 1.2f);
    UITool::SetActive(login.get(), true);
    return;
  }
  UITool::SetActive(loading.get(), true);
  StartLoading();
  eng::LifeWatch alive = watch();
  // Config keeps retrying by itself, so there is no failure branch here; the screen simply stays
  // in loading.
  LoginService::Config([this, alive] {
    if (alive.alive()) configReady = true;
  });
}

void LoginPanel::StartLoading() {
  // Counting starts at 15 although the text says 0%, so the first step jumps to 16%. From 15 to
  // 110 takes 95 steps of about 0.0214 s, roughly 2 seconds.
  loadingCount_ = kLoadingStart;
  if (loadingText) loadingText->setText("0%");
  loadingTimer_.cancel();
  loadingTimer_ = Context::current().app().scheduler().every(eng::realSeconds(kLoadingStep), [this] { LoadingStep(); },
                                                             eng::Owner(this));
}

void LoginPanel::LoadingStep() {
  if (loadingCount_ < kLoadingEnd) ++loadingCount_;
  if (loadingText) loadingText->setText(std::to_string(std::min(loadingCount_, 100)) + "%");
  if (loadingCount_ < kLoadingEnd || !configReady) return;
  loadingTimer_.cancel();
  Context::current().hooks<LoginHooks>().call(&LoginHooks::initByServerData);
  Hide();
}

void registerAccountComponents(eng::ComponentRegistry& registry) {
  registry.add<MulPackageAttr>("MulPackageAttr");
  registry.add<LoginPanel>("LoginPanel");
  registry.add<LoginExpirePanel>("LoginExpirePanel");
  registerVerifyComponents(registry);
}

}  // namespace farm
