/*
 * Builds, signs, sends and repeats one call to the game server. Send turns the parameters into an
 * engine request through BuildRequest and hands it to the HTTP client, whose completion ends in
 * Finished. There a failed attempt is sent again while the retry budget lasts; otherwise the
 * outcome goes to the answer handler. Resend starts a new round with the budget restored, and
 * Clear removes the handler so that nothing later is reported. Parameters must be in place before
 * Send, because each attempt signs what it finds.
 */
#include "client/net/api_request.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/net/api.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto.h"

namespace farm {

namespace {

constexpr const char* kSignature = "signature";

// Strings go out without JSON quotes and null as empty text; other values as their JSON text, so
// the number 5 gives "5".
std::string textOf(const JsonValue& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return eng::dumpJson(v);
}

bool isGet(const std::string& method) {
  return method.size() == 3 && std::tolower(static_cast<unsigned char>(method[0])) == 'g' &&
         std::tolower(static_cast<unsigned char>(method[1])) == 'e' &&
         std::tolower(static_cast<unsigned char>(method[2])) == 't';
}

}  // namespace

std::string APIRequest::ServerUrl() {
  Context& ctx = Context::current();
  return ctx.serverUrl.empty() ? ctx.settings().serverUrl() : ctx.serverUrl;
}

APIRequest::APIRequest(std::string url_, std::string method_, Handler handler_, std::string authKey_, API* api)
    : url(std::move(url_)),
      method(std::move(method_)),
      handler(std::move(handler_)),
      authKey(std::move(authKey_)),
      api_(api),
      apiWatch_(api ? api->watch() : eng::LifeWatch()) {
  // The base URL is resolved here, once: a relative path needs an installed Context, and a later
  // change of server does not reach this request.
  if (!url.starts_with("http")) url = ServerUrl() + url;
}

APIRequest& APIRequest::AddParam(const std::string& name, const std::string& value) {
  forms[name] = value;
  return *this;
}
// The explicit std::string picks the string overload (this one would call itself for ever), and
// null becomes empty text.
APIRequest& APIRequest::AddParam(const std::string& name, const char* value) {
  return AddParam(name, std::string(value ? value : ""));
}
APIRequest& APIRequest::AddParam(const std::string& name, int value) { return AddParam(name, std::to_string(value)); }

APIRequest& APIRequest::SetHeader(const std::string& name, const std::string& value) {
  headers[name] = value;
  return *this;
}
APIRequest& APIRequest::SetUseAuth(bool use) {
  useAuth = use;
  return *this;
}
// Finished uses up retryRemain, while retriesGiven_ keeps the figure Resend restores.
APIRequest& APIRequest::SetRetryTime(int retry) {
  retryRemain = retry;
  retriesGiven_ = retry;
  return *this;
}
APIRequest& APIRequest::SetAnswerCheck(AnswerCheck check) {
  check_ = std::move(check);
  return *this;
}
APIRequest& APIRequest::SetUnknownResends(int resends) {
  unknownResends_ = std::max(0, resends);
  return *this;
}
APIRequest& APIRequest::AddSuccessedHandler(SuccessedHandler h) {
  successedHandler.push_back(std::move(h));
  return *this;
}
APIRequest& APIRequest::AddSuccessedHandlerObject(SuccessedHandlerObject h) {
  successedHandlerObject.push_back(std::move(h));
  return *this;
}
APIRequest& APIRequest::AddFailedHandler(FailedHandler h) {
  failedHandler.push_back(std::move(h));
  return *this;
}

void APIRequest::ExecSuccessHandler(const JsonValue& data) {
  auto handlers = successedHandler;  // a handler may add to the list
  for (auto& h : handlers)
    if (h) h(data);
}
void APIRequest::ExecSuccessHandlerObject(const std::any& obj) {
  auto handlers = successedHandlerObject;
  for (auto& h : handlers)
    if (h) h(obj);
}
void APIRequest::ExecFailedHandler(int64_t code, const std::string& content) {
  auto handlers = failedHandler;
  for (auto& h : handlers)
    if (h) h(code, content);
}

// Sorting makes the signed text independent of insertion order: b=2 added before a=1 still gives
// "a=1&b=2". The signature is left out because BuildRequest stores it in the same forms, and a
// repeated attempt would otherwise sign the previous one.
std::string APIRequest::ParamString(const JsonValue& forms) {
  std::vector<std::pair<const std::string*, std::string>> pairs;
  pairs.reserve(forms.size());
  for (auto it = forms.begin(); it != forms.end(); ++it)
    if (it.key() != kSignature) pairs.emplace_back(&it.key(), textOf(it.value()));
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += '&';
    out += *pairs[i].first;
    out += '=';
    out += pairs[i].second;
  }
  return out;
}

std::string APIRequest::Sha1Signature(std::string_view text) { return eng::crypto::sha1Hex(text); }

eng::HttpRequest APIRequest::BuildRequest(int timeout) {
  eng::HttpRequest request;
  for (auto it = headers.begin(); it != headers.end(); ++it) request.headers.emplace_back(it.key(), textOf(it.value()));

  std::string params = ParamString(forms);
  std::string token;
  // Read for each attempt, so a retry after a token change is signed with the new token. An empty
  // token adds nothing to the signed text.
  if (useAuth) token = LocalData::GetString(PrefKey::UserAuth);
  std::string signature = Sha1Signature(token + params + authKey);
  forms[kSignature] = signature;
  // With no stored token no "authorization" header goes out at all.
  if (useAuth && !token.empty()) request.headers.emplace_back("authorization", token);

  const bool get = isGet(method);
  if (get) {
    // The query repeats the parameters in their signed order; the POST body instead carries forms
    // in insertion order, signature included.
    request.method = eng::HttpMethod::Get;
    request.url = url + "?" + params + (params.empty() ? "" : "&") + kSignature + "=" + signature;
  } else {
    request.method = eng::HttpMethod::Post;
    request.url = url;
    request.setJsonBody(eng::dumpJson(forms));
  }
  request.timeoutSeconds = timeout;
  return request;
}

bool APIRequest::IsFailured(const eng::HttpResponse& response) {
  return response.networkError || response.httpError || !response.hasBody || response.body.empty();
}

void APIRequest::Send(int timeout) {
  if (!api_ || !apiWatch_.alive() || api_->destroyed()) {
    eng::log::error("API is gone, request dropped: " + url);
    return;
  }
  eng::HttpRequest request = BuildRequest(timeout);
  // Only the first attempt's time-out is remembered for Resend; the retries in Finished pass their
  // own 10 seconds.
  if (attempts_ == 0) timeout_ = timeout;
  ++attempts_;
  Debuger::Log(">>>>>开始发出请求" + url);
  // Each attempt owns its engine request; the completion keeps this request alive.
  requestRoutine_ = Context::current().app().http().send(
      std::move(request), [self = shared_from_this()](eng::HttpResponse r) { self->Finished(std::move(r)); },
      apiWatch_);
}

void APIRequest::Finished(eng::HttpResponse response) {
  // Zeroed before anything else, so that a Clear from a handler has no finished attempt to cancel
  // and a retry can store its own id.
  requestRoutine_ = 0;
  transportFailed_ = IsFailured(response);
  if (transportFailed_) {
    // With a budget of 3, the first attempt and three retries make four before the failure is
    // reported.
    if (retryRemain >= 1) {
      Debuger::Log(">>>>>开始重试请求: " + url);
      --retryRemain;
      Send(10);  // this attempt is over; the new one runs on its own
      return;
    }
    std::optional<std::string> error;
    if (!response.error.empty()) error = std::move(response.error);
    // Called through a copy, since the handler may lead to Clear, which empties the member while
    // it runs.
    if (auto h = handler) h(response.status, error, *this);
    return;
  }
  if (auto h = handler) h(response.status, response.body, *this);
}

void APIRequest::Resend() {
  if (!handler) return;  // cleared while it waited
  // API::Unknown derives its delay from this count: 3, 2 and 1 left wait 0.5, 1.0 and 1.5 seconds,
  // and at 0 the request fails.
  if (unknownResends_ > 0) --unknownResends_;
  retryRemain = retriesGiven_;
  Send(timeout_);
}

void APIRequest::Clear() {
  if (requestRoutine_ != 0 && Context::installed()) Context::current().app().http().cancel(requestRoutine_);
  requestRoutine_ = 0;
  handler = nullptr;
}

}  // namespace farm
