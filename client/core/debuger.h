#pragma once
#include <string_view>

namespace eng {
class Node;
}

namespace farm {

// The switchable logger. Off by default; the launch controller and the login
// panel set it from GameConst::IsDebug(), so a release build logs nothing through it. Lines
// that go to the engine log whatever the switch use eng::log directly.
//
// The switch lives in the installed Context (a fresh context starts with it off); with no
// context installed every call is silent.
class Debuger {
 public:
  static bool EnableLog();
  static void SetEnableLog(bool enable);

  static void Log(std::string_view message);
  static void Log(std::string_view message, const eng::Node* context);
  static void LogWarning(std::string_view message);
  static void LogWarning(std::string_view message, const eng::Node* context);
  static void LogError(std::string_view message);
  static void LogError(std::string_view message, const eng::Node* context);
};

}  // namespace farm
