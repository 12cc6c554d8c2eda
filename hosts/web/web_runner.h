#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/app/app.h"
#include "hosts/automation/runner.h"
#include "hosts/automation/script.h"

namespace host {

// Runs an automation script in the page, a slice per animation frame: the browser answers
// requests only between frames, so a wait cannot loop as the headless host's does. Waits step
// the game by simulated frames of 1/60 s, as fast as the slice allows while nothing is in
// flight and one per animation frame (real time) while something is; every other command is
// the headless runner's own.
class WebRunner {
 public:
  // `serverApi`: the game server's API address, whose control/ the server_clock command moves.
  WebRunner(eng::App& app, Runner& runner, std::string serverApi);

  void start(Script script);
  bool running() const { return running_; }
  // One animation frame's share of the script; false while nothing runs.
  bool tick(double sliceMs);
  // "" while running or after success; the first failure, as the headless host prints it.
  const std::string& failure() const { return failure_; }
  bool finished() const { return finished_; }

 private:
  bool busy() const;
  void fail(const Command& c, const std::string& message);
  // Starts the command at next_; true when it completed at once.
  bool begin(const Command& c);
  // Steps an ongoing wait; true once it is over (or failed).
  bool advance(double deadlineMs);

  eng::App& app_;
  Runner& runner_;
  std::string serverApi_;
  Script script_;
  size_t next_ = 0;
  bool running_ = false, finished_ = false;
  std::string failure_;
  // The command in progress across frames.
  const Command* current_ = nullptr;
  long framesLeft_ = 0;
  double waited_ = 0;
  std::optional<eng::HttpResponse> clockAnswer_;
};

}  // namespace host
