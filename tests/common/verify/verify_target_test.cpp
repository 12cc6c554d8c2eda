// The slider-verification hole that the client places and the game server checks.
#include "common/verify/verify_target.h"

#include <gtest/gtest.h>

#include <string>

#include "server/game/game_server.h"
#include "tests/server/support/support.h"

namespace farm {
namespace {

TEST(VerifyHolePosition, SeedsGiveTheHoleWorkedOutWithWrappingSignedArithmetic) {
  struct Case {
    int64_t seed, x, y;
  };
  // Computed apart with arbitrary-precision integers, wrapped to 64 bits, remainders taking the
  // dividend's sign: m 48271, a 12345, n 2^31 - 1 (the development settings).
  const Case cases[] = {
      {0, 185, 90},
      {1, 136, 84},
      {123456789, 139, -95},
      {2147483646, 41, 96},        // the largest seed the server hands out
      {-5, -210, -180},            // a negative seed keeps its sign
      {int64_t(1) << 62, -263, -428},  // the product wraps
      {INT64_MAX, 43, 38},
      {INT64_MIN, -264, -399},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seed));
    EXPECT_EQ(VerifyHolePosition(c.seed, 48271, 12345, 2147483647), std::make_pair(c.x, c.y));
  }
  EXPECT_EQ(VerifyHolePosition(7, 1, 1, 0), std::make_pair(int64_t(0), int64_t(0))) << "no modulus";
}

TEST(VerifyHolePosition, TheServerAcceptsExactlyTheHoleItsSeedGives) {
  farmtest::Servers servers;
  for (int guest = 0; guest < 3; ++guest) {
    farmtest::GameClient client(servers.api(), farmtest::devSettings(), "verify-guest-" + std::to_string(guest));
    int64_t seed = client.guestLogin().data()["verification_check"].get<int64_t>();
    auto [x, y] = VerifyHolePosition(seed, client.settings.verify);
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 320);
    EXPECT_GE(y, -150);
    EXPECT_LT(y, 150);
    auto send = [&](int64_t vx, int64_t vy) {
      return client.call("real/verify", {{"verify_x", std::to_string(vx)}, {"verify_y", std::to_string(vy)}}).code();
    };
    EXPECT_EQ(send(x + 1, y), server::code::kVerifyFailed);
    EXPECT_EQ(send(x, y - 1), server::code::kVerifyFailed);
    EXPECT_EQ(send(x, y), 0);
  }
}

}  // namespace
}  // namespace farm
