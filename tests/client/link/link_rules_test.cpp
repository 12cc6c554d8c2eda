/*
 * Checks the rules of the link game as plain data and functions, with no scene, app or server.
 * Boards are written as four strings, turned into a LinkBoard by one helper, and then asked for
 * chains or made to fall. The score, bar, percentage and praise tables are checked at the values
 * where they change. The envelope counter and the random cells draw from generators with fixed
 * seeds, so a run gives the same result each time. Coordinates count x from the left and y from
 * the bottom, so y = 3 is the top row.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/link/eliminate_config.h"
#include "client/link/link_board.h"
#include "engine/random/random.h"

namespace farm {
namespace {

// Rows are written top row first, as the board looks; '.' is an empty entry.
LinkBoard Board(const std::vector<std::string>& rows) {
  // The loops below read all W × H characters without a check, so callers must pass four rows of
  // five.
  LinkBoard b;
  for (int r = 0; r < LinkBoard::H; ++r)
    for (int x = 0; x < LinkBoard::W; ++x) {
      char c = rows[size_t(r)][size_t(x)];
      // Row 0 of the text is the top of the board, so it is stored at y = H - 1 and the last
      // string lands at y = 0. A digit is the numeric value of the cell's type, and 0 means an
      // empty entry.
      b.Set(x, LinkBoard::H - 1 - r, c == '.' ? 0 : c - '0');
    }
  return b;
}

// 2 × 2 tiles of four types: no cell has a neighbour of its own type.
const std::vector<std::string> kDead = {"34343", "12121", "34343", "12121"};

TEST(LinkRules, NeighboursAreTheEightSurroundingCellsDiagonalsIncluded) {
  struct Case {
    int ax, ay, bx, by;
    bool neighbour;
  } cases[] = {
      {1, 1, 2, 1, true},  {1, 1, 0, 0, true},  {1, 1, 2, 2, true},  {1, 1, 0, 2, true},  {1, 1, 1, 0, true},
      {1, 1, 1, 1, false},  // the cell itself
      {1, 1, 3, 1, false},  // two columns away
      {1, 1, 1, 3, false},  // two rows away
      {0, 0, 2, 2, false},  // two steps diagonally
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNeighbour(c.ax, c.ay, c.bx, c.by), c.neighbour) << c.ax << c.ay << " " << c.bx << c.by;
}

// A path may bend and run diagonally, but it cannot jump. In the bottom row "11211" the pairs end
// at columns 1 and 3, two apart, so neither can grow to three. In the V case the 4s at (1,1),
// (2,0) and (3,1) touch corner to corner and do form a chain.
TEST(LinkRules, ABoardIsAliveExactlyWhenThreeCellsOfOneTypeFormAPath) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool alive;
  } cases[] = {
      {"no two neighbours alike", kDead, false},
      {"a pair only", {"34343", "12121", "34343", "11212"}, false},
      {"two pairs two columns apart", {"34343", "12121", "34343", "11211"}, false},
      {"three in a row", {"34343", "12121", "34343", "11121"}, true},
      {"three in a column", {"34343", "14121", "14343", "12121"}, true},
      {"an L across a corner", {"34343", "12121", "14343", "11242"}, true},
      {"a diagonal line", {"34343", "12421", "34343", "42124"}, true},
      {"a V through the middle", {"34343", "12121", "34343", "12421"}, true},
      {"the first deal", {"22212", "11112", "22122", "22122"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Board(c.rows).HasChain(), c.alive) << c.what;
}

TEST(LinkRules, EmptyEntriesNeverCountAsACellOfAnyType) {
  // Mid-clear: the three 1s at the bottom left are gone; what is left has no chain, and the
  // empty entries neither match each other nor a type.
  LinkBoard b = Board({"34343", "12121", "34343", "...21"});
  // Type 0 is also the value of an empty entry, so a plain comparison would match here. The answer
  // must still be no, or cleared entries would form chains among themselves.
  EXPECT_FALSE(b.CheckSame(0, 0, 0));
  EXPECT_FALSE(b.CheckSame(0, 0, 1));
  EXPECT_FALSE(b.CheckOneItem(0, 0));
  EXPECT_FALSE(b.HasChain());
  EXPECT_TRUE(b.AnyEmpty());
  // Coordinates just past the left, right and top edges answer false, so a search may ask about
  // the neighbours of an edge cell without checking the range first.
  EXPECT_FALSE(b.CheckSame(-1, 0, 3));
  EXPECT_FALSE(b.CheckSame(5, 0, 3));
  EXPECT_FALSE(b.CheckSame(0, 4, 3));
}

// Refill is the number of entries left empty at the top of each column, and a move is one cell
// that changed its row. In the row case three columns each lower three cells by one, hence 9
// moves. In the gaps case column 0 holds 1 above 3 with holes between: the 3 drops to y = 0 and
// the 1 to y = 1, leaving two entries to refill.
TEST(LinkRules, CellsFallOverTheClearedEntriesAndEachColumnIsRefilledFromTheTop) {
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    std::array<int, 5> refill;
    size_t moves;
  } cases[] = {
      {"three of one column: the fourth drops to the bottom", {"21343", ".2121", ".4343", ".2121"},
       {".1343", ".2121", ".4343", "22121"}, {3, 0, 0, 0, 0}, 1},
      {"a row: nothing falls, one new cell per column", {"34343", "12121", "34343", "...21"},
       {"...43", "34321", "12143", "34321"}, {1, 1, 1, 0, 0}, 9},
      {"gaps between cells keep the cells' order", {"13434", ".2121", "3.343", ".2121"},
       {"..434", ".3121", "12343", "32121"}, {2, 1, 0, 0, 0}, 4},
      {"nothing cleared", kDead, kDead, {0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    LinkBoard b = Board(c.before);
    std::vector<LinkBoard::Move> moves;
    std::array<int, 5> refill{};
    b.Fall(moves, refill);
    LinkBoard want = Board(c.after);
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 4; ++y) EXPECT_EQ(b.At(x, y), want.At(x, y)) << c.what << " at " << x << "," << y;
    EXPECT_EQ(refill, c.refill) << c.what;
    EXPECT_EQ(moves.size(), c.moves) << c.what;
    // Row 0 is the bottom, so a fall lowers y. A cell that stays where it is must not be listed as
    // a move.
    for (const auto& m : moves) EXPECT_LT(m.toY, m.fromY) << c.what;
  }
}

TEST(LinkRules, TheFirstDealHasTheGuidesThreeQieZiAcrossTheTopRow) {
  // The table is indexed by column first and then by row from the bottom, so [0][3] to [2][3] are
  // the three leftmost cells of the top row.
  const auto& d = EliminateConfig::GetDefaultConfig();
  EXPECT_EQ(d[0][3], VegType::QieZi);
  EXPECT_EQ(d[1][3], VegType::QieZi);
  EXPECT_EQ(d[2][3], VegType::QieZi);
  EXPECT_EQ(d[3][3], VegType::YuMi);
  EXPECT_EQ(d[2][0], VegType::YuMi);
  EXPECT_EQ(d[4][0], VegType::QieZi);
}

TEST(LinkRules, RandomCellsAreTheFourLinkTypesInEqualShare) {
  eng::Random random(42);
  std::map<VegType, int> seen;
  for (int i = 0; i < 40000; ++i) ++seen[EliminateConfig::GetRandomVeg(random)];
  // Checked before the loop, because seen[t] would insert a missing type with a count of 0.
  ASSERT_EQ(seen.size(), 4u);
  for (VegType t : {VegType::YuMi, VegType::FanQie, VegType::QieZi, VegType::JuanXC}) {
    // 40000 draws over four types give 10000 each on average. The allowed 500 either way is more
    // than five standard deviations, about 87 each.
    EXPECT_GT(seen[t], 9500);
    EXPECT_LT(seen[t], 10500);
  }
}

TEST(LinkScoring, ChainsScoreTheSumOfTheirCellsPoints) {
  struct Case {
    // Each further cell adds its own points: the fourth adds 230 - 165 = 65, and the 14th and 15th
    // add 120 each, which stays the value for later cells.
    int n, score;
  } cases[] = {{3, 165}, {4, 230}, {5, 295}, {6, 360}, {10, 670}, {13, 955}, {14, 1075}, {15, 1195}};
  for (const Case& c : cases) EXPECT_EQ(ChainScore(c.n), c.score) << c.n;
  EXPECT_EQ(EliminateConfig::GetScoreConfig(1), 50);
  EXPECT_EQ(EliminateConfig::GetScoreConfig(13), 100);
  EXPECT_EQ(EliminateConfig::GetScoreConfig(14), 120);
  EXPECT_EQ(EliminateConfig::GetScoreConfig(40), 120);
}

TEST(LinkScoring, TheBarNeedsMorePointsForEachFertilisation) {
  struct Case {
    // From the ninth fertilisation on the need stays at 100000. A negative count gets that highest
    // need too, not the cheap first bar.
    int manureCount, need;
  } cases[] = {{0, 1500}, {1, 12000}, {9, 100000}, {10, 100000}, {12, 100000}, {-1, 100000}};
  for (const Case& c : cases) EXPECT_EQ(EliminateConfig::GetSfConfig(c.manureCount), c.need) << c.manureCount;
}

TEST(LinkScoring, ThePercentageRoundsUpAndPassesOneHundredUncapped) {
  struct Case {
    // Rounding up means that 100% does not prove a full bar: 1499 of 1500 is 99.93% and already
    // reads 100. Likewise 670 of 100000 is 0.67% and reads 1.
    int score, need, percent;
  } cases[] = {{0, 1500, 0},     {165, 1500, 11},   {670, 1500, 45},      {1499, 1500, 100},
               {1500, 1500, 100}, {3000, 1500, 200}, {670, 100000, 1},    {3000000, 1500, 200000}};
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.score, c.need), c.percent) << c.score << "/" << c.need;
}

TEST(LinkScoring, EachChainLengthHasItsSoundAndWord) {
  struct Case {
    // The sound and the word change at different lengths: 5 has the new word with the old clip,
    // and 6 keeps that word with the second clip.
    int n;
    const char *clip, *animation, *word;
  } cases[] = {
      {3, "xiaochu1", "Good", "good"},           {4, "xiaochu1", "Good", "good"},
      {5, "xiaochu1", "Great", "great"},         {6, "xiaochu2", "Great", "great"},
      {7, "xiaochu2", "Accellent", "accellent"}, {8, "xiaochu2", "Accellent", "accellent"},
      {9, "xiaochu2", "amazing", "amazing"},     {10, "xiaochu2", "amazing", "amazing"},
      {11, "xiaochu2", "Unbelievable", "unbelievable"}, {20, "xiaochu2", "Unbelievable", "unbelievable"},
  };
  for (const Case& c : cases) {
    Praise p = PraiseFor(c.n);
    EXPECT_EQ(p.clip, c.clip) << c.n;
    EXPECT_EQ(p.animation, c.animation) << c.n;
    EXPECT_EQ(p.word, c.word) << c.n;
  }
}

TEST(LinkEnvelope, AfterAnEnvelopeEightClearsAreIgnoredThenTheSixthOrSeventhLongChainOpensTheNext) {
  eng::Random random(3);
  LinkEnvelopeCount count;
  count.ResetAfterEnvelope(random);
  ASSERT_TRUE(count.tartgetTimes == 6 || count.tartgetTimes == 7);
  int target = count.tartgetTimes;
  // Eight clears of any length, long ones included, count for nothing.
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(count.CountClear(i % 2 ? 12 : 3)) << i;
  EXPECT_EQ(count.triggerTimes, 0);
  // Then only chains of six or more count.
  EXPECT_FALSE(count.CountClear(5));
  EXPECT_EQ(count.triggerTimes, 0);
  // One long chain fewer than the target must not open anything. The chain of three that follows
  // neither counts nor sets the count back, so the next six completes the target.
  for (int i = 1; i < target; ++i) EXPECT_FALSE(count.CountClear(6)) << i;
  EXPECT_FALSE(count.CountClear(3));
  EXPECT_TRUE(count.CountClear(6));
}

// Unlike the reset after an envelope, a fresh deal leaves no clears to wait out. With 200 draws
// both targets are as good as certain to turn up.
TEST(LinkEnvelope, AFreshDealCountsLongChainsAtOnceAndTheTargetIsSixOrSeven) {
  eng::Random random(11);
  std::set<int> targets;
  for (int i = 0; i < 200; ++i) {
    LinkEnvelopeCount count;
    count.Reset(random);
    EXPECT_EQ(count.waitTimes, 0);
    EXPECT_EQ(count.triggerTimes, 0);
    targets.insert(count.tartgetTimes);
  }
  EXPECT_EQ(targets, (std::set<int>{6, 7}));
  LinkEnvelopeCount created;  // as the board is created: waiting, target 6
  EXPECT_EQ(created.waitTimes, 8);
  EXPECT_EQ(created.tartgetTimes, 6);
}

}  // namespace
}  // namespace farm
