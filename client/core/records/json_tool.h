#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/json/json.h"

namespace farm {

// The JSON value kinds: an integer that fits in 32 bits is Int, a
// larger one Long; a number with a fraction or an exponent is Double.
enum class JsonKind { Null, Object, Array, String, Int, Long, Double, Bool };
JsonKind KindOf(const eng::Json& value);
const char* KindName(JsonKind kind);  // "int", "long", "double", ...

// The typed readers. A member is absent when the object has no such member or its
// value is null; a `json` that is not an object has no members (never a crash).
class JsonTool {
 public:
  static bool ContainsKey(const eng::Json& json, std::string_view key);
  // The member, or nullptr when absent (null counts as absent).
  static const eng::Json* Member(const eng::Json& json, std::string_view key);

  // String: the text rule. Int: as is. Long: its low 32 bits. Double: nearest, ties to even.
  // Bool: 1/0. Object or array: the default.
  static int32_t GetInt(const eng::Json& json, std::string_view key, int32_t defaultValue = 0);
  static int64_t GetLong(const eng::Json& json, std::string_view key, int64_t defaultValue = 0);
  static int64_t ToLong(const eng::Json& value, int64_t defaultValue = 0);
  // String: only digits, "." and a leading "-" are accepted, then parsed as a decimal number.
  static float GetFloat(const eng::Json& json, std::string_view key, float defaultValue = 0);
  // A string as is; a number in decimal (a double as its default text, 15 significant digits);
  // a boolean as "True"/"False"; an object or array as compact JSON.
  static std::string GetString(const eng::Json& json, std::string_view key, std::string_view defaultValue = {});

  // The text rule of GetInt/ToLong: a leading "-" negates, the first "." ends the walk, any
  // other non-digit gives the default. "" and "-" give 0; "12.9" gives 12; "1e3" the default.
  static int64_t ParseTextRule(std::string_view text, int64_t defaultValue);
};

}  // namespace farm
