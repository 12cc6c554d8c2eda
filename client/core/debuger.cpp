/*
 * Forwards messages to the engine's log while logging is switched on, with all overloads going
 * through write(). The switch belongs to the context and starts off, so a fresh context logs
 * nothing until SetEnableLog(true).
 */
#include "client/core/debuger.h"

#include <string>

#include "client/core/context.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"

namespace farm {
namespace {

struct DebugerState {
  bool enable = false;
};

void write(eng::LogLevel level, std::string_view message, const eng::Node* context) {
  // Checked first, so no node path is built while logging is off.
  if (!Debuger::EnableLog()) return;
  if (!context) return eng::log::write(level, message);
  std::string line(message);
  line += " [";
  line += context->path();
  line += "]";
  eng::log::write(level, line);
}

}  // namespace

// installed() must come first, since current() dereferences the pointer unchecked.
bool Debuger::EnableLog() { return Context::installed() && Context::current().singleton<DebugerState>().enable; }
void Debuger::SetEnableLog(bool enable) {
  // Without a context the setting is dropped, not remembered for a later one.
  if (Context::installed()) Context::current().singleton<DebugerState>().enable = enable;
}

void Debuger::Log(std::string_view m) { write(eng::LogLevel::Info, m, nullptr); }
void Debuger::Log(std::string_view m, const eng::Node* c) { write(eng::LogLevel::Info, m, c); }
void Debuger::LogWarning(std::string_view m) { write(eng::LogLevel::Warning, m, nullptr); }
void Debuger::LogWarning(std::string_view m, const eng::Node* c) { write(eng::LogLevel::Warning, m, c); }
void Debuger::LogError(std::string_view m) { write(eng::LogLevel::Error, m, nullptr); }
void Debuger::LogError(std::string_view m, const eng::Node* c) { write(eng::LogLevel::Error, m, c); }

}  // namespace farm
