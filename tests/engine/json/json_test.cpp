#include "engine/json/json.h"

#include <gtest/gtest.h>

namespace {

std::string nested(int depth, const std::string& inner = "1") {
  return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

}  // namespace

TEST(Json, TextNestedPastTheLimitIsRefusedWithoutRecursingOverIt) {
  // Two hundred thousand levels overflowed the stack in the recursive copy every reader makes.
  auto deep = eng::parseJson(nested(200000), "answer");
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "answer: nested deeper than 256 levels");
  auto objects = eng::parseJson(std::string(100000, '{'), "answer");
  ASSERT_FALSE(objects.ok());
  EXPECT_NE(objects.error().message.find("nested deeper"), std::string::npos);

  auto at_limit = eng::parseJson(nested(eng::kMaxJsonDepth));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  eng::Json copy = *at_limit;
  EXPECT_EQ(copy, *at_limit);
  EXPECT_FALSE(eng::parseJson(nested(eng::kMaxJsonDepth + 1)).ok());
  EXPECT_FALSE(eng::parseJson(nested(9), "x", 8).ok());
}

TEST(Json, BracketsInsideTextsDoNotCount) {
  std::string brackets(1000, '[');
  auto j = eng::parseJson(R"({"a": ")" + brackets + R"(\"[[", "b": [[]]})");
  ASSERT_TRUE(j.ok()) << j.error().message;
  EXPECT_EQ((*j)["a"].get<std::string>(), brackets + "\"[[");
  // Unbalanced closers neither hide nor add depth; the parser still refuses the text.
  EXPECT_FALSE(eng::parseJson("]]]]" + nested(300)).ok());
  EXPECT_FALSE(eng::parseJson("[1]]]]").ok());
}
