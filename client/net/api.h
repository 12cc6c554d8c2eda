#pragma once
// The game server's entry point: creates every request, unwraps the answer envelope, keeps the
// server clock and the list of requests. It is pure transport: what an answer means to the
// rest of the game (notifications, an expired login) and the device's common parameters reach
// it through the hooks that the launch installs (APIHooks).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/net/api_request.h"
#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"

namespace eng {
class ComponentRegistry;
}

namespace farm {

// The answer envelope as a record.
struct BaseResponse {
  int code = 0;
  int64_t time = 0;
  std::map<std::string, std::string> tag;
  JsonValue data;
};

// What the layers above the transport tell it, one set per Context, installed by the scene's
// controller while it lives (client/app, InstallApiHooks; a test may install its own). With
// none installed, or a hook empty, nothing is added or done.
struct APIHooks {
  // Adds the device's common parameters that lead every request, in wire order ("udid",
  // "bundle_id", "version"); the API adds "timestamp" after them.
  std::function<void(APIRequest& request)> commonParams;
  // Adds the device's locale for the login calls, in wire order ("timezone", "language"); the
  // API adds "device_info" after them.
  std::function<void(APIRequest& request)> loginParams;
  // Each piggy-back notification of an answer (an object with "name" and "value"), in order,
  // before the request's success handlers run.
  std::function<void(const JsonValue& entry)> notification;
  // An expired login (1100), before the request's failure handlers run.
  std::function<void()> loginExpired;
  // The server is under maintenance (1), before the failure handlers run.
  std::function<void()> maintenance;
};

// One request as `dump requests` shows it.
struct RequestRecord {
  std::string path;     // relative to the server's base URL
  std::string method;
  int attempts = 0;
  std::string outcome;  // "in flight", "ok", or "failed <code>"
};

// The process-wide API, a component on the node "GlobalSingleton" that survives scene changes.
class API : public eng::Component {
 public:
  // Failure codes the client itself gives.
  static constexpr int CodeMaintenance = 1;
  static constexpr int CodeLoginExpired = 1100;
  static constexpr int CodeNoAnswer = 1000;
  // Finished requests kept for `dump requests`.
  static constexpr size_t kFinishedKept = 32;
  // Resends of a request whose outcome is unknown (APIRequest::SetUnknownResends), the n-th
  // after n times this many real seconds.
  static constexpr int kMaxUnknownResends = 3;
  static constexpr double kResendDelaySeconds = 0.5;

  // The one API, made on first use on "GlobalSingleton" (found or created and kept across
  // scenes); null once it has been destroyed.
  static API* Get();
  // The hooks of the installed Context.
  static eng::HookSlot<APIHooks>& Hooks();

  // Builds deviceInfo; called once at launch.
  virtual void Setup();

  // A request for `url` (relative to the base URL) and `method` ("post" or "get") with the
  // common parameters and the answer handler installed, listed until its final outcome.
  std::shared_ptr<APIRequest> CreateRequest(const std::string& url, const std::string& method);
  // The login calls' parameters: the locale (hook) and "device_info" as JSON text.
  void AddLoginParams(APIRequest& request);

  // Server time: the device clock plus the offset the answers gave.
  int64_t GetServerTime() const;
  int64_t GetServerTimeMs() const;
  // Applies a server time in seconds; never moves an applied clock backwards. A time that is
  // not positive or past kMaxAnswerSeconds is not applied.
  void SetServerTime(int64_t time);
  void ClearAllRequest();

  // "name" then "os" of the device, as the login calls send it.
  const JsonValue& DeviceInfo() const { return deviceInfo; }
  size_t PendingRequests() const { return listAPIRequest.size(); }
  bool TimeSynced() const { return timeSync; }
  // The requests in flight (oldest first), then the last finished ones (oldest first).
  std::vector<RequestRecord> Requests() const;

  void onCreate() override;
  void onDestroy() override;

 private:
  void OnAnswer(int64_t code, const std::optional<std::string>& text, APIRequest& request);
  void RequestSuccess(APIRequest& request, const JsonValue& envelope);
  void RequestFailure(APIRequest& request, int64_t code, const std::string& text);
  // No answer, no JSON object, or records that do not read: an answer that came is asked for
  // again while the request allows, else (and after the transport's own retries) a failure
  // with CodeNoAnswer.
  void Unknown(APIRequest& request, const std::string& text, const std::string& reason);
  void Fail(APIRequest& request, int64_t code, const std::string& text);
  void Forget(APIRequest& request);
  void Finished(const APIRequest& request, std::string outcome);

  JsonValue deviceInfo = JsonValue::object();
  std::vector<std::shared_ptr<APIRequest>> listAPIRequest;
  std::deque<RequestRecord> finished_;
  int64_t timeDt = 0;
  int64_t timeDtMs = 0;
  bool timeSync = false;
  eng::HookHandle published_;
};

void registerNetComponents(eng::ComponentRegistry& registry);

}  // namespace farm
