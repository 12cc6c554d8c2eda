/*
 * Pins down the text that numbers turn into when they are shown to the player. Most cases run
 * through one table that formats a single argument and compares the exact result. The rest cover
 * several arguments, joining, the default number texts and the shared string buffer. The expected
 * strings are the specification, so a change to rounding or digit counts shows up here first.
 */
#include "client/core/text/qstring.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace farm {
namespace {

// The argument is a FormatArg, so a row can hold an int, float, double, bool or text, and float
// and double stay distinct, which changes the digits shown.
struct Row {
  const char* format;
  FormatArg arg;
  const char* expected;
};

// The specifiers the game uses, with the rounding it relies on.
TEST(QString, TheFormattingTable) {
  // Rounding works on the decimal digits with halves going away from zero, and may carry: 59.996
  // with two places becomes 60.00. A negative value that rounds to zero loses its sign. In custom
  // patterns 0 forces a digit and # drops it, so zero under ###,### gives empty text.
  const Row rows[] = {
      {"{0:F2}", 1.2345, "1.23"},           // 12345 chips as yuan
      {"{0:F2}", 15000 / 10000.0, "1.50"},  // 15000 chips
      {"≈{0:F2}元", 0.005, "≈0.01元"},
      {"{0:F2}", 2.675, "2.68"},  // on the decimal digits, not the binary value
      {"{0:F1}", 0.35f, "0.4"},   // 0.35f is 0.3499999940...
      {"{0:F1}", 0.25f, "0.3"},   // half away from zero
      {"{0:F1}", -0.25f, "-0.3"},
      {"{0:F1}", -0.04, "0.0"},
      {"{0:F0}", 2.5, "3"},
      {"{0:F2}", 3, "3.00"},
      {"{0:F}", 1.0, "1.00"},
      {"{0:f2}", 59.996, "60.00"},
      {"{0:D2}", 5, "05"},
      {"{0:D2}", 123, "123"},
      {"{0:D2}", -5, "-05"},
      {"{0:D}", 7, "7"},
      {"{0:N0}", 1234567, "1,234,567"},
      {"{0:N0}", 999.5, "1,000"},
      {"{0:N2}", 1234.5, "1,234.50"},
      {"{0:0.000}", 1.5, "1.500"},
      {"{0:0.000}", 0.0015f, "0.002"},
      {"{0:0.0}", 12.34, "12.3"},
      {"{0:0.0}", 0.05f, "0.1"},
      {"+{0:###,###}", 5000, "+5,000"},
      {"+{0:###,###}", 1234567, "+1,234,567"},
      {"{0:###,###}", 0, ""},
      {"{0:#.##}", 0.5, ".5"},
      {"{0:0.##}", 2.0, "2"},
      {"{0}", 0.1f, "0.1"},
      {"{0}", 1.0f / 3, "0.3333333"},
      {"{0}", 1.0 / 3, "0.333333333333333"},
      {"{0}", 1.5e-05, "1.5E-05"},
      {"{0}", 0.0001, "0.0001"},
      {"{0}", 1e15, "1E+15"},
      {"{0}", 123456789012345.0, "123456789012345"},
      {"{0}", 1e7f, "1E+07"},
      {"{0}", 100.0, "100"},
      {"{0}", -2.50, "-2.5"},
      {"{0}", true, "True"},
      {"{0}", int64_t(9007199254740993), "9007199254740993"},
      {"{0}", "文本", "文本"},
      {"[{0,4}]", 7, "[   7]"},
      {"[{0,-4}]", 7, "[7   ]"},
      {"{{{0}}}", 1, "{1}"},
      {"{1}", 1, "{1}"},  // no such argument: kept as written
      {"{x}", 1, "{x}"},
  };
  // The format is printed on failure because the line number is the same for every row.
  for (const Row& row : rows) EXPECT_EQ(QString::FormatArgs(row.format, {row.arg}), row.expected) << row.format;
}

TEST(QString, FormatTakesSeveralArgumentsInAnyOrder) {
  EXPECT_EQ(QString::Format("{0:D2}:{1:D2}:{2:D2}", 1, 2, 5), "01:02:05");
  // An index may be repeated and appear in any order, since it selects the argument by position in
  // the call.
  EXPECT_EQ(QString::Format("{1}-{0}-{1}", "a", 2), "2-a-2");
  EXPECT_EQ(QString::Format("再邀请<color=#FF0000>{0}</color>名", 3), "再邀请<color=#FF0000>3</color>名");
}

TEST(QString, ConcatJoinsTextAndDefaultNumberTexts) {
  EXPECT_EQ(QString::Concat("a", "b"), "ab");
  EXPECT_EQ(QString::Concat("a", "b", "c"), "abc");
  EXPECT_EQ(QString::Concat({FormatArg("x"), FormatArg(1), FormatArg(0.5f), FormatArg(false)}), "x10.5False");
}

TEST(QString, DefaultTextsUseSevenAndFifteenSignificantDigits) {
  EXPECT_EQ(QString::FloatText(1.5e-05f), "1.5E-05");
  EXPECT_EQ(QString::FloatText(123.456f), "123.456");
  EXPECT_EQ(QString::FloatText(0.0f), "0");
  // The sum is 0.30000000000000004 as a double; cutting to fifteen significant digits hides the
  // error.
  EXPECT_EQ(QString::DoubleText(0.1 + 0.2), "0.3");
  EXPECT_EQ(QString::DoubleText(-1234.5), "-1234.5");
}

class QStringShared : public testing::CoreTest {};

TEST_F(QStringShared, TheSharedBuilderIsEmptiedOnEachCall) {
  // A caller must copy its text out before the builder is requested again, because that request
  // empties it.
  std::string& b = QString::GetShareStringBuilder();
  b += "abc";
  EXPECT_EQ(QString::GetShareStringBuilder(), "");
}

}  // namespace
}  // namespace farm
