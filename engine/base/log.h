#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Info, Warning, Error };

// The engine log. Thread-safe. Lines go to stderr unless a sink is installed (tests capture).
// Control characters in a message are written escaped ("\n", "\x1b"), so each message stays
// one line whatever a peer put into it.
namespace log {
void write(LogLevel level, std::string_view text);
inline void info(std::string_view t) { write(LogLevel::Info, t); }
inline void warning(std::string_view t) { write(LogLevel::Warning, t); }
inline void error(std::string_view t) { write(LogLevel::Error, t); }

using Sink = std::function<void(LogLevel, std::string_view)>;
// Replaces the sink; an empty sink restores stderr. Returns the previous one.
Sink setSink(Sink sink);
// Hides info lines from stderr (the sink still sees everything).
void setQuiet(bool quiet);
}  // namespace log

// Captures log lines for the lifetime of the object (tests assert on them).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const;
  bool contains(std::string_view needle) const;

 private:
  log::Sink previous_;
  struct State;
  State* state_;
};

}  // namespace eng
