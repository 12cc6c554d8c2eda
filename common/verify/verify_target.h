#pragma once
#include <cstdint>
#include <utility>

#include "common/settings/settings.h"

namespace farm {

// The hole of the slider verification, derived from the seed the login answer carries
// ("verification_check") and the constants both the client and the game server read from the
// settings: s1 = (seed × m + a) mod n, s2 = (s1 × m + a) mod n, x = s1 mod 320,
// y = s2 mod 300 − 150. The products wrap in 64 bits as the server's signed arithmetic did, and
// remainders keep the sign of the dividend, so a negative seed gives a negative x.
// A modulus of 0 or less gives (0, 0).
std::pair<int64_t, int64_t> VerifyHolePosition(int64_t seed, int64_t m, int64_t a, int64_t n);
inline std::pair<int64_t, int64_t> VerifyHolePosition(int64_t seed, const VerifyConstants& v) {
  return VerifyHolePosition(seed, v.m, v.a, v.n);
}

}  // namespace farm
