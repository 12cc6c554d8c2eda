/*
 * Works out a crop's stage, tick reward and gold roll from the times the server sends. Those are
 * in seconds and are scaled to milliseconds before they are compared or divided.
 */
#include "client/play/land_growth.h"

#include "client/account/gconfig.h"
#include "client/core/utils/shared_random.h"

namespace farm {

LandGrowth ComputeGrowth(const LandInfoBean& info, int cdSeconds, float growCD, int64_t nowMs) {
  LandGrowth g;
  int64_t step = int64_t(double(growCD) * 1000.0);
  int64_t start = info.grow_ts * 1000;
  if (step > 0) {
    // Planted and growing from the same moment, with 60 seconds to maturity and 10 per tick, a
    // crop has 6 ticks. After 25 seconds 2 have passed, the next is due at 30, and a grow_reward
    // of 600 pays 100 each. It is Mini until 3 have passed, then Mid.
    g.ticks = (info.timestamp * 1000 + int64_t(cdSeconds) * 1000 - start) / step;
    g.passed = (nowMs - start) / step;
  }
  if (g.passed >= g.ticks) {
    g.status = LandStatus::Mature;
    return g;
  }
  g.onceReward = g.ticks > 0 ? int64_t(info.grow_reward) / g.ticks : 0;
  g.nextRewardTime = start + (g.passed + 1) * step;
  g.status = g.passed < g.ticks / 2 ? LandStatus::Mini : LandStatus::Mid;
  return g;
}

bool AnyCropGrowing(const Player& player, int64_t nowMs) {
  const auto& lands = player.Land().lands;
  for (size_t i = 0; i < lands.size(); ++i) {
    int index = int(i);
    const LandInfoBean& info = lands[i];
    // A zero timestamp marks a plot with nothing planted.
    if (info.timestamp == 0 || !GConfig::HasLand(index)) continue;
    if (nowMs >= (info.timestamp + GConfig::GetLandCD(index)) * 1000) continue;
    return true;
  }
  return false;
}

bool RollGold(int64_t timestamp, VegType type) {
  // 32-bit wrapping arithmetic on the low bits, done unsigned.
  uint32_t seed = uint32_t(uint64_t(timestamp)) + uint32_t(int(type)) * 10000u;
  eng::Random& rng = SharedRandom::Get();
  rng.reseed(int32_t(seed));
  return rng.nextInt(0, 100) < 10;
}

}  // namespace farm
