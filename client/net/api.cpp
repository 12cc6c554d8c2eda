#include "client/net/api.h"

#include <algorithm>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/records/json_tool.h"
#include "client/core/utils/utils.h"
#include "client/net/answer.h"
#include "client/net/log_mask.h"
#include "client/net/update_panel.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "engine/time/scheduler.h"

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

// The answer as the one JSON object every use below reads: the envelope, the log line, the
// handlers. Text that is not an object is no answer.
eng::Result<JsonValue> readAnswer(const std::string& text, const std::string& url) {
  // Only the first character is looked at, so an object with a space in front is refused too.
  if (text.empty() || text.front() != '{') return eng::Error{url + ": not a JSON object"};
  auto parsed = ParseAnswer(text, url);
  if (!parsed) Debuger::LogWarning(parsed.error().message);
  return parsed;
}

// An envelope "time": whole seconds of a date (0 says nothing and is allowed).
bool isAnswerTime(const JsonValue& time) {
  if (!time.is_number_integer()) return false;
  if (time.is_number_unsigned()) return time.get<uint64_t>() <= uint64_t(kMaxAnswerSeconds);
  return IsAnswerSeconds(time.get<int64_t>());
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
  if (!slot.get()) {
    if (API* found = world.findFirst<API>())
      found->published_ = slot.publish(found, found->watch());
    else
      state.go->addComponent<API>();  // publishes itself in onCreate
  }
  return slot.get();
}

eng::HookSlot<APIHooks>& API::Hooks() { return Context::current().hooks<APIHooks>(); }

void API::onCreate() {
  auto& slot = Context::current().singleton<InstanceSlot<API>>();
  if (!slot.get()) published_ = slot.publish(this, watch());
}

void API::onDestroy() {
  if (!published_.active()) return;
  ClearAllRequest();
  Context::current().singleton<APISingletonState>().isQuit = true;
}

void API::Setup() {
  // The same device facts as the attribution report, as "name" then "os".
  auto facts = eng::parseJson(Utils::GetDeviceInfo(), "device info");
  const JsonValue none = JsonValue::object();
  // Facts that fail to parse or are not an object fall back to the empty one, so name and os
  // become empty text.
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
      Context::current().settings().sign_key, this);
  Hooks().call(&APIHooks::commonParams, *request);
  request->AddParam("timestamp", std::to_string(Utils::GetTimeStamp(true)));
  listAPIRequest.push_back(request);
  return request;
}

void API::AddLoginParams(APIRequest& request) {
  Hooks().call(&APIHooks::loginParams, request);
  request.AddParam("device_info", eng::dumpJson(deviceInfo));
}

int64_t API::GetServerTime() const { return Utils::GetTimeStamp(true) + timeDt; }
int64_t API::GetServerTimeMs() const { return Utils::GetTimeStamp(false) + timeDtMs; }

void API::SetServerTime(int64_t time) {
  // An answer without a usable time says nothing about the clock; one past any date would
  // overflow in milliseconds.
  if (time <= 0 || !IsAnswerSeconds(time)) return;
  if (timeSync && time < GetServerTime()) return;
  timeSync = true;
  timeDt = time - Utils::GetTimeStamp(true);
  timeDtMs = time * 1000 - Utils::GetTimeStamp(false);
}

void API::ClearAllRequest() {
  // The member is emptied before any Clear runs, so a call back into Forget or CreateRequest
  // cannot disturb the loop.
  auto requests = std::move(listAPIRequest);
  listAPIRequest.clear();
  for (auto& r : requests) r->Clear();
}

std::vector<RequestRecord> API::Requests() const {
  std::vector<RequestRecord> out;
  out.reserve(listAPIRequest.size() + finished_.size());
  for (const auto& r : listAPIRequest) out.push_back({relativePath(r->url), r->method, r->Attempts(), "in flight"});
  out.insert(out.end(), finished_.begin(), finished_.end());
  return out;
}

void API::Forget(APIRequest& request) {
  std::erase_if(listAPIRequest, [&](const std::shared_ptr<APIRequest>& r) { return r.get() == &request; });
}

void API::Finished(const APIRequest& request, std::string outcome) {
  finished_.push_back({relativePath(request.url), request.method, request.Attempts(), std::move(outcome)});
  while (finished_.size() > kFinishedKept) finished_.pop_front();
}

void API::OnAnswer(int64_t code, const std::optional<std::string>& text, APIRequest& request) {
  // Keeps the request alive while its handlers run, whatever they do to the list.
  auto keep = request.shared_from_this();
  Forget(request);
  if (!text) {
    Unknown(request, "", "no answer");
    return;
  }
  auto parsed = readAnswer(*text, request.url);
  if (!parsed || !parsed->is_object()) {
    Unknown(request, *text, parsed ? "not a JSON object" : parsed.error().message);
    return;
  }
  if (code != 200) {
    // JSON under another status means the login is no longer accepted; the handlers hear it once.
    RequestFailure(request, CodeLoginExpired, *text);
    return;
  }
  if (Debuger::EnableLog()) {
    Debuger::Log(relativePath(request.url));
    Debuger::Log(MaskedText(*parsed));
  }
  const JsonValue& envelope = *parsed;
  int envelopeCode = JsonTool::GetInt(envelope, "code", CodeNoAnswer);
  if (!envelope.contains("data") || envelopeCode != 0) {
    RequestFailure(request, envelopeCode, *text);
    return;
  }
  // A time that is no date, or records that do not read, make the answer as good as none: the
  // old state is kept and the outcome is unknown.
  if (const JsonValue* time = JsonTool::Member(envelope, "time"); time && !isAnswerTime(*time)) {
    Unknown(request, *text, "\"time\" out of range");
    return;
  }
  if (const auto& check = request.Check()) {
    if (auto status = check(envelope.at("data")); !status) {
      Unknown(request, *text, status.error().message);
      return;
    }
  }
  RequestSuccess(request, envelope);
}

void API::Unknown(APIRequest& request, const std::string& text, const std::string& reason) {
  Debuger::LogWarning(relativePath(request.url) + ": malformed or no answer: " + reason);
  // Without any answer the transport has already sent the same request again, as often as it
  // may; an answer that came but does not read is asked for again here.
  if (request.UnknownResends() <= 0 || request.TransportFailed()) {
    Fail(request, CodeNoAnswer, text);
    return;
  }
  // The same request again, listed again while it waits; a little later each time, so that a
  // server that is down is not hammered.
  auto again = request.shared_from_this();
  listAPIRequest.push_back(again);
  const double delay = kResendDelaySeconds * double(kMaxUnknownResends + 1 - request.UnknownResends());
  Context::current().app().scheduler().after(
      eng::realSeconds(delay), [again] { again->Resend(); }, this);
}

void API::RequestSuccess(APIRequest& request, const JsonValue& envelope) {
  if (JsonTool::ContainsKey(envelope, "time")) SetServerTime(JsonTool::GetLong(envelope, "time", 0));
  auto it = envelope.find("notification");
  if (it != envelope.end() && it->is_array()) {
    // Held: a notification may replace the hooks.
    if (auto hooks = Hooks().get(); hooks && hooks->notification)
      for (const auto& entry : *it)
        if (entry.is_object()) hooks->notification(entry);
  }
  Finished(request, "ok");
  request.ExecSuccessHandler(envelope.at("data"));
}

void API::RequestFailure(APIRequest& request, int64_t code, const std::string& text) {
  if (code == CodeMaintenance) {
    Debuger::Log(">>>>>服务器返回在维护中，提示用户重登");
    Hooks().call(&APIHooks::maintenance);
  } else if (code == CodeLoginExpired) {
    Debuger::Log(">>>>>登录失效，提示用户重登");
    Hooks().call(&APIHooks::loginExpired);
  }
  Fail(request, code, text);
}

void API::Fail(APIRequest& request, int64_t code, const std::string& text) {
  // Recorded before the handler runs, so a handler that calls Requests already finds this outcome.
  Finished(request, "failed " + std::to_string(code));
  request.ExecFailedHandler(code, text);
}

void registerNetComponents(eng::ComponentRegistry& registry) {
  registry.add<API>("API");
  registry.add<UpdatePanel>("UpdatePanel");
}

}  // namespace farm
