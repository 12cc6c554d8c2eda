/*
 * Carries HTTP requests through libcurl on one worker thread and hands the answers back on the
 * thread that calls poll(). send() files the callback in waiting_ and queues the request under the
 * worker's mutex; run() takes the queues, drives the transfers and publishes completions to done;
 * poll() matches them to waiting_ by id. Requests refused before curl starts them travel the same
 * path, so their callbacks see an ordinary network error. An id no longer in waiting_ marks a
 * cancelled request, so an answer that crosses with its cancel is dropped.
 */
#include "engine/http/http_client.h"

// The browser build carries requests through fetch (http_fetch.cpp) and keeps only the
// request helpers of this file.
#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#endif

#include <algorithm>
#include <cctype>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/crypto/crypto.h"

namespace eng {

// Leaves `method` alone: the body goes out only if the caller also sets Post.
void HttpRequest::setJsonBody(std::string json) {
  body = std::move(json);
  contentType = "application/json";
}

void HttpRequest::setFormBody(const HttpFields& fields) {
  body = formEncode(fields);
  contentType = "application/x-www-form-urlencoded";
}

std::string formEncode(const HttpFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each pair writes at least its "=", so `out` is empty only before the first one. Encoding
    // turns "&" and "=" inside names and values into %26 and %3D, which keeps the separators
    // unambiguous.
    if (!out.empty()) out += '&';
    out += crypto::urlEncode(name);
    out += '=';
    out += crypto::urlEncode(value);
  }
  return out;
}

#ifndef __EMSCRIPTEN__
namespace {

struct Completion {
  RequestId id = 0;
  HttpResponse response;
};

// One easy handle and everything curl reads from or writes into while it runs.
struct Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string postBody;  // curl reads it in place, so it lives as long as the handle
  std::string received;
  size_t maxBody = HttpRequest::kMaxAnswerBytes;
  bool overCap = false;
  char errorText[CURL_ERROR_SIZE] = {};

  // The handle goes before the header list it points to. A transfer that was added to the multi
  // handle must be removed from it before this runs.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // The right side is the room left, held at zero so the unsigned subtraction cannot wrap. With a
  // cap of 100 and 90 bytes received, a chunk of 10 still fits and one of 11 ends the transfer.
  if (n > t->maxBody - std::min(t->maxBody, t->received.size())) {
    t->overCap = true;
    return CURL_WRITEFUNC_ERROR;  // curl ends the transfer with a write error
  }
  t->received.append(data, n);
  return n;
}

// Several clients may be constructed, even on different threads; call_once runs the global set-up
// a single time and makes the others wait for it.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse failed(std::string text) {
  HttpResponse r;
  r.networkError = true;
  r.error = std::move(text);
  return r;
}

}  // namespace

#endif  // __EMSCRIPTEN__

bool isSendableHeader(std::string_view name, std::string_view value) {
  static const std::string_view punctuation = "!#$%&'*+-.^_`|~";
  if (name.empty() || name.size() > 256 || value.size() > kMaxHeaderValue) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && punctuation.find(char(c)) == std::string_view::npos) return false;
  // Read as unsigned, so bytes from 0x80 up, as in UTF-8 text, pass; a tab passes too, while CR,
  // LF and NUL are refused.
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

#ifndef __EMSCRIPTEN__
struct HttpClient::Worker {
  Worker() {
    initCurlOnce();
    multi = curl_multi_init();
    // Started last, in the constructor's body, because run() uses `multi` and the other members at
    // once.
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    curl_multi_wakeup(multi);
    // The thread must have left run(), which takes its transfers off `multi`, before the multi
    // handle is freed.
    thread.join();
    curl_multi_cleanup(multi);
  }

  // A wake-up sent while the worker is busy is kept for its next curl_multi_poll(), so new work
  // does not sit out the wait.
  void wake() { curl_multi_wakeup(multi); }

  // --- shared with the main thread, under `mutex` ---
  std::mutex mutex;
  std::vector<std::pair<RequestId, HttpRequest>> incoming;
  std::vector<RequestId> cancels;
  bool cancelEverything = false;
  bool stop = false;
  std::vector<Completion> done;
  std::atomic<bool> hasDone{false};  // lets an idle poll() skip the lock
  std::function<void()> arrived;

  // --- worker thread only ---
  CURLM* multi = nullptr;
  std::thread thread;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> active;
  std::vector<Completion> finished;

  void run() {
    for (;;) {
      std::vector<std::pair<RequestId, HttpRequest>> adds;
      std::vector<RequestId> drops;
      bool dropAll = false;
      {
        std::lock_guard lock(mutex);
        if (stop) break;
        // Swapping empties the queues in one short step, so the main thread is not held up while
        // curl works.
        adds.swap(incoming);
        drops.swap(cancels);
        dropAll = std::exchange(cancelEverything, false);
      }
      // Cancels refer to transfers taken in earlier rounds, so they go before the new ones.
      if (dropAll) removeAll();
      for (RequestId id : drops) remove(id);
      for (auto& [id, request] : adds) start(id, std::move(request));

      int running = 0;
      curl_multi_perform(multi, &running);
      collectFinished();
      // Also delivers the failures start() recorded in this round, before the thread goes to
      // sleep.
      publish();
      // curl shortens the wait to its own next time-out; wake() cuts it short for new work.
      curl_multi_poll(multi, nullptr, 0, active.empty() ? 60000 : 1000, nullptr);
    }
    removeAll();
  }

  // Ends in one of two ways: the transfer enters `active`, or a failure goes into `finished` and
  // the unique_ptr frees what was built so far.
  void start(RequestId id, HttpRequest request) {
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->easy = curl_easy_init();
    if (!t->easy) {
      finished.push_back({id, failed("could not create a transfer for " + request.url)});
      return;
    }
    for (const auto& [name, value] : request.headers)
      if (!isSendableHeader(name, value)) {
        // Named, never shown: the value may be a credential.
        finished.push_back({id, failed("header \"" + std::string(name.substr(0, 64)) + "\" of " + request.url +
                                       " cannot be sent: line break, control character or over " +
                                       std::to_string(kMaxHeaderValue) + " bytes")});
        return;
      }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    // Keeps curl from using signals for its time-outs, which do not go with a multi-threaded
    // program.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // curl reads 0 as no time limit, and a negative value is raised to that.
    curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(std::max(0, request.timeoutSeconds)));
    t->maxBody = request.maxBodyBytes;
    // Refuses an announced length over the cap before any byte of it; onBodyBytes catches
    // the rest (chunked answers, a length that lies).
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBody));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());

    for (const auto& [name, value] : request.headers) {
      // curl drops "Name:" as a removal; "Name;" is how it sends an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (!request.contentType.empty()) {
      t->headers = curl_slist_append(t->headers, ("Content-Type: " + request.contentType).c_str());
    }
    if (request.method == HttpMethod::Post) {
      // No "Expect: 100-continue" round trip before larger bodies.
      t->headers = curl_slist_append(t->headers, "Expect:");
      // Moved into the transfer before its address is taken, since `request` ends with this
      // function and curl does not copy the body.
      t->postBody = std::move(request.body);
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postBody.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postBody.size()));
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    CURLMcode added = curl_multi_add_handle(multi, e);
    if (added != CURLM_OK) {
      finished.push_back({id, failed(std::string("could not start ") + request.url + ": " +
                                     curl_multi_strerror(added))});
      return;
    }
    active.emplace(id, std::move(t));
  }

  void collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      CURLcode result = msg->data.result;  // read before the handle goes
      // The answer is built first because remove() frees the transfer along with its handle and
      // buffers.
      finished.push_back({t->id, responseOf(*t, result)});
      remove(t->id);
    }
  }

  static HttpResponse responseOf(Transfer& t, CURLcode result) {
    HttpResponse r;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    // Can be non-zero on a network error too, when the connection broke after the status line had
    // arrived.
    r.status = code;
    if (result != CURLE_OK) {
      r.networkError = true;
      if (t.overCap || result == CURLE_FILESIZE_EXCEEDED)
        r.error = "answer body over " + std::to_string(t.maxBody) + " bytes";
      else
        r.error = t.errorText[0] ? t.errorText : curl_easy_strerror(result);
      t.received.clear();
      t.received.shrink_to_fit();
      return r;
    }
    r.hasBody = true;
    r.body = std::move(t.received);
    // A 404 keeps its body and gets the text "HTTP 404"; a 302 comes back as a plain answer with
    // neither error flag set.
    if (code >= 400) {
      r.httpError = true;
      r.error = "HTTP " + std::to_string(code);
    }
    return r;
  }

  void publish() {
    if (finished.empty()) return;
    std::function<void()> signal;
    {
      std::lock_guard lock(mutex);
      for (Completion& c : finished) done.push_back(std::move(c));
      finished.clear();
      hasDone.store(true, std::memory_order_release);
      // Copied under the lock but called after it is released, so the signal may itself call
      // client methods that take the mutex.
      signal = arrived;
    }
    if (signal) signal();
  }

  void remove(RequestId id) {
    auto it = active.find(id);
    if (it == active.end()) return;
    curl_multi_remove_handle(multi, it->second->easy);
    active.erase(it);
  }

  void removeAll() {
    // Every handle leaves the multi handle before clear() destroys the transfers that own them.
    for (auto& [id, t] : active) curl_multi_remove_handle(multi, t->easy);
    active.clear();
    finished.clear();
  }
};

HttpClient::HttpClient() : worker_(std::make_unique<Worker>()) {}

HttpClient::~HttpClient() = default;

RequestId HttpClient::send(HttpRequest request, Callback callback, LifeWatch owner) {
  // The observer has to see the request before it is moved into the queue.
  if (observer_) observer_(request);
  RequestId id = nextId_++;
  waiting_.emplace(id, Waiting{std::move(callback), std::move(owner)});
  {
    std::lock_guard lock(worker_->mutex);
    worker_->incoming.emplace_back(id, std::move(request));
  }
  worker_->wake();
  return id;
}

void HttpClient::cancel(RequestId id) {
  if (waiting_.erase(id) == 0) return;
  {
    std::lock_guard lock(worker_->mutex);
    auto& in = worker_->incoming;
    auto it = std::find_if(in.begin(), in.end(), [id](const auto& p) { return p.first == id; });
    // The worker has not taken this request yet, so dropping it from the queue is enough and no
    // wake-up is needed.
    if (it != in.end()) {
      in.erase(it);
      return;
    }
    // The transfer may already be over; remove() then finds nothing, and poll() skips its
    // completion.
    worker_->cancels.push_back(id);
  }
  worker_->wake();
}

void HttpClient::cancelAll() {
  if (waiting_.empty()) return;
  waiting_.clear();
  {
    std::lock_guard lock(worker_->mutex);
    worker_->incoming.clear();
    worker_->cancels.clear();
    worker_->done.clear();
    // Covers what the worker already holds. A request sent right after this call survives, because
    // run() clears the old transfers before it starts the new ones.
    worker_->cancelEverything = true;
  }
  worker_->wake();
}

void HttpClient::setArrivalSignal(std::function<void()> signal) {
  // publish() reads `arrived` on the worker thread under the same mutex.
  std::lock_guard lock(worker_->mutex);
  worker_->arrived = std::move(signal);
}

bool HttpClient::answersWaiting() const { return worker_->hasDone.load(std::memory_order_acquire); }

void HttpClient::poll() {
  if (!worker_->hasDone.load(std::memory_order_acquire)) return;
  std::vector<Completion> batch;
  {
    std::lock_guard lock(worker_->mutex);
    // Callbacks run on this private batch without the lock, so they may call send() and cancel();
    // answers that arrive meanwhile wait for the next poll().
    batch.swap(worker_->done);
    worker_->hasDone.store(false, std::memory_order_relaxed);
  }
  for (Completion& c : batch) {
    auto it = waiting_.find(c.id);
    if (it == waiting_.end()) continue;  // cancelled
    Waiting w = std::move(it->second);
    // Erased before the callback runs: the request no longer counts as in flight, and a send()
    // inside the callback may rehash the map without touching `w`.
    waiting_.erase(it);
    if (w.callback && w.owner.alive()) w.callback(std::move(c.response));
  }
}

#endif  // __EMSCRIPTEN__

}  // namespace eng
