#pragma once
#include <functional>
#include <string>

#include "client/account/login_expire_panel.h"
#include "client/ui/base_panel.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"

namespace eng {
class ComponentRegistry;
class Node;
class Text;
class Image;
}  // namespace eng

namespace farm {

// How the login screen hands over once the player is logged in and configured. The main
// controller installs it (GameController::InitByServerData); tests install their own.
struct LoginHooks {
  std::function<void()> initByServerData;
  // GameController::LogOut, for the screens of this floor that end a session.
  std::function<void()> logOut;
};

// The login screen: the button group "login" (privacy switch, WeChat or guest login, terms
// and privacy links) and the loading group "loading" with its percentage "Text".
//
// Scene fields (besides BasePanel's): "toggleOn" (the switch's state at start, default off),
// "spriteOn" / "spriteOff" (the switch's pictures).
class LoginPanel : public BasePanel {
 public:
  static constexpr double kLoadingStep = 0.021428572;
  static constexpr int kLoadingStart = 15;
  static constexpr int kLoadingEnd = 110;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // Runs each time the panel becomes visible: log in with the stored token, or wait.
  void InitLogin();
  void OnClickLogin();
  void OnClickTerms();
  void OnClickPricy();
  // Flips the privacy switch.
  void OnClickToggle();
  void SetToggle(bool on);
  bool IsToggleOn() const { return toggleOn; }

  void LoginCallBack(bool status);
  void WxLoginSuccessCallBack(const std::string& code);
  void WxLoginFailCallBack(const std::string& value);

  bool configReady = false;
  // A login tap started a WeChat login whose result has not come yet.
  bool wxLoginAsked_ = false;
  bool Loading() const { return loadingTimer_.active(); }
  int LoadingCount() const { return loadingCount_; }

  eng::Ref<eng::Node> login;
  eng::Ref<eng::Node> loading;
  eng::Ref<eng::Text> loadingText;
  eng::Ref<eng::Node> toggle;

 private:
  void StartLoading();
  void LoadingStep();
  void OpenLink(const std::string& url, const char* what);
  std::function<void(bool)> Callback();

  bool toggleOn = false;
  std::string spriteOn = "checkbox_on";
  std::string spriteOff = "checkbox_off";
  int loadingCount_ = kLoadingStart;
  eng::Timer loadingTimer_;
  uint64_t wxSuccessToken_ = 0;
  uint64_t wxFailToken_ = 0;
};

// The account folder's scene classes: MulPackageAttr, LoginPanel, LoginExpirePanel.
void registerAccountComponents(eng::ComponentRegistry& registry);

}  // namespace farm
