/*
 * Checks a seeded generator whose raw 32-bit draws are mapped to int and float ranges. Some tests
 * compare against fixed values, so a change to the algorithm, the seeding or a mapping shows up at
 * once. Others check the limits: an int range excludes its maximum, while a float range may return
 * either bound. Pairs of generators with equal seeds show whether two calls consume and map draws
 * alike.
 */
#include "engine/random/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace eng {
namespace {

TEST(Random, SeedFortyTwoGivesThePublishedPcg32Sequence) {
  Random r(42);
  const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(r.nextU32(), e);
}

// Pinned draws: a change here changes which crops give gold on existing saves.
TEST(Random, RangeMappingsArePinned) {
  Random r(1700000000);
  std::vector<int32_t> ints;
  for (int i = 0; i < 6; ++i) ints.push_back(r.nextInt(0, 100));
  EXPECT_EQ(ints, (std::vector<int32_t>{14, 26, 13, 24, 62, 96}));
  // Reseeding makes the floats independent of how many draws the ints took, and covers a negative
  // seed.
  r.reseed(-7);
  std::vector<float> floats;
  for (int i = 0; i < 3; ++i) floats.push_back(r.nextFloat(-320.f, -200.f));
  EXPECT_EQ(floats, (std::vector<float>{-246.088913f, -206.903549f, -202.074585f}));
}

TEST(Random, ReseedRestartsTheSequence) {
  Random a(123), b(999);
  std::vector<uint32_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(a.nextU32());
  b.reseed(123);
  for (uint32_t v : first) EXPECT_EQ(b.nextU32(), v);
  EXPECT_NE(Random(1).nextU32(), Random(2).nextU32());
}

TEST(Random, IntRangeCoversMinButNeverReturnsMax) {
  struct Case {
    int32_t min, max;
  } cases[] = {{0, 4}, {-3, 2}, {1500, 1503}, {INT32_MAX - 2, INT32_MAX}, {INT32_MIN, INT32_MIN + 3}};
  Random r(5);
  for (const auto& c : cases) {
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i) {
      int32_t v = r.nextInt(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      seen.insert(v);
    }
    // With at most five values per range, 400 draws are practically sure to hit each one: -3..2
    // must give exactly five, -3 to 1.
    EXPECT_EQ(seen.size(), static_cast<size_t>(int64_t{c.max} - c.min)) << c.min << ".." << c.max;
  }
}

TEST(Random, IntRangeOverTheWholeTypeDoesNotOverflow) {
  Random r(9);
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    // The span, 2^32 - 1, does not fit in a signed 32-bit int, so the width has to be computed in
    // a wider or unsigned type.
    int32_t v = r.nextInt(INT32_MIN, INT32_MAX);
    EXPECT_NE(v, INT32_MAX);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(Random, EmptyOrReversedIntRangeGivesMinWithoutDrawing) {
  Random r(3), untouched(3);
  EXPECT_EQ(r.nextInt(5, 5), 5);
  EXPECT_EQ(r.nextInt(10, 2), 10);
  // The twin with the same seed has drawn nothing, so equal output proves the two calls above used
  // up no draw.
  EXPECT_EQ(r.nextU32(), untouched.nextU32());
}

TEST(Random, FloatRangeAcceptsBoundsInEitherOrder) {
  Random a(77), b(77);
  for (int i = 0; i < 1000; ++i) {
    float up = a.nextFloat(-12.f, 30.f);
    float down = b.nextFloat(30.f, -12.f);
    // Equal seeds give equal draws, so swapping the bounds must lead to the very same float, not
    // just one in range.
    ASSERT_EQ(up, down);
    ASSERT_GE(up, -12.f);
    ASSERT_LE(up, 30.f);
  }
  EXPECT_EQ(a.nextFloat(2.5f, 2.5f), 2.5f);
}

TEST(Random, FloatRangeReachesBothEnds) {
  // 24-bit steps: a few million draws would be needed to hit an end by chance, so check the
  // mapping's extremes through a tiny range where rounding lands on the bounds.
  Random r(11);
  bool low = false, high = false;
  for (int i = 0; i < 2000; ++i) {
    // The upper bound is the next float after 1, so each result can only be one of the two ends.
    float v = r.nextFloat(1.f, 1.0000001f);
    low |= v == 1.f;
    high |= v == 1.0000001f;
  }
  EXPECT_TRUE(low && high);
}

TEST(Random, FreshGeneratorsDiffer) {
  Random a = Random::fresh(), b = Random::fresh();
  bool differ = false;
  // A single draw could match by chance, so four are compared and one difference is enough.
  for (int i = 0; i < 4; ++i) differ |= a.nextU32() != b.nextU32();
  EXPECT_TRUE(differ);
}

}  // namespace
}  // namespace eng
