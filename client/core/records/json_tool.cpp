/*
 * Reads loosely typed JSON members as a wanted C++ type, converting between strings, numbers and
 * booleans and falling back on the caller's default. The keyed getters share one path: Member
 * finds the value, KindOf sorts it, and a switch converts it. GetLong hands its value to ToLong,
 * which also serves a value that has no key. Nothing is stored between calls, so they may come in
 * any order.
 */
#include "client/core/records/json_tool.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "client/core/text/qstring.h"

namespace farm {

JsonKind KindOf(const eng::Json& v) {
  switch (v.type()) {
    case eng::Json::value_t::null: return JsonKind::Null;
    case eng::Json::value_t::object: return JsonKind::Object;
    case eng::Json::value_t::array: return JsonKind::Array;
    case eng::Json::value_t::string: return JsonKind::String;
    case eng::Json::value_t::boolean: return JsonKind::Bool;
    case eng::Json::value_t::number_float: return JsonKind::Double;
    case eng::Json::value_t::number_integer: {
      int64_t n = v.get<int64_t>();
      return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max() ? JsonKind::Int
                                                                                                 : JsonKind::Long;
    }
    // Compared as uint64_t, so a value above the int64 range still counts as Long: 2147483647 is
    // Int, 2147483648 is Long.
    case eng::Json::value_t::number_unsigned:
      return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max()) ? JsonKind::Int : JsonKind::Long;
    default: return JsonKind::Null;
  }
}

const char* KindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Object: return "object";
    case JsonKind::Array: return "array";
    case JsonKind::String: return "string";
    case JsonKind::Int: return "int";
    case JsonKind::Long: return "long";
    case JsonKind::Double: return "double";
    case JsonKind::Bool: return "bool";
  }
  return "?";
}

namespace {

// An unsigned value above the int64 maximum wraps to a negative one: 18446744073709551615 gives
// -1.
int64_t asInt64(const eng::Json& v) {
  return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
}

// Nearest integer, ties to even; a value outside int64 (or NaN) gives `def`.
bool roundEven(double d, int64_t& out) {
  // On false, out is left unset, so callers must test the result before they read it.
  if (!std::isfinite(d)) return false;
  double r = std::nearbyint(d);  // the default rounding mode: to nearest, ties to even
  // The literal is 2^63. The lower bound itself fits in int64 but the upper one does not, hence
  // "<" on one side and ">=" on the other; casting a value outside the range would be undefined
  // behaviour.
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return false;
  out = static_cast<int64_t>(r);
  return true;
}

}  // namespace

int64_t JsonTool::ParseTextRule(std::string_view text, int64_t def) {
  // Unsigned, because overflow then wraps by definition, while signed overflow would be undefined.
  // The sign is applied at the end: "-12.9" collects 12, stops at the point and returns -12.
  uint64_t acc = 0;
  bool negative = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 0 && c == '-') {
      negative = true;
      continue;
    }
    // Text after the point is not examined, so "12.x" also gives 12.
    if (c == '.') break;
    if (c < '0' || c > '9') return def;
    acc = acc * 10 + uint64_t(c - '0');  // wraps like the original's unchecked arithmetic
  }
  return negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
}

// A member whose value is null counts as present here, while Member reports it as absent.
bool JsonTool::ContainsKey(const eng::Json& json, std::string_view key) {
  return json.is_object() && json.find(std::string(key)) != json.end();
}

// The pointer refers into json, so it must not outlive that object or a change to it.
const eng::Json* JsonTool::Member(const eng::Json& json, std::string_view key) {
  if (!json.is_object()) return nullptr;
  auto it = json.find(std::string(key));
  if (it == json.end() || it->is_null()) return nullptr;
  return &*it;
}

int32_t JsonTool::GetInt(const eng::Json& json, std::string_view key, int32_t def) {
  const eng::Json* v = Member(json, key);
  if (!v) return def;
  switch (KindOf(*v)) {
    // The 64-bit result is cut to its low 32 bits, as for Long: "4294967297" gives 1.
    case JsonKind::String: return static_cast<int32_t>(ParseTextRule(v->get_ref<const std::string&>(), def));
    case JsonKind::Int:
    case JsonKind::Long: return static_cast<int32_t>(static_cast<uint32_t>(asInt64(*v)));
    case JsonKind::Double: {
      int64_t r;
      // A rounded double outside the int32 range gives the default instead of being cut. The order
      // matters: r has a value only once roundEven has returned true.
      if (!roundEven(v->get<double>(), r) || r < std::numeric_limits<int32_t>::min() ||
          r > std::numeric_limits<int32_t>::max())
        return def;
      return static_cast<int32_t>(r);
    }
    case JsonKind::Bool: return v->get<bool>() ? 1 : 0;
    default: return def;
  }
}

int64_t JsonTool::GetLong(const eng::Json& json, std::string_view key, int64_t def) {
  const eng::Json* v = Member(json, key);
  return v ? ToLong(*v, def) : def;
}

int64_t JsonTool::ToLong(const eng::Json& v, int64_t def) {
  switch (KindOf(v)) {
    case JsonKind::String: return ParseTextRule(v.get_ref<const std::string&>(), def);
    case JsonKind::Int:
    case JsonKind::Long: return asInt64(v);
    case JsonKind::Double: {
      int64_t r;
      return roundEven(v.get<double>(), r) ? r : def;
    }
    case JsonKind::Bool: return v.get<bool>() ? 1 : 0;
    default: return def;
  }
}

float JsonTool::GetFloat(const eng::Json& json, std::string_view key, float def) {
  const eng::Json* v = Member(json, key);
  if (!v) return def;
  switch (KindOf(*v)) {
    case JsonKind::String: {
      const std::string& s = v->get_ref<const std::string&>();
      // The characters are checked first because strtod by itself would also take "1e3", "inf",
      // hexadecimal and leading spaces.
      for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool ok = (c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0);
        if (!ok) return def;
      }
      if (s.empty()) return def;
      const char* begin = s.c_str();
      char* end = nullptr;
      double d = std::strtod(begin, &end);
      // Catches what the character check lets through: "-" has no number at all, and "1.2.3" stops
      // at its second point.
      if (end == begin || *end != '\0') return def;
      return static_cast<float>(d);
    }
    case JsonKind::Int:
    case JsonKind::Long: return static_cast<float>(asInt64(*v));
    case JsonKind::Double: return static_cast<float>(v->get<double>());
    case JsonKind::Bool: return v->get<bool>() ? 1.0f : 0.0f;
    default: return def;
  }
}

std::string JsonTool::GetString(const eng::Json& json, std::string_view key, std::string_view def) {
  const eng::Json* v = Member(json, key);
  if (!v) return std::string(def);
  switch (KindOf(*v)) {
    case JsonKind::String: return v->get<std::string>();
    case JsonKind::Int:
    // Unsigned values are printed from uint64_t, so those above the int64 maximum keep their
    // digits and do not turn negative.
    case JsonKind::Long: return v->is_number_unsigned() ? std::to_string(v->get<uint64_t>()) : std::to_string(v->get<int64_t>());
    case JsonKind::Double: return QString::DoubleText(v->get<double>());
    case JsonKind::Bool: return v->get<bool>() ? "True" : "False";
    default: return eng::dumpJson(*v);
  }
}

}  // namespace farm
