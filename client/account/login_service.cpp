#include "client/account/login_service.h"

#include <cmath>

#include "client/account/beans.h"
#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "engine/http/http_client.h"
#include "client/net/api.h"
#include "client/net/game_call.h"
#include "client/net/log_mask.h"
#include "engine/app/app.h"
#include "engine/base/log.h"

namespace farm {

namespace {

LoginServiceState& state() { return Context::current().singleton<LoginServiceState>(); }

void later(double seconds, std::function<void()> fn) {
  LoginServiceState& s = state();
  Context::current().app().scheduler().after(eng::realSeconds(seconds), std::move(fn),
                                             eng::Owner(s.life.watch(), &s));
}

// A request that cannot be made (no API) fails like an unanswered one, on the next pass.
void failSoon(const LoginService::LoginAction& action) {
  if (action) later(0, [action] { action(false); });
}

// A stored token that the transport cannot send (a damaged preferences file, a line break,
// megabytes) can never be accepted: it is dropped like one the server refused, or the player
// could never log in again.
void DropUnsendableToken() {
  std::string token = LocalData::GetString(PrefKey::UserAuth, "");
  if (token.empty() || eng::isSendableHeader("authorization", token)) return;
  Debuger::LogWarning("LoginService: the stored login token cannot be sent and is dropped");
  LocalData::SetString(PrefKey::UserAuth, "");
}

}  // namespace

int& LoginService::retryTimes() { return state().retryTimes; }

bool LoginService::RejectsToken(int64_t code) {
  return code != 0 && code != API::CodeMaintenance && code != API::CodeNoAnswer;
}

void LoginService::AddLoginParams(APIRequest& request) {
  if (API* api = API::Get()) api->AddLoginParams(request);
}

std::shared_ptr<APIRequest> LoginService::Create(const char* path, bool login) {
  auto request = GameCall::Post(path);
  if (!request) return nullptr;
  // The login calls have retry rules of their own (below, and the login panel's).
  request->SetUnknownResends(0);
  if (std::string_view(path).starts_with("user/")) {
    // A login answer whose records do not read is no login: the token and state are kept.
    request->SetAnswerCheck([](const JsonValue& data) -> eng::Status {
      if (auto read = ReadBean<LoginInfoBean>(data); !read) return read.error();
      return {};
    });
  }
  if (login) AddLoginParams(*request);
  return request;
}

std::shared_ptr<APIRequest> LoginService::WxLogin(const std::string& code, LoginAction action) {
  auto request = Create("user/weixin", false);
  if (!request) {
    failSoon(action);
    return nullptr;
  }
  request->AddParam("code", code);
  AddLoginParams(*request);
  request->SetUseAuth(false);
  request->AddSuccessedHandler([action](const JsonValue& data) {
    LoginSuccess(data);
    if (action) action(true);
  });
  request->AddFailedHandler([action](int64_t, const std::string&) {
    if (action) action(false);
  });
  request->Send(10);
  return request;
}

std::shared_ptr<APIRequest> LoginService::GuestLogin() {
  auto request = Create("user/guest", true);
  if (request) {
    request->SetUseAuth(false);
    request->Send(10);
  }
  return request;
}

std::shared_ptr<APIRequest> LoginService::AutoLogin() {
  DropUnsendableToken();
  auto request = Create("user/auto_login", true);
  if (request) {
    request->SetUseAuth(true);
    request->Send(10);
  }
  return request;
}

void LoginService::NormalLogin(LoginAction action) {
  DropUnsendableToken();
  auto request = Create("user/auto_login", true);
  if (!request) {
    failSoon(action);
    return;
  }
  request->SetUseAuth(true);
  request->AddSuccessedHandler([action](const JsonValue& data) {
    LoginSuccess(data);
    if (action) action(true);
  });
  request->AddFailedHandler([action](int64_t code, const std::string&) {
    // Only a refused token is dropped: a bad network or maintenance must not log anyone out.
    if (RejectsToken(code)) LocalData::SetString(PrefKey::UserAuth, "");
    if (action) action(false);
  });
  request->Send(10);
}

void LoginService::EditorLogin(LoginAction action, bool isFirst) {
  DropUnsendableToken();
  if (isFirst) retryTimes() = 0;
  if (LocalData::GetString(PrefKey::UserAuth, "").empty()) {
    auto request = Create("user/guest", true);
    if (!request) {
      failSoon(action);
      return;
    }
    request->SetUseAuth(false);
    request->AddSuccessedHandler([action](const JsonValue& data) {
      LoginSuccess(data);
      if (action) action(true);
    });
    request->AddFailedHandler([action](int64_t, const std::string&) {
      int tries = ++retryTimes();
      if (tries > 3) {
        if (action) action(false);
        return;
      }
      later(std::ldexp(1.0, tries), [action, tries] {
        Debuger::Log("游客登录失败，开始重置:" + std::to_string(tries));
        EditorLogin(action, false);
      });
    });
    request->Send(10);
    return;
  }
  auto request = Create("user/auto_login", true);
  if (!request) {
    failSoon(action);
    return;
  }
  request->SetUseAuth(true);
  request->AddSuccessedHandler([action](const JsonValue& data) {
    eng::log::info("自动登录成功:");
    LoginSuccess(data);
    if (action) action(true);
  });
  request->AddFailedHandler([action](int64_t code, const std::string&) {
    if (!RejectsToken(code)) {
      // Keep the token and the account it belongs to; the next start tries again.
      if (action) action(false);
      return;
    }
    LocalData::SetString(PrefKey::UserAuth, "");
    EditorLogin(action, true);
  });
  request->Send(10);
}

void LoginService::LoginSuccess(const JsonValue& data) {
  if (Debuger::EnableLog()) Debuger::Log("登录数据:" + MaskedText(data));
  LoginInfoBean info = FromJson<LoginInfoBean>(data);
  // It goes out as a header with every later request: one that would break the header is
  // never stored (the server's next answer then asks for a new login).
  if (!eng::isSendableHeader("authorization", info.authorization)) {
    Debuger::LogError("LoginService: the login answer's token cannot be sent as a header and is not kept");
    info.authorization.clear();
  }
  LocalData::SetString(PrefKey::UserAuth, info.authorization);
  // The token must survive a crash right after the login.
  Context::current().app().prefs().flush();
  Player::OnLoinSuccess(info);
}

std::shared_ptr<APIRequest> LoginService::GetConfig() {
  auto request = Create("configs", false);
  if (request) {
    request->SetUseAuth(true);
    request->Send(10);
  }
  return request;
}

void LoginService::Config(std::function<void()> action) {
  // One chain of attempts at a time: a login retried while the configuration is still being
  // fetched hands its continuation over instead of starting a second chain (each would retry
  // for ever, every 2 s). The continuation of the latest login is the one that runs.
  LoginServiceState& s = state();
  s.configAction = std::move(action);
  if (s.configChain) return;
  s.configChain = true;
  ConfigAttempt();
}

void LoginService::ConfigAttempt() {
  auto request = Create("configs", false);
  if (!request) {
    later(2, [] { ConfigAttempt(); });
    return;
  }
  request->SetUseAuth(true);
  request->AddSuccessedHandler([](const JsonValue& data) {
    if (Debuger::EnableLog()) Debuger::Log("配置拉取成功:" + eng::dumpJson(data));
    LoginServiceState& s = state();
    s.configChain = false;
    auto action = std::move(s.configAction);
    s.configAction = nullptr;
    GConfig::InitConfig(data);
    if (action) action();
  });
  request->AddFailedHandler([](int64_t, const std::string&) { later(2, [] { ConfigAttempt(); }); });
  request->Send(10);
}

}  // namespace farm
