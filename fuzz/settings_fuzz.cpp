// The settings loader over any text: an error or settings, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/settings/settings.h"
#include "engine/base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::log::setQuiet(true), true);
  (void)quiet;
  auto json = eng::parseJson(std::string_view(reinterpret_cast<const char*>(data), size), "settings");
  if (!json) return 0;
  auto settings = farm::parseSettings(*json, "settings");
  if (settings) (void)settings->current();
  return 0;
}
