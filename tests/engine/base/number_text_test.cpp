/*
 * Checks how numbers become text and text becomes numbers. Each formatter exists in two forms, one
 * on to_chars and one on printf, and both must agree. Fixed examples pin the exact texts, then a
 * long run of generated values compares the two forms with each other. Parsing is tested apart,
 * for what it accepts and what it turns down.
 */
#include "engine/base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The shortest form may use an exponent, while the plain form writes out every digit: 1.5e-7 gives
// "1.5e-07" and "0.00000015".
TEST(NumberText, KnownTexts) {
  struct Case {
    double value;
    const char* shortest;
    const char* plain;
  } cases[] = {
      {0, "0", "0"},
      {0.1, "0.1", "0.1"},
      {-2.5, "-2.5", "-2.5"},
      {100, "100", "100"},
      {1e21, "1e+21", "1000000000000000000000"},
      {1.5e-7, "1.5e-07", "0.00000015"},
      {0.0021, "0.0021", "0.0021"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(eng::shortestText(c.value), c.shortest);
    EXPECT_EQ(eng::plainDecimal(c.value), c.plain);
    EXPECT_EQ(eng::printf_form::shortestText(c.value), c.shortest);
    EXPECT_EQ(eng::printf_form::plainDecimal(c.value), c.plain);
  }
  // A float keeps only its own digits, not those of the double it widens to.
  EXPECT_EQ(eng::plainDecimal(0.3f), "0.3");
  EXPECT_EQ(eng::printf_form::plainDecimal(0.3f), "0.3");
  // Infinity and NaN have no decimal digits, so the plain form gives "0" for them.
  EXPECT_EQ(eng::plainDecimal(std::numeric_limits<float>::infinity()), "0");
  EXPECT_EQ(eng::printf_form::plainDecimal(std::nanf("")), "0");
}

// The printf forms, which the browser build uses, give the very texts of to_chars.
TEST(NumberText, PrintfFormsMatchToChars) {
  float f = 1.0f;
  double d = 1.0;
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(eng::printf_form::shortestText(f), eng::shortestText(f));
    ASSERT_EQ(eng::printf_form::plainDecimal(f), eng::plainDecimal(f));
    ASSERT_EQ(eng::printf_form::shortestText(d), eng::shortestText(d));
    ASSERT_EQ(eng::printf_form::plainDecimal(d), eng::plainDecimal(d));
    // Values of every magnitude and digit pattern: thirds, sevenths, large and small.
    f = i % 2 ? f * 7.3f : f / 3.1f;
    d = i % 2 ? d * 7.3 : d / 3.1;
    // Every two steps multiply the value by 7.3 / 3.1, about 2.35, so f passes 1e30 within the
    // run. Restarting from 0.37 + i keeps it finite and gives new digits.
    if (f > 1e30f || f < 1e-30f) f = 0.37f + float(i);
    if (d > 1e200 || d < 1e-200) d = 0.37 + i;
  }
}

// Spaces, a leading plus, hex, inf, nan and trailing characters are all refused, and so is 1e999,
// which no double can hold. A missing digit on one side of the point is fine, as in "7." and ".5".
TEST(NumberText, ParseDoubleTakesTheWholeTextOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.25", 1.25}, {"-3", -3.0}, {"0.5e2", 50.0}, {"7.", 7.0}, {".5", 0.5}, {"1e", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"+1", std::nullopt},
      {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt},
      {"1.2.3", std::nullopt}, {"12abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eng::parseDouble(c.text), c.value);
  }
}

}  // namespace
