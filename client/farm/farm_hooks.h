#pragma once
// What the farm asks of features that sit beside it: the red-envelope offer and result, and the
// reward popup. The main controller fills these in when it starts; an empty hook does nothing.
#include <cstdint>
#include <functional>

#include "client/account/player.h"

namespace farm {

struct FarmHooks {
  using Action = std::function<void()>;
  // The harvest offer (type Harvest): `video` runs once the player watched the video.
  std::function<void(bool isGold, Action video)> ShowHarvestOffer;
  // The result of one plot's harvest (one vegetable of `type`); `closed` runs when it closes.
  std::function<void(bool isGold, int chips, VegType type, Action closed)> ShowHarvestResult;
  // The result of a harvest of all `num` mature plots.
  std::function<void(int chips, int num, Action closed)> ShowClaimAllResult;
  // The reward popup with a red-envelope amount.
  std::function<void(int64_t amount)> ShowSpinReward;
  // A rewarded video of placement `adType`; `completed` runs after a completed video. Without
  // an ad centre the reward is granted at once, as off the phone.
  std::function<void(int adType, Action completed)> PlayRewardVideo;

  static FarmHooks& Get();
};

}  // namespace farm
