/*
 * Checks an address against a list of permitted schemes and passes it to a launcher as a single
 * argument of "xdg-open". An address that passes is recorded first, then either logged in headless
 * mode or launched. The default launcher starts a detached process natively, and in an Emscripten
 * build opens a browser tab instead.
 */
#include "engine/url/url.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/base/log.h"

// POSIX leaves this declaration to the program. It passes our environment on to the child.
extern char** environ;

namespace eng {
namespace {

// These helpers are ASCII-only and independent of the locale, and they accept negative char
// values, which std::isalpha does not.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The address as it may appear in a message: control bytes shown as \xNN.
std::string printable(std::string_view url) {
  std::string out;
  // The unsigned type matters: as signed char, UTF-8 bytes from 0x80 up would be negative and
  // count as control bytes. The cut at 200 bytes keeps messages short.
  for (unsigned char c : url.substr(0, 200)) {
    if (c < 0x20 || c == 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (url.size() > 200) out += "...";
  return out;
}

Status reject(std::string_view url, std::string_view why) {
  return Error{"refusing to open \"" + printable(url) + "\": " + std::string(why)};
}

// For http(s): "//" authority, where authority = [userinfo@]host[:port] and host is not empty.
Status checkWebAuthority(std::string_view url, std::string_view rest) {
  if (rest.substr(0, 2) != "//") return reject(url, "no host");
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  // An IPv6 host contains colons itself, so the bracket decides where it ends: "[::1]:8080" splits
  // into "[::1]" and ":8080".
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return reject(url, "unclosed IPv6 host");
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && port.front() != ':') return reject(url, "bad port");
    if (host.size() <= 2) return reject(url, "no host");
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (host.empty()) return reject(url, "no host");
  // The port still carries its colon here. A colon with no digits after it is accepted.
  if (!port.empty()) {
    for (char c : port.substr(1))
      if (!isDigit(c)) return reject(url, "bad port");
  }
  return {};
}

}  // namespace

// The scheme is compared without regard to case on either side, and an empty list refuses
// everything. "example.com:80" is well formed with the scheme "example.com", so it is the list
// that turns it away.
Status validateUrl(std::string_view url, const std::vector<std::string>& allowedSchemes) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return reject(url, c == ' ' ? "unescaped space" : "control character");
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return reject(url, "not an absolute URL");
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return reject(url, "not an absolute URL");
    scheme += lower(c);
  }
  bool allowed = false;
  for (const auto& s : allowedSchemes) {
    std::string want;
    for (char c : s) want += lower(c);
    allowed |= want == scheme;
  }
  if (!allowed) return reject(url, "scheme \"" + scheme + "\" is not allowed here");
  std::string_view rest = url.substr(colon + 1);
  if (rest.empty()) return reject(url, "nothing after the scheme");
  // Other schemes, such as mailto, need only something after the colon.
  if (scheme == "http" || scheme == "https") return checkWebAuthority(url, rest);
  return {};
}

#ifdef __EMSCRIPTEN__
// The page starts no programs: an address for the desktop opens in a new tab instead.
EM_JS(int, farm_open_tab, (const char* url), {
  return window.open(UTF8ToString(url), "_blank", "noopener") ? 1 : 0;
});

// Accepts just the argument shape that UrlOpener::open builds; any other program is an error.
Status spawnDetached(const std::vector<std::string>& argv) {
  if (argv.size() == 2 && argv[0] == "xdg-open") {
    farm_open_tab(argv[1].c_str());  // null when a pop-up blocker said no, or with noopener
    return {};
  }
  return Error{argv.empty() ? "spawn: no program" : "cannot start " + argv[0] + " in a browser"};
}
#else
// Success means that the child was started, not that it did its work; its exit status is
// discarded.
Status spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"spawn: no program"};
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the call. The cast is there because posix_spawnp
  // takes char* const[].
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Our descriptors (sockets, the prefs file) stay ours.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Closing starts at 3, so the child keeps standard input, output and error.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return Error{"cannot start " + argv[0] + ": " + std::strerror(rc)};
  // Someone must wait for the child, or it stays a zombie until we exit. The thread does so
  // without blocking the caller, retries when a signal interrupts it, and copies pid because this
  // function returns first.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}
#endif

UrlOpener::UrlOpener() : launcher_(spawnDetached) {}
UrlOpener::UrlOpener(Launcher launcher) : launcher_(std::move(launcher)) {}

Status UrlOpener::open(std::string_view url, const std::vector<std::string>& allowedSchemes) {
  if (auto s = validateUrl(url, allowedSchemes); !s) {
    log::warning(s.error().message);
    return s;
  }
  // Recorded before the headless check and the launch, so the list also holds addresses that were
  // never opened or failed to start, but none refused above.
  recorded_.emplace_back(url);
  if (headless_) {
    log::info("headless: not opening " + std::string(url));
    return {};
  }
  return launcher_({"xdg-open", std::string(url)});
}

}  // namespace eng
