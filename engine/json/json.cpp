#include "engine/json/json.h"

namespace eng {
namespace {

// The deepest nesting of arrays and objects in `text`, counted without recursion; stops
// counting once `limit` is passed. Brackets inside strings do not count.
int nestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

thread_local uint64_t t_parsed = 0;

}  // namespace

uint64_t parsedTextsOnThisThread() { return t_parsed; }

Result<Json> parseJson(std::string_view text, std::string_view source, int max_depth) {
  ++t_parsed;
  if (nestingDepth(text, max_depth) > max_depth)
    return Error{std::string(source) + ": nested deeper than " + std::to_string(max_depth) + " levels"};
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error{std::string(source) + ": " + e.what()};
  }
}

std::string dumpJson(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace eng
