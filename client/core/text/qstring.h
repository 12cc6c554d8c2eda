#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace farm {

// One argument of a composite format. Integers keep their width class, floats and doubles
// their precision ({0:F1} of 0.35f is "0.4").
class FormatArg {
 public:
  using Value = std::variant<std::monostate, bool, int64_t, uint64_t, float, double, std::string>;

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool v) : v_(v) {}
  template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_signed_v<I>, int> = 0>
  FormatArg(I v) : v_(static_cast<int64_t>(v)) {}
  template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_unsigned_v<I>, int> = 0>
  FormatArg(I v) : v_(static_cast<uint64_t>(v)) {}
  FormatArg(float v) : v_(v) {}
  FormatArg(double v) : v_(v) {}
  FormatArg(const char* v) : v_(std::string(v ? v : "")) {}
  FormatArg(std::string_view v) : v_(std::string(v)) {}
  FormatArg(std::string v) : v_(std::move(v)) {}

  const Value& value() const { return v_; }

 private:
  Value v_;
};

// The shared text builders, with the runtime's composite formatting.
//
// Format("{0:F2}元", 1.2345) → "1.23元". Supported: "{n}", "{n,width}", "{n:format}",
// "{{"/"}}" escapes. Specs: F/f + digits (fixed), D/d + digits (zero-padded integer),
// N/n + digits (group separators), and custom patterns of 0 # . , (e.g. "0.000", "0.0",
// "###,###"). Rounding works on the value's decimal digits at its type's precision (7
// significant digits for a float, 15 for a double), half away from zero. "{0}" of a float or
// double is its default text (FloatText / DoubleText), of a bool "True"/"False".
// A placeholder without an argument or a malformed one stays as written (never throws).
class QString {
 public:
  // Empties the shared builder and returns it; read it before the next call.
  static std::string& GetShareStringBuilder();

  template <typename... A>
  static std::string Format(std::string_view src, const A&... args) {
    return FormatArgs(src, {FormatArg(args)...});
  }
  static std::string FormatArgs(std::string_view src, const std::vector<FormatArg>& args);

  static std::string Concat(std::string_view s1, std::string_view s2);
  static std::string Concat(std::string_view s1, std::string_view s2, std::string_view s3);
  static std::string Concat(const std::vector<FormatArg>& args);

  // One value with one format ("F2", "D2", "N0", "0.000", "" = default text).
  static std::string FormatValue(const FormatArg& value, std::string_view format);
  // Default number texts: 7 (float) or 15 (double) significant digits, trailing zeros
  // dropped; exponent form ("1.5E-05", "1E+15") when the decimal exponent is -5 or less, or
  // reaches the precision (15 for a double, 7 for a float).
  static std::string FloatText(float value);
  static std::string DoubleText(double value);
};

}  // namespace farm
