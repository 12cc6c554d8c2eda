/*
 * Turns the command line into an `Options` in one pass, then checks the rules on platform, server
 * and monkey run after the loop, since the options may come in any order. The first error ends the
 * parse. An error with an empty message stands for a call for help, which `main` answers with the
 * usage text and exit code 0.
 */
#include "hosts/farm/options.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace host {

const char* kUsage =
    "usage: farm [--headless] [--script FILE|-] [--server URL] [--admin URL] [--data DIR]\n"
    "            [--settings FILE] [--platform android|desktop] [--shots DIR] [--scale F]\n"
    "            [--assets DIR] [--scene NAME] [--seed N] [--monkey N [--fault-rate R]\n"
    "            [--lost-answers R]] [--startup-report] [--frame-report]\n";

eng::Result<Options> parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Moves the loop's own `i` past the value, so the value is not read as an option next; one
    // that begins with dashes is taken as it stands.
    auto value = [&](std::string& out) -> eng::Status {
      if (i + 1 >= argc) return eng::Error{std::string(a) + " needs a value"};
      out = argv[++i];
      return {};
    };
    eng::Status s;
    if (a == "--headless") o.headless = true;
    else if (a == "--startup-report") o.startupReport = true;
    else if (a == "--frame-report") o.frameReport = true;
    else if (a == "--script") s = value(o.script);
    else if (a == "--server") s = value(o.server);
    else if (a == "--admin") s = value(o.admin);
    else if (a == "--data") s = value(o.data);
    else if (a == "--settings") s = value(o.settings);
    else if (a == "--platform") s = value(o.platform);
    else if (a == "--shots") s = value(o.shots);
    else if (a == "--assets") s = value(o.assets);
    else if (a == "--scene") s = value(o.scene);
    else if (a == "--scale") {
      std::string v;
      s = value(v);
      char* end = nullptr;
      o.scale = std::strtof(v.c_str(), &end);
      // An empty value parses as 0 and fails here; a missing one keeps the error `s` already
      // holds.
      if (s && (*end != '\0' || o.scale <= 0)) s = eng::Error{"--scale needs a positive number"};
    } else if (a == "--seed") {
      std::string v;
      s = value(v);
      char* end = nullptr;
      long long seed = std::strtoll(v.c_str(), &end, 10);
      // `v.empty()` is tested because an empty string would parse as seed 0. A number beyond `long
      // long` is clamped to its limit and so still fails the 32-bit range.
      if (s && (v.empty() || *end != '\0' || seed < INT32_MIN || seed > INT32_MAX))
        s = eng::Error{"--seed needs a whole number that fits 32 bits"};
      else if (s)
        o.seed = int32_t(seed);
    } else if (a == "--monkey" || a == "--fault-rate" || a == "--lost-answers") {
      std::string v;
      s = value(v);
      char* end = nullptr;
      double n = std::strtod(v.c_str(), &end);
      bool whole = a == "--monkey";
      // The range is tested before `long(n)`, which keeps the cast in bounds: "1e3" passes as
      // 1000, "2.5" fails as 2.5 != 2. The shares may be 0 or 1 themselves.
      if (s && (v.empty() || *end != '\0' || !(whole ? n >= 1 && n <= 1e9 && n == long(n) : n >= 0 && n <= 1)))
        s = eng::Error{whole ? "--monkey needs a number of events, 1 or more" : std::string(a) + " needs a share from 0 to 1"};
      else if (s)
        (whole ? void(o.monkey = long(n)) : a == "--fault-rate" ? void(o.faultRate = n) : void(o.lostAnswers = n));
    } else if (a == "--help" || a == "-h") {
      return eng::Error{""};
    } else {
      return eng::Error{"unknown option " + std::string(a)};
    }
    if (!s) return s.error();
  }
  if (o.platform != "android" && o.platform != "desktop") return eng::Error{"--platform is android or desktop"};
  if (!o.server.empty() && !o.server.ends_with("/api/")) return eng::Error{"--server must end in /api/"};
  // A count of 0 means no monkey run, so these demands are skipped.
  if (o.monkey && (!o.headless || o.server.empty() || !o.script.empty()))
    return eng::Error{"--monkey runs headless against a local server (--headless --server URL), with no script"};
  return o;
}

}  // namespace host
