#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace eng {

// Objects keep insertion order; assigning an existing key replaces the value in place.
using Json = nlohmann::ordered_json;

// Malformed text gives an error naming `source` (a file or request), never an exception.
Result<Json> parseJson(std::string_view text, std::string_view source = "json");
// Compact text; invalid UTF-8 from outside is replaced rather than thrown on.
std::string dumpJson(const Json& value, int indent = -1);

}  // namespace eng
