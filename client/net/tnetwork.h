#pragma once
// General HTTP transport of the attribution reports: GET with a query, POST with a form,
// headers, a time-out, a retry budget and cancellation by tag.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/hook_slot.h"
#include "engine/http/http_client.h"
#include "engine/scene/component.h"

namespace farm {

class TNetwork;
struct Response;

// Name/value pairs kept in the order they were added.
using TParams = std::vector<std::pair<std::string, std::string>>;
using ResponseHandler = std::function<void(const Response&)>;

// One HTTP exchange to be made.
struct Request : std::enable_shared_from_this<Request> {
  Request(std::string url, std::string method) : Url(std::move(url)), Method(std::move(method)) {}

  std::string Url;     // full URL, query included
  std::string Method;  // "get" or "post"
  TParams Form;        // POST body fields
  TParams Headers;
  int Timeout = 0;  // seconds; at least 8 are used
  int RetryTimes = 0;
  float RetryInterval = 0;  // logged only: retries go out at once
  ResponseHandler Handler;
  const void* Tag = nullptr;  // cancellation key, compared by identity
  bool Canceled = false;      // cancelled or finished

  // Sets the retry budget and runs the request again after `delayed` real seconds.
  void Retry(int retryTimes, float delayed = 0);

 private:
  friend class TNetwork;
  eng::RequestId attempt_ = 0;
};

struct Response {
  Response(bool success, std::optional<std::string> body) : Successful(success), ResponseBody(std::move(body)) {}
  Response(bool success, std::optional<std::string> body, std::shared_ptr<Request> request)
      : Successful(success), ResponseBody(std::move(body)), Request(std::move(request)) {}
  bool Successful;
  std::optional<std::string> ResponseBody;  // none after a network or HTTP error
  std::shared_ptr<farm::Request> Request;
};

// The process-wide transport, on a node "TNetwork" that survives scene changes.
class TNetwork : public eng::Component {
 public:
  // Made on first use; null once the transport has been destroyed (shutdown).
  static TNetwork* Instance();

  using ProxyCall = std::function<void(const TParams& param, const TParams& headers, ResponseHandler handler,
                                       const void* tag)>;

  static void Get(const std::string& url, const TParams& queryParams, const TParams& headers,
                  ResponseHandler handler, const void* tag, int retryTimes, float retryInterval, int timeout);
  static void Post(const std::string& url, const TParams& formParams, const TParams& headers,
                   ResponseHandler handler, const void* tag, int retryTimes, float retryInterval, int timeout);
  static void Request(const std::string& baseUrl, const std::string& path, const std::string& method,
                      const TParams& param, const TParams& headers, ResponseHandler handler, const void* tag,
                      int retryTimes, float retryInterval, int timeout);
  static ProxyCall Proxy(std::string baseUrl, std::string path, std::string method, int retryTimes,
                         float retryInterval, int timeout);
  // Runs `async` on a worker thread, then `completed` on the main thread.
  static void RunAsync(std::function<void()> async, std::function<void()> completed);

  void CancelRequest(const void* tag);
  void CancelAllRequest();

  // Percent-encoding of the UTF-8 text; a space is sent as "%20", a "+" escaped.
  static std::string UrlEncode(std::string_view text);
  static std::string UrlDecode(std::string_view text);

  // The check an answer must pass: a body that looks like a JSON object or array once
  // surrounding white space is ignored.
  static bool LooksLikeJson(std::string_view body);

  size_t InFlight() const { return mRequests.size(); }

  void onCreate() override;
  void onDestroy() override;

 private:
  friend struct farm::Request;
  void StartRequest(const std::shared_ptr<farm::Request>& request);
  void Attempt(const std::shared_ptr<farm::Request>& request);
  void Finished(const std::shared_ptr<farm::Request>& request, eng::HttpResponse response);
  void Remove(const std::shared_ptr<farm::Request>& request);

  std::vector<std::shared_ptr<farm::Request>> mRequests;
  eng::HookHandle published_;
};

}  // namespace farm
