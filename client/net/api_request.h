#pragma once
// One signed call to the game server: parameters, optional login token, SHA-1 signature,
// up to three immediate retries, and the success and failure handlers of its callers.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/lifetime.h"
#include "engine/base/result.h"
#include "engine/http/http_client.h"
#include "engine/json/json.h"

namespace farm {

using JsonValue = eng::Json;
class API;

class APIRequest : public std::enable_shared_from_this<APIRequest> {
 public:
  // The answer handler: HTTP code and body (or the transport's error text after the last
  // failed attempt; none when there is no text at all).
  using Handler = std::function<void(int64_t code, const std::optional<std::string>& content, APIRequest& request)>;
  using SuccessedHandler = std::function<void(const JsonValue& data)>;
  using SuccessedHandlerObject = std::function<void(const std::any& obj)>;
  // `content` is the answer text, empty when there was none.
  using FailedHandler = std::function<void(int64_t code, const std::string& content)>;
  // Reads what the success handlers will apply; an error makes the answer a malformed one.
  using AnswerCheck = std::function<eng::Status(const JsonValue& data)>;

  // A `url` that does not start with "http" is taken relative to the game server's base URL.
  // `api` is the API that made the request: the request is sent only while it lives, and its
  // answer is dropped once it has gone. A request without one is built but never sent (tests).
  APIRequest(std::string url, std::string method, Handler handler, std::string authKey, API* api = nullptr);

  APIRequest& AddParam(const std::string& name, const std::string& value);
  APIRequest& AddParam(const std::string& name, const char* value);
  APIRequest& AddParam(const std::string& name, int value);
  APIRequest& SetHeader(const std::string& name, const std::string& value);
  APIRequest& SetUseAuth(bool use);
  APIRequest& SetRetryTime(int retry);
  APIRequest& AddSuccessedHandler(SuccessedHandler handler);
  APIRequest& AddSuccessedHandlerObject(SuccessedHandlerObject handler);
  APIRequest& AddFailedHandler(FailedHandler handler);
  // Runs on a successful envelope before its time, notifications and success handlers are
  // taken: an answer whose records do not read is handled like an answer that is no JSON.
  APIRequest& SetAnswerCheck(AnswerCheck check);
  // How often the API sends this very request again (same parameters, same signature) when an
  // answer came but does not read (no JSON, records that do not read); no answer at all is
  // left to the transport's retries, which send the same request too. The server answers such a repeat with its first answer, so a claim is paid once.
  APIRequest& SetUnknownResends(int resends);
  int UnknownResends() const { return unknownResends_; }
  // Whether the last attempt ended without an answer (a network error, a time-out, an HTTP
  // error status): the transport retries have then already sent it again.
  bool TransportFailed() const { return transportFailed_; }
  const AnswerCheck& Check() const { return check_; }

  void ExecSuccessHandler(const JsonValue& data);
  void ExecSuccessHandlerObject(const std::any& obj);
  void ExecFailedHandler(int64_t code, const std::string& content);

  // Starts an attempt with a time-out of `timeout` real seconds. The request keeps itself
  // alive until its answer handler has run.
  void Send(int timeout);
  // The same request again, as the first Send sent it (same parameters and signature), with a
  // fresh budget of transport retries; one unknown-outcome resend is counted.
  void Resend();
  // Stops the attempt in flight and drops the answer handler: nothing more is processed.
  void Clear();
  // Takes a finished attempt as the engine's client hands it over (retries included); what
  // Send's completion calls, public for benchmarks that feed answers without a socket.
  void Receive(eng::HttpResponse response) { Finished(std::move(response)); }

  // The engine request of one attempt: headers, signature, URL and body. The login token
  // is read from the preferences (PrefKey::UserAuth) each time.
  eng::HttpRequest BuildRequest(int timeout);
  // The sorted "name=value" pairs (no escaping) and the text they are signed as.
  static std::string ParamString(const JsonValue& forms);
  static std::string Sha1Signature(std::string_view text);

  // Whether a finished attempt failed at the transport: a network error or an HTTP error
  // status, or no body, or an empty one.
  static bool IsFailured(const eng::HttpResponse& response);

  // The game server's base URL, ending in "/api/".
  static std::string ServerUrl();

  std::string url;
  std::string method;
  JsonValue forms = JsonValue::object();    // name -> text value, in insertion order
  JsonValue headers = JsonValue::object();  // name -> text value
  int retryRemain = 3;
  bool useAuth = true;

  // Attempts started so far (1 after the first Send).
  int Attempts() const { return attempts_; }
  bool InFlight() const { return requestRoutine_ != 0; }

 private:
  void Finished(eng::HttpResponse response);

  Handler handler;
  std::vector<SuccessedHandler> successedHandler;
  std::vector<FailedHandler> failedHandler;
  std::vector<SuccessedHandlerObject> successedHandlerObject;
  std::string authKey;  // never logged: the signed text contains it
  API* api_ = nullptr;
  eng::LifeWatch apiWatch_;
  eng::RequestId requestRoutine_ = 0;
  int attempts_ = 0;
  int retriesGiven_ = 3;  // the transport retries of the first Send, given again to a resend
  int timeout_ = 10;
  int unknownResends_ = 0;
  bool transportFailed_ = false;
  AnswerCheck check_;
};

}  // namespace farm
