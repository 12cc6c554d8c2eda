#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"

namespace host {

// A condition of `wait_until` and `expect`.
struct Condition {
  enum class Kind { Active, Inactive, Exists, Missing, TextEquals, TextContains, Idle, PanelOpen, PanelClosed };
  Kind kind = Kind::Idle;
  std::string path;   // node path, or the panel name
  std::string value;  // for the text kinds
  std::string describe() const;
};

struct Command {
  enum class Kind {
    Tap, Drag, Press, Move, Release, Wheel, Wait, WaitUntil, Expect, Screenshot, Dump, Android, Ads, Key, Quit, Log, Mark,
    ServerClock, DragBy
  };
  Kind kind = Kind::Quit;
  int line = 0;
  std::vector<std::string> args;  // paths, file, dump kind, message, ads outcome, key name
  double seconds = 0;             // wait; wait_until time-out; server_clock; wheel steps
  Condition condition;
};

struct Script {
  std::vector<Command> commands;
};

// One command a line; blank lines and lines starting with "#" are skipped. Arguments are split
// at spaces; "double quotes" keep spaces and know \" \\ and \n. Errors name the line.
eng::Result<Script> parseScript(const std::string& text);

constexpr double kDefaultWaitUntilSeconds = 10;

}  // namespace host
