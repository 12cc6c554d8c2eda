/*
 * Plays an automation script inside a browser page, where nothing may block, by doing a slice of
 * work per call to tick(). begin() starts a command and says whether it is already done; if not,
 * current_ points to it and advance() carries it on over later ticks. A failure goes through
 * fail(), which stops the script and keeps the message for the page.
 */
#include "hosts/web/web_runner.h"

#include <emscripten.h>

#include <cmath>
#include <iostream>

#include "engine/json/json.h"

namespace host {

WebRunner::WebRunner(eng::App& app, Runner& runner, std::string serverApi)
    : app_(app), runner_(runner), serverApi_(std::move(serverApi)) {}

void WebRunner::start(Script script) {
  script_ = std::move(script);
  next_ = 0;
  // current_ points into script_.commands, so it must not outlive the script just replaced.
  current_ = nullptr;
  running_ = true;
  finished_ = false;
  failure_.clear();
}

bool WebRunner::busy() const {
  return app_.http().inFlight() > 0 || app_.jobs().pending() > 0 || app_.mainQueue().size() > 0;
}

void WebRunner::fail(const Command& c, const std::string& message) {
  failure_ = "script line " + std::to_string(c.line) + ": " + message;
  std::cerr << failure_ << std::endl;
  running_ = false;
  finished_ = true;
  current_ = nullptr;
}

bool WebRunner::begin(const Command& c) {
  using K = Command::Kind;
  switch (c.kind) {
    case K::Wait:
      // Rounds up to whole frames. The small subtraction absorbs division noise: 30.0000000001
      // gives 30 frames, not 31.
      framesLeft_ = std::lround(std::ceil(c.seconds / kFrame - 1e-9));
      current_ = &c;
      return false;
    case K::WaitUntil:
      waited_ = 0;
      current_ = &c;
      return false;
    case K::ServerClock: {
      if (!serverApi_.ends_with("api/")) {
        fail(c, "server_clock: " + serverApi_ + " does not end in api/");
        return true;
      }
      eng::HttpRequest r;
      r.method = eng::HttpMethod::Post;
      // Drops the four characters "api/", so "/game/api/" leads to "/game/control/clock".
      r.url = serverApi_.substr(0, serverApi_.size() - 4) + "control/clock";
      r.setJsonBody(eng::dumpJson(eng::Json{{"advance_s", int64_t(c.seconds)}}));
      r.timeoutSeconds = 10;
      // Cleared before sending, or advance() could take an earlier command's answer for this one.
      clockAnswer_.reset();
      app_.http().send(std::move(r), [this](eng::HttpResponse got) { clockAnswer_ = std::move(got); });
      current_ = &c;
      return false;
    }
    default: {
      Script one;
      one.commands.push_back(c);
      // The headless runner prints its own failure; keep it for the page too.
      if (runner_.run(one) != 0) {
        fail(c, "failed (see the console)");
        return true;
      }
      if (c.kind == K::Quit) {
        // Ends the script: tick() still adds one to next_, and its test is "at or past the end".
        next_ = script_.commands.size();
      }
      return true;
    }
  }
}

bool WebRunner::advance(double deadlineMs) {
  using K = Command::Kind;
  const Command& c = *current_;
  if (c.kind == K::ServerClock) {
    if (!clockAnswer_) {
      // The answer comes between frames: let the page have this one.
      return false;
    }
    if (clockAnswer_->status != 200) {
      fail(c, "server_clock: control/clock: the server answered " + std::to_string(clockAnswer_->status) + " " +
                  clockAnswer_->body.substr(0, 200));
      return true;
    }
    return true;
  }
  while (emscripten_get_now() < deadlineMs) {
    // Read before the frame runs, so a frame that began with work pending is the last of this
    // slice.
    bool net = busy();
    if (c.kind == K::Wait) {
      if (framesLeft_ <= 0) return true;
      --framesLeft_;
    } else {
      std::string found;
      // The condition is tested before the timeout, so one that comes true at the last moment
      // passes, and a limit of zero still gets one look.
      if (runner_.check(c.condition, found)) return true;
      if (waited_ >= c.seconds) {
        fail(c, "wait_until " + c.condition.describe() + " timed out after " + std::to_string(int(c.seconds)) +
                    " s; found " + found);
        return true;
      }
      waited_ += kFrame;
    }
    app_.pointer().beginFrame();
    app_.frame(kFrame);
    // Something on its way over the network: simulated time keeps to real time.
    if (net) return false;
  }
  return false;
}

// Returns false only when no script is running. Short commands share a slice until the deadline;
// an unfinished one gives the page its turn.
bool WebRunner::tick(double sliceMs) {
  if (!running_) return false;
  double deadline = emscripten_get_now() + sliceMs;
  while (running_ && emscripten_get_now() < deadline) {
    if (current_) {
      if (!advance(deadline)) return true;
      current_ = nullptr;
      // A failed command also reports itself as done, so running_ tells the two apart.
      if (!running_) return true;
      ++next_;
      continue;
    }
    if (next_ >= script_.commands.size()) {
      running_ = false;
      finished_ = true;
      std::cout << "script: done" << std::endl;
      return true;
    }
    const Command& c = script_.commands[next_];
    if (begin(c)) {
      if (!running_) return true;
      ++next_;
    }
  }
  return true;
}

}  // namespace host
