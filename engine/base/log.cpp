/*
 * Writes each log message as one line, to the installed sink or else to stderr. One mutex guards
 * the sink and the quiet flag and stays held while the sink runs, so a sink must not log or call
 * setSink itself. A capture swaps its own sink in and puts the previous one back when it ends, so
 * nested captures must end in reverse order.
 */
#include "engine/base/log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex g_mutex;
log::Sink g_sink;
bool g_quiet = false;
const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

// Bytes from 0x80 up do not count, so UTF-8 text passes unescaped.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// One message is one line: text from peers must not be able to start a line of its own.
std::string escapedLine(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for (unsigned char c : text) {
    if (!isControl(c)) out.push_back(char(c));
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else {
      // For 0x1b the high half is 1 and the low half 11, which gives "\x1b".
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}
}  // namespace

void log::write(LogLevel level, std::string_view text) {
  std::string escaped;
  for (unsigned char c : text)
    if (isControl(c)) {
      // `text` views `escaped` from here on, so that string has to outlive the loop.
      escaped = escapedLine(text);
      text = escaped;
      break;
    }
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    g_sink(level, text);
    return;
  }
  if (g_quiet && level == LogLevel::Info) return;
  std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
}

log::Sink log::setSink(Sink sink) {
  std::lock_guard lock(g_mutex);
  std::swap(g_sink, sink);
  return sink;
}

void log::setQuiet(bool quiet) {
  std::lock_guard lock(g_mutex);
  g_quiet = quiet;
}

struct LogCapture::State {
  // text() reads without holding the log mutex, so the buffer needs its own.
  std::mutex mutex;
  std::string text;
};

LogCapture::LogCapture() : state_(new State) {
  State* s = state_;
  previous_ = log::setSink([s](LogLevel l, std::string_view t) {
    std::lock_guard lock(s->mutex);
    s->text += levelName(l);
    s->text += ": ";
    s->text += t;
    s->text += '\n';
  });
}

LogCapture::~LogCapture() {
  // setSink waits for the log mutex, so no write is still inside this sink when the state is
  // deleted.
  log::setSink(std::move(previous_));
  delete state_;
}

std::string LogCapture::text() const {
  std::lock_guard lock(state_->mutex);
  return state_->text;
}

bool LogCapture::contains(std::string_view needle) const { return text().find(needle) != std::string::npos; }

}  // namespace eng
