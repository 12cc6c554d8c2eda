// The browser's HTTP client: each request is one emscripten_fetch (the page's XMLHttpRequest).
// The browser calls back on the main thread between frames; completions wait, as with curl,
// until poll() runs their callbacks in the order the answers arrived.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>

#include "engine/http/http_client.h"

namespace eng {

struct HttpClient::Worker {
  struct Transfer {
    RequestId id = 0;
    Worker* worker = nullptr;
    emscripten_fetch_t* fetch = nullptr;
    std::string body;                  // read by the browser while the request runs
    std::vector<std::string> strings;  // header names and values
    std::vector<const char*> headers;  // name, value, ..., nullptr
  };
  struct Completion {
    RequestId id = 0;
    HttpResponse response;
  };

  std::unordered_map<RequestId, std::unique_ptr<Transfer>> active;
  std::vector<Completion> done;
  std::function<void()> arrived;  // answers arrive on the page's only thread

  ~Worker() { dropAll(); }

  static HttpResponse failed(std::string text) {
    HttpResponse r;
    r.networkError = true;
    r.error = std::move(text);
    return r;
  }

  void start(RequestId id, HttpRequest request) {
    for (const auto& [name, value] : request.headers)
      if (!isSendableHeader(name, value)) {
        // Named, never shown: the value may be a credential.
        done.push_back({id, failed("header \"" + std::string(name.substr(0, 64)) + "\" of " + request.url +
                                   " cannot be sent: line break, control character or over " +
                                   std::to_string(kMaxHeaderValue) + " bytes")});
        return;
      }
    if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0) {
      done.push_back({id, failed("not an http or https address: " + request.url)});
      return;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->worker = this;
    for (const auto& [name, value] : request.headers) {
      t->strings.push_back(name);
      t->strings.push_back(value);
    }
    if (!request.contentType.empty()) {
      t->strings.push_back("Content-Type");
      t->strings.push_back(request.contentType);
    }
    for (const std::string& s : t->strings) t->headers.push_back(s.c_str());
    t->headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, request.method == HttpMethod::Post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(0, request.timeoutSeconds)) * 1000;
    attr.requestHeaders = t->headers.data();
    attr.userData = t.get();
    attr.onsuccess = finished;
    attr.onerror = finished;
    if (request.method == HttpMethod::Post) {
      t->body = std::move(request.body);
      attr.requestData = t->body.data();
      attr.requestDataSize = t->body.size();
    }
    Transfer* raw = t.get();
    active.emplace(id, std::move(t));
    // The browser never calls back inside emscripten_fetch: the answer comes in a later task.
    raw->fetch = emscripten_fetch(&attr, request.url.c_str());
    if (!raw->fetch) {
      active.erase(id);
      done.push_back({id, failed("could not start " + request.url)});
    }
  }

  static void finished(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    Worker* w = t->worker;
    HttpResponse r;
    r.status = fetch->status;
    if (fetch->status == 0) {
      // Refused, unreachable, timed out or blocked by the browser: no answer at all.
      r.networkError = true;
      r.error = fetch->readyState == 4 && fetch->statusText[0] ? fetch->statusText : "no answer from the server";
    } else {
      r.hasBody = true;
      if (fetch->data && fetch->numBytes) r.body.assign(fetch->data, size_t(fetch->numBytes));
      if (fetch->status >= 400) {
        r.httpError = true;
        r.error = "HTTP " + std::to_string(fetch->status);
      }
    }
    RequestId id = t->id;
    emscripten_fetch_close(fetch);
    w->active.erase(id);
    w->done.push_back({id, std::move(r)});
    if (w->arrived) w->arrived();
  }

  void drop(RequestId id) {
    auto it = active.find(id);
    if (it == active.end()) return;
    // Closing a running fetch aborts it; its handlers are never called.
    if (it->second->fetch) emscripten_fetch_close(it->second->fetch);
    active.erase(it);
  }

  void dropAll() {
    for (auto& [id, t] : active)
      if (t->fetch) emscripten_fetch_close(t->fetch);
    active.clear();
  }
};

HttpClient::HttpClient() : worker_(std::make_unique<Worker>()) {}

HttpClient::~HttpClient() = default;

RequestId HttpClient::send(HttpRequest request, Callback callback, LifeWatch owner) {
  RequestId id = nextId_++;
  waiting_.emplace(id, Waiting{std::move(callback), std::move(owner)});
  worker_->start(id, std::move(request));
  return id;
}

void HttpClient::cancel(RequestId id) {
  if (waiting_.erase(id) == 0) return;
  worker_->drop(id);
  std::erase_if(worker_->done, [id](const Worker::Completion& c) { return c.id == id; });
}

void HttpClient::cancelAll() {
  if (waiting_.empty()) return;
  waiting_.clear();
  worker_->dropAll();
  worker_->done.clear();
}

void HttpClient::setArrivalSignal(std::function<void()> signal) { worker_->arrived = std::move(signal); }

bool HttpClient::answersWaiting() const { return !worker_->done.empty(); }

void HttpClient::poll() {
  if (worker_->done.empty()) return;
  std::vector<Worker::Completion> batch;
  batch.swap(worker_->done);
  for (auto& c : batch) {
    auto it = waiting_.find(c.id);
    if (it == waiting_.end()) continue;  // cancelled
    Waiting w = std::move(it->second);
    waiting_.erase(it);
    if (w.callback && w.owner.alive()) w.callback(std::move(c.response));
  }
}

}  // namespace eng
