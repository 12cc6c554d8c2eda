#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/net/api_request.h"
#include "engine/base/lifetime.h"

namespace farm {

// The login calls and the configuration fetch.
class LoginService {
 public:
  using LoginAction = std::function<void(bool)>;

  // Guest-login failures in a row.
  static int& retryTimes();

  // Sends "user/weixin" with a WeChat authorisation code.
  static std::shared_ptr<APIRequest> WxLogin(const std::string& code, LoginAction action);
  // Send "user/guest" / "user/auto_login"; the caller adds the handlers.
  static std::shared_ptr<APIRequest> GuestLogin();
  static std::shared_ptr<APIRequest> AutoLogin();
  // Automatic login with the stored token.
  static void NormalLogin(LoginAction action);
  // Off Android: automatic login with a stored token, else a guest login retried after 2, 4
  // and 8 s.
  static void EditorLogin(LoginAction action, bool isFirst);
  // Stores the token and the player state of a login answer.
  static void LoginSuccess(const JsonValue& data);
  static std::shared_ptr<APIRequest> GetConfig();
  // Fetches the configuration, retrying every 2 s until it arrives, then runs `action`. While
  // a fetch is under way a new call only replaces the action: one chain of requests at a time.
  static void Config(std::function<void()> action);
  static void AddLoginParams(APIRequest& request);

  // Whether a failed automatic login means the server refused the token (so it is dropped),
  // rather than no usable answer (1000) or maintenance (1), after which it is kept.
  static bool RejectsToken(int64_t code);

 private:
  static std::shared_ptr<APIRequest> Create(const char* path, bool login);
  static void ConfigAttempt();
};

// What the login code keeps between calls, in the installed Context.
struct LoginServiceState {
  int retryTimes = 0;
  bool configChain = false;  // a configuration fetch (and its retries) is under way
  std::function<void()> configAction;
  eng::Lifetime life;  // retries scheduled by the service die with the context
};

}  // namespace farm
