#pragma once
// The growth arithmetic of one plot, apart from its screen: everything follows from server
// time and the three numbers the server sends per crop, in integer milliseconds.
#include <cstdint>

#include "client/account/beans.h"
#include "client/account/player.h"

namespace farm {

enum class LandStatus : int { Default = 0, Lock = 1, Mini = 2, Mid = 3, Mature = 4 };

// One reading of a growing crop at `nowMs`.
struct LandGrowth {
  LandStatus status = LandStatus::Mini;  // Mini, Mid or Mature
  int64_t ticks = 0;                     // N: reward ticks of the whole growth
  int64_t passed = 0;                    // k: ticks passed by now
  int64_t onceReward = 0;                // chips of one tick; 0 when there are no ticks
  int64_t nextRewardTime = 0;            // ms of the next tick (while growing)
};

// `cdSeconds`: planting to maturity; `growCD`: seconds per tick. A tick length of 0 makes the
// crop mature. A growth shorter than one tick (or one whose ticks start after maturity) pays
// no ticks instead of dividing by zero.
LandGrowth ComputeGrowth(const LandInfoBean& info, int cdSeconds, float growCD, int64_t nowMs);

// Whether any plot of the player's farm holds a crop still growing at `nowMs` (a planted plot
// with timers that is not mature yet): fertiliser speeds growth, so with none it has nothing
// to act on.
bool AnyCropGrowing(const Player& player, int64_t nowMs);

// Whether the crop planted at `timestamp` on the plot of `type` gives a gold red envelope: the
// same crop always rolls the same, one crop in ten on average. It seeds the shared generator
// from the crop; the caller seeds it from the clock afterwards.
bool RollGold(int64_t timestamp, VegType type);

}  // namespace farm
