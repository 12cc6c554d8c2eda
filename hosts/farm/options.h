#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/result.h"

namespace host {

// The client program's command line (the game itself reads none).
struct Options {
  bool headless = false;
  std::string script;  // "-" = standard input
  std::string server;
  std::string admin;
  std::string data = "out/data";
  std::string settings;
  std::string platform = "desktop";
  std::string shots = "out/shots";
  std::string assets;
  std::string scene = "Launch";
  float scale = 0;  // 0: fit the screen
  std::optional<int32_t> seed;  // the game's random draws repeat; none: seeded from entropy
  long monkey = 0;              // a monkey run of this many events in place of the script
  double faultRate = 0.05;      // the share of requests the local server spoils during it
  double lostAnswers = 0.02;    // and the share it carries out and then loses the answer of
  // The window prints "startup first-frame" at its first frame and "startup playable" once the
  // login panel has closed, then quits: bench/client/window_startup.sh stamps the lines.
  bool startupReport = false;
  // The window prints a line a second: frames run, frames drawn, and the longest wait from an
  // input event to the frame that shows it (bench/client/idle_window.sh reads them).
  bool frameReport = false;
};

eng::Result<Options> parseOptions(int argc, char** argv);
extern const char* kUsage;

}  // namespace host
