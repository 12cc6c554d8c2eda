#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// Floating-point numbers as text and back, in the C locale, on every platform the game builds
// for (the browser's standard library has no floating-point to_chars/from_chars).

// The shortest text that reads back as the same value, fixed or with an exponent, whichever
// is shorter ("0.1", "1e+30").
std::string shortestText(float value);
std::string shortestText(double value);
// The shortest fixed-point text that reads back as the same value: never an exponent.
// Infinite and NaN values give "0".
std::string plainDecimal(float value);
std::string plainDecimal(double value);
// The whole of `text` as a decimal number (optional sign '-', digits, fraction, exponent);
// nullopt for anything else, leading blanks, a '+', hex, "inf" and "nan" included, or out of range.
std::optional<double> parseDouble(std::string_view text);

// The forms built on printf and strtod that stand in where to_chars is missing; compiled
// everywhere so the native tests hold them to the same texts.
namespace printf_form {
std::string shortestText(float value);
std::string shortestText(double value);
std::string plainDecimal(float value);
std::string plainDecimal(double value);
}  // namespace printf_form

}  // namespace eng
