/*
 * Holds the link game's rules that need no scene: the first deal, table lookups, chain points, bar
 * percentage, praise and the count towards an envelope. Lookups past a table's end give its last
 * entry.
 */
#include "client/link/eliminate_config.h"

#include <cmath>

#include "engine/random/random.h"

namespace farm {
namespace {
constexpr VegType Y = VegType::YuMi;
constexpr VegType Q = VegType::QieZi;
}  // namespace

// Each line is a column from bottom to top, so the last entries form the top row: Q, Q, Q, Y, Q.
const EliminateConfig::Layout EliminateConfig::defaultConfig = {{
    {Q, Q, Y, Q},
    {Q, Q, Y, Q},
    {Y, Y, Y, Q},
    {Q, Q, Y, Y},
    {Q, Q, Q, Q},
}};

VegType EliminateConfig::GetRandomVeg(eng::Random& random) {
  return vegRandoms[size_t(random.nextInt(0, int32_t(vegRandoms.size())))];
}

int EliminateConfig::GetScoreConfig(int count) {
  // Counts start at 1 and indices at 0, so count 3 reads entry 2, which is 60; 0 is treated as 1.
  if (count >= 0 && count < int(scoreConfig.size())) return scoreConfig[size_t(count > 0 ? count - 1 : 0)];
  return scoreConfig.back();
}

int EliminateConfig::GetSfConfig(int index) {
  if (index >= 0 && index < int(sfConfig.size())) return sfConfig[size_t(index)];
  return sfConfig.back();
}

int ChainScore(int n) {
  // A chain of 3 adds 50 + 55 + 60 = 165.
  int sum = 0;
  for (int i = 1; i <= n; ++i) sum += EliminateConfig::GetScoreConfig(i);
  return sum;
}

int ProgressPercent(int score, int need) {
  if (need <= 0) return 100;
  // Rounding up makes 1490 of 1500 read 100.
  float p = std::ceil(float(score) / float(need) * 100.f);
  // A score far past the bar would not fit an int; the bar only ever shows up to 100.
  return p >= 1e9f ? 1000000000 : int(p);
}

Praise PraiseFor(int n) {
  std::string_view clip = n < 6 ? "xiaochu1" : "xiaochu2";
  if (n <= 4) return {clip, "Good", "good"};
  if (n <= 6) return {clip, "Great", "great"};
  if (n <= 8) return {clip, "Accellent", "accellent"};
  if (n <= 10) return {clip, "amazing", "amazing"};
  return {clip, "Unbelievable", "unbelievable"};
}

void LinkEnvelopeCount::Reset(eng::Random& random) {
  triggerTimes = 0;
  tartgetTimes = random.nextInt(6, 8);
  waitTimes = 0;
}

void LinkEnvelopeCount::ResetAfterEnvelope(eng::Random& random) {
  Reset(random);
  waitTimes = EliminateConfig::waitTimes;
}

// During the wait any clear uses up one count, whatever its length. Afterwards only chains of 6 or
// more count. Nothing is reset on true, so the caller has to do that.
bool LinkEnvelopeCount::CountClear(int n) {
  if (waitTimes > 0) {
    --waitTimes;
    return false;
  }
  if (n <= EliminateConfig::triggerCount) return false;
  ++triggerTimes;
  return triggerTimes >= tartgetTimes;
}

}  // namespace farm
