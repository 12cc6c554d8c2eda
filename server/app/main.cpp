// farm-server: the local game server and attribution server for development and tests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/settings/settings.h"
#include "engine/base/log.h"
#include "server/host/host.h"

namespace {

const char* kUsage =
    "usage: farm-server [--port N] [--admin-port N] [--db FILE|:memory:] [--rules FILE]\n"
    "                   [--settings FILE] [--seed N] [--faults FILE] [--host ADDR] [--no-control]\n"
    "                   [--web DIR] [--print-rules]\n";

// Returns the exit status, so that main can end with `return fail(...)`; 2 marks any failure
// before the server runs.
int fail(const std::string& message) {
  std::cerr << "farm-server: " << message << "\n";
  return 2;
}

// The whole text must be a number: "80x" stops at "x" and is refused. The empty test is needed
// because strtoll would stop at the terminator there and yield 0. `out` is written even when the
// answer is false.
bool number(const std::string& s, long long min, long long max, long long& out) {
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && *end == 0 && out >= min && out <= max;
}

// The default store lives in the user's data folder, owner-only, never in the build tree: it
// holds live login tokens.
std::string defaultDatabase(std::string& error) {
  namespace fs = std::filesystem;
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative path in either variable is passed over, as it would depend on the working
  // directory. With only HOME=/home/u set, the file is
  // /home/u/.local/share/farm-server/farm-server.db.
  if (xdg && xdg[0] == '/') base = xdg;
  else if (home && home[0] == '/') base = fs::path(home) / ".local" / "share";
  else {
    error = "no data folder (HOME is not set): pass --db FILE";
    return {};
  }
  fs::path dir = base / "farm-server";
  std::error_code ec;
  // An existing folder is no error, so `ec` is tested rather than the result. The permissions are
  // then replaced, which also narrows a folder made earlier with wider ones.
  fs::create_directories(dir, ec);
  if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return {};
  }
  return (dir / "farm-server.db").string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace farm::server;
  HostOptions o;
  // Empty means that no --db was given; the default folder is worked out, and created, only then.
  o.db.clear();
  std::string settings_path, rules_path, faults_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // This option and --print-rules end the program at once, before any file is read or folder
    // made.
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--print-rules") {
      std::cout << eng::dumpJson(defaultRulesJson(), 2) << "\n";
      return 0;
    }
    if (a == "--no-control") {
      o.control = false;
      continue;
    }
    // Every option below takes the next argument as its value, whatever it looks like; one without
    // a value must be handled above this line.
    if (i + 1 >= argc) return fail("option " + a + " needs a value\n" + kUsage);
    std::string v = argv[++i];
    long long n = 0;
    if (a == "--port" || a == "--admin-port") {
      if (!number(v, 0, 65535, n)) return fail(a + " must be a port number 0..65535");
      (a == "--port" ? o.port : o.admin_port) = int(n);
    } else if (a == "--seed") {
      if (!number(v, 0, INT64_MAX, n)) return fail("--seed must be a non-negative integer");
      o.seed = uint64_t(n);
    } else if (a == "--db") {
      o.db = v;
    } else if (a == "--rules") {
      rules_path = v;
    } else if (a == "--settings") {
      settings_path = v;
    } else if (a == "--faults") {
      faults_path = v;
    } else if (a == "--host") {
      o.host = v;
    } else if (a == "--web") {
      o.web_dir = v;
    } else {
      return fail("unknown option " + a + "\n" + kUsage);
    }
  }
  if (o.db.empty()) {
    std::string error;
    o.db = defaultDatabase(error);
    if (o.db.empty()) return fail(error);
  }
  if (settings_path.empty()) settings_path = farm::findDevSettings(argv[0]);
  if (settings_path.empty()) return fail("no settings file: pass --settings FILE (data/settings/dev.json not found)");
  auto settings = farm::loadSettings(settings_path);
  if (!settings) return fail(settings.error().message);
  o.settings = *settings;
  auto rules = loadRules(rules_path);
  if (!rules) return fail(rules.error().message);
  o.rules = *rules;
  if (!faults_path.empty()) {
    std::ifstream in(faults_path);
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = eng::parseJson(ss.str(), faults_path);
    // A file that could not be opened also fails to parse, as its text is empty; the stream's
    // state picks the message that fits.
    if (!in || !j) return fail(in ? j.error().message : faults_path + ": cannot read");
    // The file may hold a list of faults or a single one, which is wrapped into a list of one.
    for (const eng::Json& f : j->is_array() ? *j : eng::Json::array({*j})) {
      auto parsed = parseFault(f);
      if (!parsed) return fail(faults_path + ": " + parsed.error().message);
      o.faults.push_back(*parsed);
    }
  }

  // Signals are taken by sigwait below, not by whichever server thread happens to run.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before the host starts: new threads inherit the mask of the thread that makes them.
  // A thread started earlier could still take SIGINT with its default action and end the process
  // without stop().
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  auto host = ServerHost::start(o);
  if (!host) return fail(host.error().message);
  // Prints the ports the host reports, not those asked for: 0 is accepted as a port, by convention
  // a request for any free one.
  std::printf("farm-server ready on http://%s:%d/api/ (admin http://%s:%d/)\n", o.host.c_str(), (*host)->port(),
              o.host.c_str(), (*host)->adminPort());
  if (!o.web_dir.empty()) std::printf("farm-server: %s at http://%s:%d/\n", o.web_dir.c_str(), o.host.c_str(), (*host)->port());
  // Piped output is held in a buffer, and the wait below would keep the ready line there until
  // exit.
  std::fflush(stdout);
  int sig = 0;
  // Blocks the main thread until either signal arrives; both lead to the same orderly stop and
  // exit status 0.
  sigwait(&set, &sig);
  (*host)->stop();
  eng::log::info("farm-server: stopped");
  return 0;
}
