/*
 * Writes floating-point values as text that reads back to the same value, and reads decimal text
 * into a double. The public overloads forward to templates that use std::to_chars where the
 * library offers it and otherwise search for the digits with snprintf. parseDouble checks the
 * grammar itself before calling strtod, which alone would also take blanks, '+', hex and words.
 */
#include "engine/base/number_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(__cpp_lib_to_chars) || (defined(__GLIBCXX__) && __GNUC__ >= 11)
#include <charconv>
#define FARM_FLOAT_CHARCONV 1
#endif

namespace eng {
namespace {

template <typename F>
F readBack(const char* s) {
  // Parsed in the value's own type: "0.1" equals 0.1f through strtof but not through strtod, which
  // would demand more digits.
  if constexpr (sizeof(F) == sizeof(float)) return std::strtof(s, nullptr);
  else return std::strtod(s, nullptr);
}

// The fewest digits printf needs for the text to read back as `v`.
template <typename F>
std::string fewestDigits(F v, bool fixed) {
  char buf[512];
  // %g treats precision 0 as 1, hence the two starts. 324 decimals are enough for any finite
  // double, so 400 leaves room; a NaN never compares equal, so callers handle it first.
  for (int digits = fixed ? 0 : 1; digits <= 400; ++digits) {
    std::snprintf(buf, sizeof buf, fixed ? "%.*f" : "%.*g", digits, double(v));
    if (readBack<F>(buf) == v) break;
  }
  return buf;
}

template <typename F>
std::string shortestPrintf(F v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string general = fewestDigits(v, false), fixed = fewestDigits(v, true);
  // A tie goes to fixed: 10000 stays "10000" against "1e+04", while 100000 becomes "1e+05".
  return fixed.size() <= general.size() ? fixed : general;
}

template <typename F>
std::string plainPrintf(F v) {
  if (!std::isfinite(v)) return "0";
  return fewestDigits(v, true);
}

template <typename F>
std::string shortest(F v) {
#ifdef FARM_FLOAT_CHARCONV
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
#else
  return shortestPrintf(v);
#endif
}

template <typename F>
std::string plain(F v) {
  if (!std::isfinite(v)) return "0";
#ifdef FARM_FLOAT_CHARCONV
  char buf[512];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
#else
  return plainPrintf(v);
#endif
}

}  // namespace

std::string shortestText(float value) { return shortest(value); }
std::string shortestText(double value) { return shortest(value); }
std::string plainDecimal(float value) { return plain(value); }
std::string plainDecimal(double value) { return plain(value); }

namespace printf_form {
std::string shortestText(float value) { return shortestPrintf(value); }
std::string shortestText(double value) { return shortestPrintf(value); }
std::string plainDecimal(float value) { return plainPrintf(value); }
std::string plainDecimal(double value) { return plainPrintf(value); }
}  // namespace printf_form

std::optional<double> parseDouble(std::string_view text) {
  // Only what from_chars accepts in its general format: no blanks, no '+', no hex, no words.
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "-" and "."
  // fail.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
    size_t expDigits = 0;
    while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e, ++expDigits;
    if (expDigits > 0) i = e;  // "1e" reads as 1 followed by a stray 'e'
  }
  if (i != text.size()) return std::nullopt;
  std::string copy(text);
  errno = 0;
  double v = std::strtod(copy.c_str(), nullptr);
  // ERANGE may also accompany a subnormal result such as 1e-310, which is kept; 1e400 gives
  // infinity and 1e-400 zero, and both are refused.
  if (errno == ERANGE && (std::isinf(v) || v == 0)) return std::nullopt;
  return v;
}

}  // namespace eng
