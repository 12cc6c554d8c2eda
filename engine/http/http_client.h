#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/lifetime.h"

namespace eng {

enum class HttpMethod { Get, Post };

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  HttpFields headers;
  std::string body;         // sent with POST only
  std::string contentType;  // sent as "Content-Type" when not empty
  // Whole seconds on the machine's real clock, measured by the transfer itself; 0 = none.
  int timeoutSeconds = 0;
  // The most body bytes the answer may carry. A longer one (announced or as it arrives) ends
  // the transfer as a network error and is never buffered past the cap.
  size_t maxBodyBytes = kMaxAnswerBytes;

  // The game's answers, even a long ranking page, are a few kilobytes.
  static constexpr size_t kMaxAnswerBytes = size_t(4) << 20;

  void setJsonBody(std::string json);
  void setFormBody(const HttpFields& fields);
};

// Whether a header can go out as it is: a name of token characters, and a value of at most
// kMaxHeaderValue bytes without line breaks or other control characters, which would end the
// header and start one the sender never meant. The client refuses to send any other.
constexpr size_t kMaxHeaderValue = 8192;
bool isSendableHeader(std::string_view name, std::string_view value);

// "a=1&b=x%20y": names and values percent-encoded, in the given order.
std::string formEncode(const HttpFields& fields);

struct HttpResponse {
  bool networkError = false;  // no complete response: refused, time-out, TLS, bad URL...
  bool httpError = false;     // a response with status >= 400
  int64_t status = 0;         // 0 when no response arrived
  bool hasBody = false;       // a complete response arrived; its body may still be empty
  std::string body;           // raw bytes; empty on a network error
  std::string error;          // empty on success
};

using RequestId = uint64_t;  // 0 is never a valid id

// Transfers run on one worker thread; completions wait there until the main thread calls
// poll(), which runs their callbacks in the order the answers arrived. Redirects are not
// followed and nothing is retried. HTTPS verifies the peer and the host name.
class HttpClient {
 public:
  using Callback = std::function<void(HttpResponse)>;

  HttpClient();
  ~HttpClient();  // cancels everything; no callback runs
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The callback never runs inside send(), only in a later poll(), and is dropped if `owner`
  // has died by then.
  RequestId send(HttpRequest request, Callback callback, LifeWatch owner = {});
  void cancel(RequestId id);  // its callback never runs; unknown or finished ids are ignored
  void cancelAll();

  // Main thread, once per frame. Callbacks may send and cancel; a request cancelled by an
  // earlier callback of the same poll is skipped.
  void poll();

  // Requests sent whose callback has neither run, been dropped, nor been cancelled.
  size_t inFlight() const { return waiting_.size(); }

  // Runs each time answers become ready for poll(), on the thread they arrive on: how a host
  // that sleeps between frames wakes for them. Empty = none.
  void setArrivalSignal(std::function<void()> signal);
  // Answers are ready for poll().
  bool answersWaiting() const;

  // Sees every request as send() takes it, before it goes out: how a test run keeps a log of
  // what the client sent. Runs inside send(), on the main thread; empty = none.
  using SendObserver = std::function<void(const HttpRequest&)>;
  void setSendObserver(SendObserver observer) { observer_ = std::move(observer); }

 private:
  struct Waiting {
    Callback callback;
    LifeWatch owner;
  };
  struct Worker;

  std::unique_ptr<Worker> worker_;
  std::unordered_map<RequestId, Waiting> waiting_;
  RequestId nextId_ = 1;
  SendObserver observer_;
};

}  // namespace eng
