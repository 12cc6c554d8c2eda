#pragma once
#include <cstdint>

namespace eng {

// PCG32 (XSH-RR, 64-bit state) with range mappings of our own, so a seed gives the same
// draws on every compiler, library and platform. Not thread-safe; one owner per generator.
class Random {
 public:
  explicit Random(int32_t seed = 0) { reseed(seed); }
  // Seeded from the operating system's entropy, so generators made in the same clock tick differ.
  static Random fresh();

  void reseed(int32_t seed);
  uint32_t nextU32();
  // Uniform in [min, max); `min` when max <= min.
  int32_t nextInt(int32_t min, int32_t max);
  // Uniform in [min, max], both ends reachable; the bounds may come in either order.
  float nextFloat(float min, float max);

 private:
  Random(uint64_t state, uint64_t stream) { seed(state, stream); }
  void seed(uint64_t state, uint64_t stream);
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

}  // namespace eng
