#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/app/app.h"
#include "engine/json/json.h"
#include "hosts/automation/script.h"

namespace host {

// What the game adds to the automation interface; every hook is optional.
struct RunnerHooks {
  std::function<eng::Json()> dumpPlayer;
  std::function<eng::Json()> dumpPrefs;  // secrets already masked
  std::function<eng::Json()> dumpRequests;
  // The Android side stand-in's clipboard, gallery and apps brought to the front.
  std::function<eng::Json()> dumpAndroid;
  std::function<std::optional<bool>(const std::string& panel)> panelOpen;  // nullopt: not a panel
  std::function<void(const std::string& message)> android;
  std::function<void(const std::string& outcome)> ads;
  // Moves the local game server's clock (its loopback control endpoint).
  std::function<eng::Status(int64_t seconds)> serverClock;
};

// Runs a script against a headless App, one simulated frame of 1/60 s at a time. While any
// HTTP request is in flight the frames are paced to real time, so real network time-outs and
// simulated waits agree; otherwise frames run as fast as the machine allows.
class Runner {
 public:
  using Screenshot = std::function<eng::Status(const std::string& path)>;
  Runner(eng::App& app, Screenshot screenshot, std::filesystem::path shotsDir, RunnerHooks hooks = {});

  // 0 when the script ran to its end or to `quit`; 1 with a message on stderr otherwise.
  int run(const Script& script);
  // One frame (also used between commands).
  void step();

  // "LoginPanel/login/btn_login": the first name may be any uniquely named node.
  eng::Result<eng::Node*> resolve(const std::string& path) const;
  // Whether the condition holds, and what was found (for failure messages).
  bool check(const Condition& c, std::string& found) const;
  eng::Json dumpTree() const;

 private:
  eng::Status execute(const Command& c, bool& quit);
  eng::Status tapAt(eng::Node* node);
  eng::Status writeJson(const eng::Json& j, const std::vector<std::string>& args);

  eng::App& app_;
  Screenshot screenshot_;
  std::filesystem::path shotsDir_;
  RunnerHooks hooks_;
};

constexpr double kFrame = 1.0 / 60;

}  // namespace host
