#include "client/net/api.h"

#include <algorithm>

#include "client/account/beans.h"
#include "client/account/game_const.h"
#include "client/account/login_panel.h"
#include "client/account/player.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/json_tool.h"
#include "client/core/utils.h"
#include "client/net/log_mask.h"
#include "client/net/update_panel.h"
#include "client/ui/ui_center.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace farm {

namespace {

// What BaseSingleton keeps per type besides the instance itself.
struct APISingletonState {
  bool isQuit = false;
  eng::Node* go = nullptr;
  eng::LifeWatch goWatch;
};

std::string relativePath(const std::string& url) {
  const std::string base = APIRequest::ServerUrl();
  return url.starts_with(base) ? url.substr(base.size()) : url;
}

}  // namespace

API* API::Get() {
  Context& ctx = Context::current();
  auto& state = ctx.singleton<APISingletonState>();
  auto& slot = ctx.singleton<InstanceSlot<API>>();
  if (state.isQuit) return nullptr;
  eng::World& world = ctx.app().world();
  if (!state.go || !state.goWatch.alive()) {
    state.go = world.findByName("GlobalSingleton");
    if (!state.go) {
      state.go = world.createRoot("GlobalSingleton");
      world.keepAcrossScenes(state.go);
    }
    state.goWatch = state.go->watch();
  }
  if (!slot.ptr) {
    if (API* found = world.findFirst<API>())
      slot.ptr = found;
    else
      state.go->addComponent<API>();  // publishes itself in onCreate
  }
  return slot.ptr;
}

void API::onCreate() {
  auto& slot = Context::current().singleton<InstanceSlot<API>>();
  if (!slot.ptr) slot.ptr = this;
}

void API::onDestroy() {
  Context& ctx = Context::current();
  auto& slot = ctx.singleton<InstanceSlot<API>>();
  if (slot.ptr != this) return;
  ClearAllRequest();
  slot.ptr = nullptr;
  ctx.singleton<APISingletonState>().isQuit = true;
}

void API::Setup() {
  // The same device facts as the attribution report, as "name" then "os".
  auto facts = eng::parseJson(Utils::GetDeviceInfo(), "device info");
  const JsonValue none = JsonValue::object();
  const JsonValue& f = facts && facts->is_object() ? *facts : none;
  deviceInfo = JsonValue::object();
  deviceInfo["name"] = JsonTool::GetString(f, "name", "");
  deviceInfo["os"] = JsonTool::GetString(f, "os", "");
}

std::shared_ptr<APIRequest> API::CreateRequest(const std::string& url, const std::string& method) {
  auto request = std::make_shared<APIRequest>(
      url, method,
      [this, watch = this->watch()](int64_t code, const std::optional<std::string>& text, APIRequest& r) {
        if (watch.alive()) OnAnswer(code, text, r);
      },
      Context::current().settings().sign_key);
  request->AddParam("udid", Platform::UDID());
  request->AddParam("bundle_id", Platform::BoundleID());
  request->AddParam("version", GameConst::serverVersion);
  request->AddParam("timestamp", std::to_string(Utils::GetTimeStamp(true)));
  listAPIRequest.push_back(request);
  return request;
}

void API::AddLoginParams(APIRequest& request) {
  request.AddParam("timezone", ZBUtils::GetTimeZone());
  request.AddParam("language", ZBUtils::GetLanguage());
  request.AddParam("device_info", eng::dumpJson(deviceInfo));
}

int64_t API::GetServerTime() const { return Utils::GetTimeStamp(true) + timeDt; }
int64_t API::GetServerTimeMs() const { return Utils::GetTimeStamp(false) + timeDtMs; }

void API::SetServerTime(int64_t time) {
  // An answer without a usable time says nothing about the clock.
  if (time <= 0) return;
  if (timeSync && time < GetServerTime()) return;
  timeSync = true;
  timeDt = time - Utils::GetTimeStamp(true);
  timeDtMs = time * 1000 - Utils::GetTimeStamp(false);
}

void API::ClearAllRequest() {
  auto requests = std::move(listAPIRequest);
  listAPIRequest.clear();
  for (auto& r : requests) r->Clear();
}

void API::Forget(APIRequest& request) {
  std::erase_if(listAPIRequest, [&](const std::shared_ptr<APIRequest>& r) { return r.get() == &request; });
}

void API::OnAnswer(int64_t code, const std::optional<std::string>& text, APIRequest& request) {
  // Keeps the request alive while its handlers run, whatever they do to the list.
  auto keep = request.shared_from_this();
  Forget(request);
  if (!text) {
    request.ExecFailedHandler(CodeNoAnswer, "");
    return;
  }
  if (!Utils::IsJson(*text)) {
    request.ExecFailedHandler(CodeNoAnswer, *text);
    return;
  }
  if (code != 200) {
    // JSON under another status means the login is no longer accepted; the handlers hear it once.
    RequestFailure(request, CodeLoginExpired, *text);
    return;
  }
  Debuger::Log(relativePath(request.url));
  Debuger::Log(MaskCredentialsText(*text));
  auto parsed = eng::parseJson(*text, request.url);
  if (!parsed || !parsed->is_object()) {
    request.ExecFailedHandler(CodeNoAnswer, *text);
    return;
  }
  const JsonValue& envelope = *parsed;
  int envelopeCode = JsonTool::GetInt(envelope, "code", CodeNoAnswer);
  if (!envelope.contains("data") || envelopeCode != 0) {
    RequestFailure(request, envelopeCode, *text);
    return;
  }
  RequestSuccess(request, envelope);
}

void API::RequestSuccess(APIRequest& request, const JsonValue& envelope) {
  if (JsonTool::ContainsKey(envelope, "time")) SetServerTime(JsonTool::GetLong(envelope, "time", 0));
  auto it = envelope.find("notification");
  if (it != envelope.end() && it->is_array())
    for (const auto& entry : *it) HandleNotification(entry);
  request.ExecSuccessHandler(envelope.at("data"));
}

void API::HandleNotification(const JsonValue& entry) {
  if (!entry.is_object()) return;
  const std::string name = JsonTool::GetString(entry, "name", "");
  auto value = entry.find("value");
  if (value == entry.end()) return;
  if (name == "daily_ad_count") {
    Player::Get().SetDailyAdCount(JsonTool::GetInt(entry, "value", 0));
  } else if (name == "chips_box") {
    if (value->is_object()) Player::Get().SetPiggy(FromJson<PigNotiBean>(*value));
  }
}

void API::RequestFailure(APIRequest& request, int64_t code, const std::string& text) {
  if (code == CodeMaintenance) {
    Debuger::Log(">>>>>服务器返回在维护中，提示用户重登");
  } else if (code == CodeLoginExpired) {
    Debuger::Log(">>>>>登录失效，提示用户重登");
    UICenter::Show<LoginExpirePanel>();
  }
  request.ExecFailedHandler(code, text);
}

void registerNetComponents(eng::ComponentRegistry& registry) {
  registry.add<API>("API");
  registry.add<UpdatePanel>("UpdatePanel");
}

}  // namespace farm
