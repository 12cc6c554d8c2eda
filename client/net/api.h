#pragma once
// The game server's entry point: creates every request with the common parameters, unwraps
// the answer envelope, keeps the server clock and routes maintenance and expired logins.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/net/api_request.h"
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

// The process-wide API, a component on the node "GlobalSingleton" that survives scene changes.
class API : public eng::Component {
 public:
  // Failure codes the client itself gives.
  static constexpr int CodeMaintenance = 1;
  static constexpr int CodeLoginExpired = 1100;
  static constexpr int CodeNoAnswer = 1000;

  // The one API, made on first use on "GlobalSingleton" (found or created and kept across
  // scenes); null once it has been destroyed.
  static API* Get();

  // Builds deviceInfo; called once at launch.
  virtual void Setup();

  // A request for `url` (relative to the base URL) and `method` ("post" or "get") with the
  // common parameters and the answer handler installed, listed until its final outcome.
  std::shared_ptr<APIRequest> CreateRequest(const std::string& url, const std::string& method);
  void AddLoginParams(APIRequest& request);

  // Server time: the device clock plus the offset the answers gave.
  int64_t GetServerTime() const;
  int64_t GetServerTimeMs() const;
  // Applies a server time in seconds; never moves an applied clock backwards.
  void SetServerTime(int64_t time);
  void ClearAllRequest();

  const JsonValue& DeviceInfo() const { return deviceInfo; }
  size_t PendingRequests() const { return listAPIRequest.size(); }
  bool TimeSynced() const { return timeSync; }

  void onCreate() override;
  void onDestroy() override;

 private:
  void OnAnswer(int64_t code, const std::optional<std::string>& text, APIRequest& request);
  void RequestSuccess(APIRequest& request, const JsonValue& envelope);
  void RequestFailure(APIRequest& request, int64_t code, const std::string& text);
  void HandleNotification(const JsonValue& entry);
  void Forget(APIRequest& request);

  JsonValue deviceInfo = JsonValue::object();
  std::vector<std::shared_ptr<APIRequest>> listAPIRequest;
  int64_t timeDt = 0;
  int64_t timeDtMs = 0;
  bool timeSync = false;
};

void registerNetComponents(eng::ComponentRegistry& registry);

}  // namespace farm
