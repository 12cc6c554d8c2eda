#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace eng {

// Objects keep insertion order; assigning an existing key replaces the value in place.
using Json = nlohmann::ordered_json;

// Copying, comparing and dumping a Json recurse once per level, so text from outside may not
// nest deeper than this; our own files and the servers' answers stay far below it.
constexpr int kMaxJsonDepth = 256;

// Malformed text, or text nested deeper than `max_depth`, gives an error naming `source` (a
// file or request), never an exception.
Result<Json> parseJson(std::string_view text, std::string_view source = "json", int max_depth = kMaxJsonDepth);
// How many texts parseJson has read on the calling thread: benchmarks and tests count the
// parses a road makes.
uint64_t parsedTextsOnThisThread();
// Compact text; invalid UTF-8 from outside is replaced rather than thrown on.
std::string dumpJson(const Json& value, int indent = -1);

}  // namespace eng
