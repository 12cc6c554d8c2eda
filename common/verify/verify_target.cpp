/*
 * Runs two rounds of a linear congruential generator over the seed, giving x within ±319 and y
 * from -449 to 149.
 */
#include "common/verify/verify_target.h"

namespace farm {
namespace {

int64_t wrapMulAdd(int64_t x, int64_t m, int64_t a) { return int64_t(uint64_t(x) * uint64_t(m) + uint64_t(a)); }

}  // namespace

std::pair<int64_t, int64_t> VerifyHolePosition(int64_t seed, int64_t m, int64_t a, int64_t n) {
  if (n <= 0) return {0, 0};
  int64_t s1 = wrapMulAdd(seed, m, a) % n;
  int64_t s2 = wrapMulAdd(s1, m, a) % n;
  return {s1 % 320, s2 % 300 - 150};
}

}  // namespace farm
