/*
 * Sends GET and form POST requests and repeats failed ones. Get and Post build a Request and pass
 * it to StartRequest; Attempt sends it, and Finished delivers a body that looks like JSON, spends
 * a retry or reports the failure. mRequests owns the requests under way, as the HTTP callback
 * holds only a weak pointer. Canceled is set on cancelled requests and on finished ones.
 */
#include "client/net/tnetwork.h"

#include <algorithm>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/net/log_mask.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace farm {

namespace {

// Whether the transport has been destroyed: it is not made again after shutdown.
struct TNetworkGone {
  bool gone = false;
};

// A name that occurs twice keeps its last value here; this form is for the log only, and the
// request sends the original list.
eng::Json asJson(const TParams& params) {
  eng::Json j = eng::Json::object();
  for (const auto& [name, value] : params) j[name] = value;
  return j;
}

// Headers and form fields as they may be logged: credentials masked.
std::string loggable(const TParams& params) { return eng::dumpJson(MaskCredentials(asJson(params))); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Null also while a destroyed transport is still published. Callers then drop their work without
// calling the handler.
TNetwork* liveTransport() {
  TNetwork* net = TNetwork::Instance();
  return net && !net->destroyed() ? net : nullptr;
}

}  // namespace

TNetwork* TNetwork::Instance() {
  Context& ctx = Context::current();
  auto& slot = ctx.singleton<InstanceSlot<TNetwork>>();
  if (TNetwork* published = slot.get()) return published;
  // Tested after the slot, so a published instance is still returned and only the making of a new
  // one is refused.
  if (ctx.singleton<TNetworkGone>().gone) return nullptr;
  eng::World& world = ctx.app().world();
  eng::Node* node = world.createRoot("TNetwork");
  world.keepAcrossScenes(node);
  node->addComponent<TNetwork>();  // publishes itself in onCreate
  return slot.get();
}

void TNetwork::onCreate() {
  auto& slot = Context::current().singleton<InstanceSlot<TNetwork>>();
  if (!slot.get()) published_ = slot.publish(this, watch());
}

// Only the published instance cancels the requests and marks the transport as gone; their handlers
// are not called.
void TNetwork::onDestroy() {
  if (!published_.active()) return;
  CancelAllRequest();
  Context::current().singleton<TNetworkGone>().gone = true;
}

void TNetwork::Get(const std::string& url, const TParams& queryParams, const TParams& headers,
                   ResponseHandler handler, const void* tag, int retryTimes, float retryInterval, int timeout) {
  TNetwork* net = liveTransport();
  if (!net) {
    eng::log::error("TNetwork is gone, GET dropped: " + MaskedUrl(url));
    return;
  }
  std::string full = url;
  if (!queryParams.empty()) {
    // The url is expected to carry no query of its own. Parameters page=2 and size=10 add
    // "?page=2&size=10".
    full += "?";
    for (size_t i = 0; i < queryParams.size(); ++i) {
      if (i) full += "&";
      full += UrlEncode(queryParams[i].first) + "=" + UrlEncode(queryParams[i].second);
    }
  }
  if (Debuger::EnableLog()) Debuger::Log(MaskedUrl(full) + " headers" + loggable(headers));
  auto request = std::make_shared<farm::Request>(full, "get");
  request->Headers = headers;
  request->Handler = std::move(handler);
  request->Tag = tag;
  request->RetryTimes = retryTimes;
  request->RetryInterval = retryInterval;
  request->Timeout = timeout;
  net->StartRequest(request);
}

void TNetwork::Post(const std::string& url, const TParams& formParams, const TParams& headers,
                    ResponseHandler handler, const void* tag, int retryTimes, float retryInterval, int timeout) {
  TNetwork* net = liveTransport();
  if (!net) {
    eng::log::error("TNetwork is gone, POST dropped: " + url);
    return;
  }
  if (Debuger::EnableLog()) Debuger::Log(url + " headers" + loggable(headers) + " params " + loggable(formParams));
  auto request = std::make_shared<farm::Request>(url, "post");
  // Kept as a list, because each attempt builds its body from it anew.
  request->Form = formParams;
  request->Headers = headers;
  request->Handler = std::move(handler);
  request->Tag = tag;
  request->RetryTimes = retryTimes;
  request->RetryInterval = retryInterval;
  request->Timeout = timeout;
  net->StartRequest(request);
}

// The method must be exactly "get" or "post" in lower case. Anything else is logged and dropped,
// and the handler is not called.
void TNetwork::Request(const std::string& baseUrl, const std::string& path, const std::string& method,
                       const TParams& param, const TParams& headers, ResponseHandler handler, const void* tag,
                       int retryTimes, float retryInterval, int timeout) {
  if (method == "get")
    Get(baseUrl + path, param, headers, std::move(handler), tag, retryTimes, retryInterval, timeout);
  else if (method == "post")
    Post(baseUrl + path, param, headers, std::move(handler), tag, retryTimes, retryInterval, timeout);
  else
    Debuger::Log("Method not support.");
}

TNetwork::ProxyCall TNetwork::Proxy(std::string baseUrl, std::string path, std::string method, int retryTimes,
                                    float retryInterval, int timeout) {
  // Captures by value, so the returned call can be kept after the arguments have gone.
  return [=](const TParams& param, const TParams& headers, ResponseHandler handler, const void* tag) {
    Request(baseUrl, path, method, param, headers, std::move(handler), tag, retryTimes, retryInterval, timeout);
  };
}

void TNetwork::RunAsync(std::function<void()> async, std::function<void()> completed) {
  TNetwork* net = liveTransport();
  if (!net) {
    eng::log::error("TNetwork is gone, background work dropped");
    return;
  }
  Context::current().app().jobs().run(std::move(async), std::move(completed), net->watch());
}

// Tags are compared by address, so a null tag cancels each request made without one. Handlers of
// cancelled requests are not called.
void TNetwork::CancelRequest(const void* tag) {
  eng::HttpClient& http = Context::current().app().http();
  std::erase_if(mRequests, [&](const std::shared_ptr<farm::Request>& r) {
    if (r->Tag != tag) return false;
    // Set as well as cancelling the attempt, so that Finished drops an answer that still gets
    // through.
    r->Canceled = true;
    http.cancel(r->attempt_);
    r->attempt_ = 0;
    return true;
  });
}

void TNetwork::CancelAllRequest() {
  eng::HttpClient& http = Context::current().app().http();
  for (auto& r : mRequests) {
    r->Canceled = true;
    http.cancel(r->attempt_);
    r->attempt_ = 0;
  }
  mRequests.clear();
}

std::string TNetwork::UrlEncode(std::string_view text) { return eng::crypto::urlEncode(text); }
std::string TNetwork::UrlDecode(std::string_view text) { return eng::crypto::urlDecode(text); }

// A cheap look at the outer characters, not a parse: an HTML error page or a bare "true" fails,
// and Finished then treats the answer as a failure.
bool TNetwork::LooksLikeJson(std::string_view body) {
  while (!body.empty() && isSpace(body.front())) body.remove_prefix(1);
  while (!body.empty() && isSpace(body.back())) body.remove_suffix(1);
  if (body.empty()) return false;
  return (body.front() == '{' || body.front() == '[') && (body.back() == '}' || body.back() == ']');
}

void TNetwork::StartRequest(const std::shared_ptr<farm::Request>& request) {
  // Listed before the attempt, since this list is what keeps the request alive until its answer.
  // The search prevents a second entry for the same request.
  if (std::find(mRequests.begin(), mRequests.end(), request) == mRequests.end()) mRequests.push_back(request);
  if (request->Canceled) {
    Remove(request);
    return;
  }
  Attempt(request);
}

void TNetwork::Attempt(const std::shared_ptr<farm::Request>& request) {
  eng::HttpRequest http;
  if (request->Method == "get") {
    http.method = eng::HttpMethod::Get;
  } else if (request->Method == "post") {
    http.method = eng::HttpMethod::Post;
    http.setFormBody(request->Form);
  } else {
    // An unknown method ends the request without a call to its handler.
    Remove(request);
    return;
  }
  http.url = request->Url;
  if (Debuger::EnableLog())
    Debuger::Log("[Send Request]:[" + MaskedUrl(request->Url) + "], [" + request->Method + "]] retry:[" +
                 std::to_string(request->RetryTimes) + "] interval:[" + std::to_string(request->RetryInterval) + "]");
  http.headers = request->Headers;
  // Eight seconds is the least any attempt gets: a Timeout of 3 becomes 8, while 10 stays 10.
  http.timeoutSeconds = std::max(8, request->Timeout);
  // Weak, so that a request erased from mRequests by a cancel is not kept alive by its pending
  // callback.
  std::weak_ptr<farm::Request> weak = request;
  request->attempt_ = Context::current().app().http().send(
      std::move(http),
      [this, weak](eng::HttpResponse response) {
        if (auto r = weak.lock()) Finished(r, std::move(response));
      },
      watch());
}

// Runs once per attempt. An answer counts as a success only with a non-zero status, no network or
// HTTP error, and a body that looks like JSON.
void TNetwork::Finished(const std::shared_ptr<farm::Request>& request, eng::HttpResponse response) {
  request->attempt_ = 0;
  if (request->Canceled) {
    Remove(request);
    return;
  }
  bool ok = !response.networkError && !response.httpError && response.status != 0 && response.hasBody &&
            LooksLikeJson(response.body);
  if (ok) {
    // The request is closed and unlisted before the handler runs, so the handler may cancel by tag
    // or send new requests without touching this one.
    request->Canceled = true;
    Remove(request);
    if (request->Handler) request->Handler(Response(true, std::move(response.body), request));
    return;
  }
  if (request->RetryTimes >= 1) {
    // RetryTimes counts the attempts still allowed after this one: starting at 2, it goes to 1 and
    // then 0, three attempts in all. The handler hears nothing until the last.
    --request->RetryTimes;
    Attempt(request);
    return;
  }
  // The body is masked only for a line that is really written: masking reads it as JSON.
  if (Debuger::EnableLog())
    Debuger::Log("[Request Failed]:[" + MaskedUrl(request->Url) + "],[" + std::to_string(response.status) + "],[" +
                 response.error + "],[" + MaskCredentialsText(response.body) + "]");
  // The handler gets a body on failure only when the answer arrived without error but did not look
  // like JSON; otherwise it stays empty. The move comes after the log line, which still needs the
  // text.
  std::optional<std::string> body;
  if (!response.networkError && !response.httpError && response.hasBody) body = std::move(response.body);
  request->Canceled = true;
  Remove(request);
  if (request->Handler) request->Handler(Response(false, std::move(body), request));
}

void TNetwork::Remove(const std::shared_ptr<farm::Request>& request) {
  std::erase(mRequests, request);
}

void Request::Retry(int retryTimes, float delayed) {
  TNetwork* net = liveTransport();
  // Yields a pointer only if a shared_ptr owns this request, which StartRequest needs.
  auto self = weak_from_this().lock();
  if (!net || !self) {
    eng::log::error("TNetwork is gone, retry dropped: " + MaskedUrl(Url));
    return;
  }
  RetryTimes = retryTimes;
  if (delayed <= 0) {
    net->StartRequest(self);
    return;
  }
  // The task owns the request, which may be in no list during the delay, and looks the transport
  // up again because it may have gone by then.
  Context::current().app().scheduler().after(
      eng::realSeconds(delayed), [self] {
        if (TNetwork* n = liveTransport()) n->StartRequest(self);
      },
      net);
}

}  // namespace farm
