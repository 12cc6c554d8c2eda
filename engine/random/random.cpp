#include "engine/random/random.h"

#include <cstring>

#include "engine/crypto/crypto.h"

namespace eng {
namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kDefaultStream = 54;
}  // namespace

Random Random::fresh() {
  uint8_t bytes[16];
  crypto::randomBytes(bytes, sizeof bytes);
  uint64_t state, stream;
  std::memcpy(&state, bytes, 8);
  std::memcpy(&stream, bytes + 8, 8);
  return Random(state, stream);
}

// The published PCG32 seeding: reseed(42) gives the reference sequence for (42, 54).
void Random::seed(uint64_t state, uint64_t stream) {
  state_ = 0;
  inc_ = (stream << 1) | 1u;
  nextU32();
  state_ += state;
  nextU32();
}

void Random::reseed(int32_t seed) { this->seed(static_cast<uint32_t>(seed), kDefaultStream); }

uint32_t Random::nextU32() {
  uint64_t old = state_;
  state_ = old * kMultiplier + inc_;
  auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int32_t Random::nextInt(int32_t min, int32_t max) {
  if (max <= min) return min;
  auto bound = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
  // Rejecting the short top slice keeps every value equally likely.
  uint32_t threshold = (0u - bound) % bound;
  uint32_t r;
  do r = nextU32();
  while (r < threshold);
  return static_cast<int32_t>(static_cast<int64_t>(min) + r % bound);
}

float Random::nextFloat(float min, float max) {
  if (max < min) {
    float t = min;
    min = max;
    max = t;
  }
  // 24 random bits over [0, 1] with both ends included; double keeps each step exact
  // enough that the float result is the same on every IEEE platform.
  double t = static_cast<double>(nextU32() >> 8) / 16777215.0;
  double v = static_cast<double>(min) + (static_cast<double>(max) - min) * t;
  auto f = static_cast<float>(v);
  if (f < min) return min;
  if (f > max) return max;
  return f;
}

}  // namespace eng
