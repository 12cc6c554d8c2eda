// The automation script parser over any text: line-numbered errors or commands, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/automation/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto script = host::parseScript(std::string(reinterpret_cast<const char*>(data), size));
  if (script)
    for (const host::Command& c : script->commands) (void)c.condition.describe();
  return 0;
}
