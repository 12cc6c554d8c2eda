#pragma once
#include <array>
#include <string_view>

#include "client/account/player.h"

namespace eng {
class Random;
}

namespace farm {

// The link game's fixed tables: the first deal, the four dealt types, the score tables and the
// link-envelope constants.
struct EliminateConfig {
  static constexpr int Width = 5;
  static constexpr int Height = 4;
  using Layout = std::array<std::array<VegType, Height>, Width>;  // [x][y], y = 0 is the bottom row

  // The first deal while the link guide is open: the top row starts with three QieZi for the
  // guide hand to drag across.
  static const Layout defaultConfig;
  static constexpr std::array<VegType, 4> vegRandoms = {VegType::YuMi, VegType::FanQie, VegType::QieZi,
                                                        VegType::JuanXC};
  static constexpr int triggerCount = 5;
  static constexpr int waitTimes = 8;
  static constexpr std::array<int, 14> scoreConfig = {50, 55, 60, 65, 65, 65, 70, 70, 85, 85, 85, 100, 100, 120};
  static constexpr std::array<int, 10> sfConfig = {1500, 12000, 15000, 20000, 25000, 30000, 40000, 50000, 80000, 100000};

  static const Layout& GetDefaultConfig() { return defaultConfig; }
  static VegType GetRandomVeg(eng::Random& random);
  // Points of the count-th cell of a chain (count ≥ 1); 120 from the 14th on.
  static int GetScoreConfig(int count);
  // Points of a full bar after `index` bar fertilisations; 100000 from the tenth on.
  static int GetSfConfig(int index);
};

// The points a chain of n cells adds: the sum of GetScoreConfig(1..n).
int ChainScore(int n);
// ceil(score / need × 100) in single precision, as the bar shows it before the 100 cap.
int ProgressPercent(int score, int need);

// What a clear of n cells sounds and says.
struct Praise {
  std::string_view clip;       // "xiaochu1" below 6 cells, else "xiaochu2"
  std::string_view animation;  // the praise word's animation on `spine_tips`
  std::string_view word;       // its sound
};
Praise PraiseFor(int n);

// The link red envelope's counting: long chains after a quiet spell open an envelope.
struct LinkEnvelopeCount {
  int triggerTimes = 0;  // long chains counted since the last envelope
  int tartgetTimes = 6;  // long chains that open the next one, 6 or 7
  int waitTimes = 8;     // clears still ignored

  // Back to counting at once: the state of a fresh deal.
  void Reset(eng::Random& random);
  // After an envelope: the next EliminateConfig::waitTimes clears are ignored.
  void ResetAfterEnvelope(eng::Random& random);
  // Counts the clear of a chain of n cells; true when it opens the envelope.
  bool CountClear(int n);
};

}  // namespace farm
