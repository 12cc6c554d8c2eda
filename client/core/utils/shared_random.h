#pragma once
#include "engine/random/random.h"

namespace farm {

// The game's one seedable generator. Some features re-seed it for a reproducible draw (the gold
// roll of a crop) and then seed it again from the clock, so a draw that must not repeat takes
// its own generator instead.
struct SharedRandom {
  static eng::Random& Get();
  // Seeds it with the current time in seconds.
  static void ReseedFromClock();
};

}  // namespace farm
