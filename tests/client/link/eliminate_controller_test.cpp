/*
 * Plays the link board through pointer samples and checks the rules for dealing, chains, clears,
 * falls and score. A test calls Deal before it touches the board; after that Drag, SlideTo and
 * Lift move one shared pointer, and the board's cells, score and progress text are read back.
 * Cells are addressed as column 0 to 4 and row 0 to 3, with row 0 at the bottom. The lengths
 * passed to run decide which stage of a clear a check sees.
 */
#include "client/link/eliminate_controller.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/core/local_data.h"
#include "client/link/eliminate_attr.h"
#include "engine/anim/skeleton.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "tests/client/link/link_fixture.h"

namespace farm {
namespace {

using LinkBoardTest = testing::LinkSceneTest;

// Rows are written top first, as SetTypes reads them. Types 1 and 2 alternate on rows 0 and 2, 3
// and 4 on rows 1 and 3, so no two neighbours match, diagonals included, and no chain exists.
const std::vector<std::string> kDead = {"34343", "12121", "34343", "12121"};

TEST_F(LinkBoardTest, TheFirstDealIsTheGuideLayoutWithTheHandOverTheTopRow) {
  ASSERT_NE(board, nullptr);
  Deal();
  ExpectWholeBoard("dealt");
  const auto& layout = EliminateConfig::GetDefaultConfig();
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Type(x, y), layout[size_t(x)][size_t(y)]) << x << "," << y;
  eng::Node* hand = board->guide.get();
  ASSERT_NE(hand, nullptr);
  EXPECT_TRUE(hand->activeSelf());
  Drag({{0, 3}}, false);
  EXPECT_FALSE(hand->activeSelf()) << "the first press ends the guide";
  Lift();
}

TEST_F(LinkBoardTest, OnceTheGuideIsDoneEveryDealIsRandom) {
  Deal(true);
  ExpectWholeBoard("dealt");
  int same = 0;
  const auto& layout = EliminateConfig::GetDefaultConfig();
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 4; ++y) same += Type(x, y) == layout[size_t(x)][size_t(y)];
  // Single cells may match the layout by chance, so the check fails only when all 20 match.
  EXPECT_LT(same, 20);
  EXPECT_FALSE(board->guide.get()->activeSelf());
}

TEST_F(LinkBoardTest, ADragGreysOtherTypesAndATwoCellChainClearsNothing) {
  Deal();
  Drag({{0, 3}, {1, 3}}, false);
  EXPECT_TRUE(board->IsHandDown());
  EXPECT_EQ(board->SelectList().size(), 2u);
  EXPECT_FALSE(Cell(3, 3)->canSelect) << "YuMi is greyed out under a QieZi drag";
  EXPECT_TRUE(Cell(4, 3)->canSelect);
  Lift();
  EXPECT_FALSE(board->IsHandDown());
  EXPECT_EQ(toastText(), "至少连起3个相同的蔬菜才能消除") << "the release says why nothing cleared";
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 4; ++y) {
      EXPECT_TRUE(Cell(x, y)->canSelect);
      EXPECT_FALSE(Cell(x, y)->isSeleced);
      EXPECT_EQ(Cell(x, y)->inListIndex, 0);
    }
  EXPECT_EQ(board->currentScore, 0);
  EXPECT_EQ(Percent(), "0%");
}

TEST_F(LinkBoardTest, BackOntoThePreviousCellUndoesTheLastStepButOlderCellsAreIgnored) {
  Deal();
  // The QieZi block at the bottom left: right, up, left, then back onto the first cell.
  Drag({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false);
  ASSERT_EQ(board->SelectList().size(), 4u) << "the first cell of the chain is not taken twice";
  SlideTo(1, 1);  // back onto the second-to-last cell
  ASSERT_EQ(board->SelectList().size(), 3u);
  EXPECT_FALSE(Cell(0, 1)->isSeleced);
  EXPECT_TRUE(Cell(0, 1)->canSelect);
  Lift();
  EXPECT_EQ(board->currentScore, 165);
}

TEST_F(LinkBoardTest, ADiagonalStepLinksButACellTwoColumnsAwayDoesNot) {
  Deal();
  auto& ptr = app().pointer();
  Drag({{0, 0}}, false);
  // SlideTo would cross (1,0), a QieZi next to the start, and link it; a single sample at the
  // target skips the cells between.
  ptr.beginFrame();
  ptr.move(Centre(3, 0));  // a jump straight onto a QieZi three columns away
  frames(1);
  EXPECT_EQ(board->SelectList().size(), 1u);
  Lift();
  Drag({{0, 1}, {1, 0}, {0, 0}});  // the first step is diagonal
  EXPECT_EQ(board->currentScore, 165);
}

TEST_F(LinkBoardTest, AClearDropsTheCellsAboveAndRefillsTheColumnFromTheTop) {
  Deal();
  EliminateAttr* top = Cell(2, 3);  // QieZi above three YuMi
  Drag({{2, 0}, {2, 1}, {2, 2}});
  EXPECT_TRUE(board->IsEliminateing());
  EXPECT_EQ(Cell(2, 0), nullptr) << "cleared entries are empty until the fall";
  EXPECT_EQ(Percent(), "11%");
  EXPECT_EQ(LocalData::GetInt(PrefKey::EliminateScore), 165);
  // At this point the entries are already refilled while the nodes are still moving, so the grid
  // is checked by entry and the motion by world position.
  run(0.36);
  EXPECT_EQ(Cell(2, 0), top) << "the fourth cell fell to the bottom";
  EXPECT_EQ(top->node()->name(), "2-0");
  for (int y = 1; y < 4; ++y) ASSERT_NE(Cell(2, y), nullptr);
  // The new cells start above the board in order and fall into place.
  EXPECT_GT(Cell(2, 1)->node()->worldPosition().y, Centre(2, 3).y);
  EXPECT_GT(Cell(2, 3)->node()->worldPosition().y, Cell(2, 2)->node()->worldPosition().y);
  EXPECT_TRUE(board->IsEliminateing());
  run(0.06);
  EXPECT_FALSE(board->IsEliminateing()) << "a new drag may start 0.4 s after the release";
  run(0.6);
  for (int y = 0; y < 4; ++y) EXPECT_NEAR(Cell(2, y)->node()->worldPosition().y, Centre(2, y).y, 0.5f);
  ExpectWholeBoard("after the fall");
  run(1);
  // Cleared cells went back to the pool: 20 cells on the board, the rest idle.
  int onBoard = 0;
  eng::Node* items = board->itemParent.get();
  for (size_t i = 0; i < items->childCount(); ++i)
    if (items->child(i)->getComponent<EliminateAttr>()) ++onBoard;
  EXPECT_EQ(onBoard, 20);
}

TEST_F(LinkBoardTest, ADeadBoardIsDealtAgainAboutNineTenthsOfASecondAfterTheClearThatLeftIt) {
  Deal(true);
  SetTypes({"34343", "12121", "34343", "11121"});
  Drag({{0, 0}, {1, 0}, {2, 0}});
  run(0.4);  // the fall has run; make what is left dead
  // SetTypes writes through every cell pointer, so it has to wait until the fall has filled the
  // gaps. The board is made dead by hand, before the check looks at it.
  SetTypes(kDead);
  EliminateAttr* before = Cell(4, 3);
  run(0.4);
  EXPECT_EQ(Cell(4, 3), before) << "0.8 s after the clear the board is still the old one";
  run(0.15);
  EXPECT_TRUE(board->Snapshot().AnyEmpty()) << "0.95 s after the clear the old cells are gone";
  run(0.6);
  ExpectWholeBoard("dealt again");
  run(6);  // a new deal without a chain is dealt again too, 1 s later each time
  ExpectWholeBoard("settled");
  EXPECT_TRUE(board->Snapshot().HasChain());
}

TEST_F(LinkBoardTest, ASecondChainWithinTheClearingTimeNeverLetsTheFirstCheckJudgeAHalfEmptyBoard) {
  Deal();
  Drag({{2, 0}, {2, 1}, {2, 2}});  // t = 0: three YuMi of column 2
  run(0.45);
  // The 0.45 s wait is past the 0.4 s lock, so a new drag is taken. It is held, so that the second
  // clear starts later, when Lift runs.
  Drag({{0, 0}, {1, 0}, {0, 1}}, false);
  run(0.1);
  Lift();  // t ≈ 0.6: the second clear empties three more entries
  ASSERT_TRUE(board->Snapshot().AnyEmpty());
  std::vector<EliminateAttr*> left;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 4; ++y)
      if (EliminateAttr* c = Cell(x, y)) {
        // The formula gives 1 and 2 on even rows and 3 and 4 on odd ones, the pattern of kDead;
        // for example (1,1) becomes 1 + 2 + 1 = 4. A check that ignored the empty entries would
        // find no chain and deal again, throwing these cells out of the grid.
        c->Init(VegType(x % 2 + 2 * (y % 2) + 1), x, y, false);  // what is left has no chain
        left.push_back(c);
      }
  run(0.32);  // t ≈ 0.93: the first clear's check has run, the second's fall has not
  for (EliminateAttr* c : left) EXPECT_TRUE(board->InGrid(c)) << "no deal under a clear still running";
  run(3);
  ExpectWholeBoard("after both clears");
}

TEST_F(LinkBoardTest, TheBarShowsTheRoundedUpShareOfTheNextFertilisation) {
  Deal();
  // The text is score over target, rounded up and capped at 100: 670 / 1500 = 44.7 gives 45, and
  // 1499 / 1500 = 99.9 gives 100 and already shows the bar as full. The target depends on the
  // fertilisations done: after one it is 12000, so 1500 points are 12.5, shown as 13.
  struct Case {
    int manureCount, score;
    const char* text;
    bool full;
  } cases[] = {{0, 670, "45%", false}, {0, 1499, "100%", true}, {0, 1500, "100%", true},
               {0, 4000, "100%", true}, {12, 670, "1%", false},   {1, 1500, "13%", false}};
  eng::Node* full = board->spine_bar.get();
  auto* spine = board->btn_sf->node()->getComponent<eng::SkeletonAnimation>();
  for (const Case& c : cases) {
    Player::Get().SetManureCount(c.manureCount);
    board->currentScore = c.score;
    board->SetProgressUI();
    EXPECT_EQ(Percent(), c.text) << c.score;
    EXPECT_EQ(full->activeSelf(), c.full) << c.score;
    EXPECT_EQ(spine->currentAnimation(), c.full ? "2" : "1") << c.score;
  }
}

TEST_F(LinkBoardTest, TheScoreSurvivesARestartThroughTheStoredValue) {
  // Stored before Deal, because the board takes its starting score from this value while it is set
  // up. 1335 / 1500 is 89 %, and one three-cell clear of 165 lands exactly on 1500.
  LocalData::SetInt(PrefKey::EliminateScore, 1335);
  Deal();
  EXPECT_EQ(Percent(), "89%");
  Drag({{0, 3}, {1, 3}, {2, 3}});
  EXPECT_EQ(board->currentScore, 1500);
  EXPECT_EQ(Percent(), "100%");
  EXPECT_TRUE(board->spine_bar.get()->activeSelf());
  EXPECT_EQ(LocalData::GetInt(PrefKey::EliminateScore), 1500);
}

}  // namespace
}  // namespace farm
