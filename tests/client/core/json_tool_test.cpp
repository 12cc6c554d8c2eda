/*
 * Checks reading single members from parsed JSON with a fallback value. Each getter looks up a
 * key, classifies what it finds as a JSON kind and converts it to the requested type. The fallback
 * comes back for a missing or null member, and for content the getter cannot convert. The
 * conversion rules differ between getters and between numbers and text, so the tables of odd
 * inputs matter more than the plain cases.
 */
#include "client/core/records/json_tool.h"

#include <gtest/gtest.h>

#include "engine/json/json.h"

namespace farm {
namespace {

// The parse result is dereferenced unchecked, so the literals passed in must be valid JSON.
eng::Json parse(const char* text) { return *eng::parseJson(text); }

TEST(JsonTool, KindsTellIntLongAndDoubleApartAndNullCountsAsAbsent) {
  // 2147483647 is the largest 32-bit int, so one more becomes a Long, as does one below the
  // smallest. The values 1.0 and 1e3 are whole numbers but stay Double, because the notation
  // decides and not the value.
  eng::Json j = parse(R"({"i": 2147483647, "l": 2147483648, "n": -2147483649, "d": 1.0, "e": 1e3, "z": null})");
  EXPECT_EQ(KindOf(j["i"]), JsonKind::Int);
  EXPECT_EQ(KindOf(j["l"]), JsonKind::Long);
  EXPECT_EQ(KindOf(j["n"]), JsonKind::Long);
  EXPECT_EQ(KindOf(j["d"]), JsonKind::Double);
  EXPECT_EQ(KindOf(j["e"]), JsonKind::Double);
  // The key exists, yet Member gives no value for it, so ContainsKey alone does not tell whether a
  // getter will return its fallback.
  EXPECT_TRUE(JsonTool::ContainsKey(j, "z"));
  EXPECT_EQ(JsonTool::Member(j, "z"), nullptr);
  EXPECT_EQ(JsonTool::GetInt(j, "z", 9), 9);
  EXPECT_EQ(JsonTool::GetString(j, "z", "dflt"), "dflt");
}

TEST(JsonTool, GetIntRoundsDoublesToEvenAndReadsTextByTheWalkRule) {
  // Numbers and text follow different rules. The double 2.6 rounds to 3, while the text "3.99" is
  // cut at the point and gives 3 and "12.9" gives 12. Empty text and a lone "-" give 0 rather than
  // the fallback, but a letter anywhere, as in "1e3", gives the fallback.
  eng::Json j = parse(R"({"a": 2.5, "b": 3.5, "c": -2.5, "d": 2.6, "s1": "3.99", "s2": "abc", "s3": "",
                          "s4": "-", "s5": "-7", "s6": "1e3", "s7": "12.9", "t": true, "f": false,
                          "o": {}, "arr": [1], "big": 4294967297})");
  EXPECT_EQ(JsonTool::GetInt(j, "a", -1), 2);
  EXPECT_EQ(JsonTool::GetInt(j, "b", -1), 4);
  EXPECT_EQ(JsonTool::GetInt(j, "c", -1), -2);
  EXPECT_EQ(JsonTool::GetInt(j, "d", -1), 3);
  EXPECT_EQ(JsonTool::GetInt(j, "s1", -1), 3);
  EXPECT_EQ(JsonTool::GetInt(j, "s2", -1), -1);
  EXPECT_EQ(JsonTool::GetInt(j, "s3", -1), 0);
  EXPECT_EQ(JsonTool::GetInt(j, "s4", -1), 0);
  EXPECT_EQ(JsonTool::GetInt(j, "s5", -1), -7);
  EXPECT_EQ(JsonTool::GetInt(j, "s6", -1), -1);
  EXPECT_EQ(JsonTool::GetInt(j, "s7", -1), 12);
  EXPECT_EQ(JsonTool::GetInt(j, "t", -1), 1);
  EXPECT_EQ(JsonTool::GetInt(j, "f", -1), 0);
  EXPECT_EQ(JsonTool::GetInt(j, "o", -1), -1);
  EXPECT_EQ(JsonTool::GetInt(j, "arr", -1), -1);
  EXPECT_EQ(JsonTool::GetInt(j, "big", -1), 1);  // the low 32 bits of a long
  EXPECT_EQ(JsonTool::GetInt(j, "missing", 5), 5);
}

TEST(JsonTool, GetLongWidensIntsKeepsLongsAndRoundsDoubles) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it would come back changed if
  // longs passed through one. The ties 0.5 and 1.5 go to the even neighbours 0 and 2.
  eng::Json j = parse(R"({"i": 7, "l": 9007199254740993, "d": 0.5, "d2": 1.5, "s": "-1234567890123", "t": true})");
  EXPECT_EQ(JsonTool::GetLong(j, "i", -1), 7);
  EXPECT_EQ(JsonTool::GetLong(j, "l", -1), 9007199254740993LL);
  EXPECT_EQ(JsonTool::GetLong(j, "d", -1), 0);
  EXPECT_EQ(JsonTool::GetLong(j, "d2", -1), 2);
  EXPECT_EQ(JsonTool::GetLong(j, "s", -1), -1234567890123LL);
  EXPECT_EQ(JsonTool::GetLong(j, "t", -1), 1);
  EXPECT_EQ(JsonTool::ToLong(parse("[1]"), 3), 3);
}

TEST(JsonTool, GetFloatAcceptsOnlyDigitsPointAndALeadingMinusInText) {
  // A misplaced minus, an exponent or a second point rejects the whole text. Empty text gives the
  // fallback here, where GetInt gives 0.
  eng::Json j = parse(R"({"s1": "-1.25", "s2": "1-2", "s3": "1e5", "s4": "", "s5": "1.2.3", "t": true, "i": 3,
                          "d": 0.1, "o": []})");
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "s1", 9), -1.25f);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "s2", 9), 9);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "s3", 9), 9);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "s4", 9), 9);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "s5", 9), 9);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "t", 9), 1.0f);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "i", 9), 3.0f);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "d", 9), 0.1f);
  EXPECT_FLOAT_EQ(JsonTool::GetFloat(j, "o", 9), 9);
}

TEST(JsonTool, GetStringGivesTextOfAnyScalar) {
  // The double 2.0 loses its fraction and reads "2", and booleans are written with a capital
  // letter.
  eng::Json j = parse(R"({"n": 5, "l": 12345678901, "d": 0.1, "d2": 2.0, "s": "x", "b": false})");
  EXPECT_EQ(JsonTool::GetString(j, "missing", "dflt"), "dflt");
  EXPECT_EQ(JsonTool::GetString(j, "n", ""), "5");
  EXPECT_EQ(JsonTool::GetString(j, "l", ""), "12345678901");
  EXPECT_EQ(JsonTool::GetString(j, "d", ""), "0.1");
  EXPECT_EQ(JsonTool::GetString(j, "d2", ""), "2");
  EXPECT_EQ(JsonTool::GetString(j, "s", ""), "x");
  EXPECT_EQ(JsonTool::GetString(j, "b", ""), "False");
}

TEST(JsonTool, ANonObjectHasNoMembers) {
  eng::Json a = parse("[1, 2]");
  EXPECT_FALSE(JsonTool::ContainsKey(a, "0"));
  EXPECT_EQ(JsonTool::GetInt(a, "0", 4), 4);
  EXPECT_EQ(JsonTool::GetInt(eng::Json(), "x", 4), 4);
}

}  // namespace
}  // namespace farm
