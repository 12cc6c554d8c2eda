// The preferences file as a device may hold it after a crash, a full disk or a hand edit: any
// bytes load as the values they hold or as an empty store (the file set aside), never a crash;
// a store that loaded writes itself back and reads back the same.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/log.h"
#include "engine/files/files.h"
#include "engine/prefs/prefs.h"

namespace {

bool same(const eng::Prefs::Value& a, const eng::Prefs::Value& b) {
  if (a.index() != b.index()) return false;
  if (auto* f = std::get_if<float>(&a)) {
    float g = std::get<float>(b);
    return std::isnan(*f) ? std::isnan(g) : *f == g;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::log::setSink([](eng::LogLevel, std::string_view) {}), true);
  (void)quiet;
  static const std::string dir = [] {
    static std::string d =
        (std::filesystem::temp_directory_path() / ("farm_prefs_fuzz_" + std::to_string(::getpid()))).string();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    });
    return d;
  }();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  std::string file = eng::files::joinPath(dir, eng::Prefs::kFileName);
  if (!eng::files::writeAll(file, std::string(reinterpret_cast<const char*>(data), size))) return 0;

  eng::Prefs::Value kept;
  {
    eng::Prefs prefs(dir);
    bool setAside = eng::files::exists(file + ".corrupt");
    if (setAside && !prefs.entries().empty()) std::abort();  // a refused file leaves nothing behind
    if (setAside) return 0;
    if (auto s = prefs.flush(); !s) return 0;
    eng::Prefs again(dir);
    if (again.entries().size() != prefs.entries().size()) std::abort();
    for (const auto& [key, value] : prefs.entries()) {
      auto it = again.entries().find(key);
      if (it == again.entries().end() || !same(value, it->second)) std::abort();
    }
  }
  return 0;
}
