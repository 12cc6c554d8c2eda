/*
 * Tests a TableView that creates cells only for rows near its window and reuses them. A Source
 * answers as both data source and delegate and records the calls, and registered factories count
 * the cells they make, so tests can tell a kept, a reused and a new cell apart. Loading sets row
 * sizes and reloads; a frame then runs starts, updates, late updates and layout. Positions are
 * distances from the content's start, whereas world y points up. With the default spacing of 10, a
 * row occupies its size plus a gap before its cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/base/log.h"
#include "engine/json/json.h"
#include "engine/scene/scene_loader.h"
#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

// A row that counts how often it was shown.
class RowCell : public TableViewCell {
 public:
  // The identifier must be the one its factory is registered under, since it decides which idle
  // queue the cell returns to.
  explicit RowCell(std::string id) : id_(std::move(id)) {}
  std::string reuseIdentifier() const override { return id_; }
  void setHighlighted() override { ++highlights; }
  void setSelected() override { ++selections; }
  void display() override { ++displays; }
  int displays = 0, highlights = 0, selections = 0;

 private:
  std::string id_;
};

// The order of the asked rows shows which cells were rebuilt, and the events keep highlight and
// select in the order they came. Tests swap idOf to change which kind of cell a row wants.
struct Source : TableViewDataSource, TableViewDelegate {
  Lifetime life;
  std::vector<float> sizes;
  std::function<std::string(int)> idOf = [](int) { return std::string("Row"); };
  std::vector<int> asked;  // rows whose cell was asked for, in order
  std::vector<std::string> events;
  int numberOfRowsInTableView(TableView&) override { return int(sizes.size()); }
  // Row sizes go out unaltered, negative and NaN included; the table does the limiting.
  float sizeForRowInTableView(TableView&, int row) override { return sizes[size_t(row)]; }
  TableViewCell* cellForRowInTableView(TableView& t, int row) override {
    asked.push_back(row);
    // Asks the table first, which hands out an idle cell of that identifier or calls the factory
    // if there is none.
    return t.reusableCellForRow(idOf(row), row);
  }
  void tableViewDidHighlightCellForRow(TableView&, int row) override { events.push_back("highlight " + std::to_string(row)); }
  void tableViewDidSelectCellForRow(TableView&, int row) override { events.push_back("select " + std::to_string(row)); }
};

// A 400 × 1000 vertical table at the canvas origin; cells come from factories that count.
struct TableFixture : ::testing::Test {
  World world;
  PointerDispatcher input{world};
  Node* canvas = canvasRoot(world, "Canvas");
  Node* tableNode = box(canvas, "Table", {0, 0, 400, 1000});
  TableView* table = tableNode->addComponent<TableView>();
  // Declared after the world, so it is destroyed before the table that points to it. The watch
  // passed along with the raw pointer in SetUp is tied to its Lifetime.
  Source source;
  int made = 0;

  void SetUp() override {
    for (const char* id : {"Row", "A", "B"})
      table->registerCellForReuseIdentifier(
          [this, id = std::string(id)](TableView&) {
            // Runs only when no idle cell fits, so this is the number of cells created, not the
            // number shown. The new node starts under the canvas and the table moves it into its
            // content.
            ++made;
            Node* n = canvas->createChild(id + std::to_string(made));
            n->addComponent<Image>();
            return n->addComponent<RowCell>(id);
          },
          id);
    table->setDataSource(&source, source.life.watch());
    table->setDelegate(&source, source.life.watch());
  }
  // Sizes must be in place before the reload, which asks the source for them.
  void load(std::vector<float> sizes) {
    source.sizes = std::move(sizes);
    ASSERT_TRUE(table->reloadData().ok());
  }
  // Layout comes last so that it sees the cells and spacers changed by the updates. Tests that
  // read a node's size or rectangle call this first.
  void frame() {
    world.runStarts();
    world.runUpdates(1.f / 60);
    world.runLateUpdates(1.f / 60);
    layoutPass(world);
  }
  std::set<int> liveRows() const {
    std::set<int> rows;
    // A row without a live cell gives null, so the set holds just the rows that currently have
    // one.
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->cellForRow(r)) rows.insert(r);
    return rows;
  }
  // Offset of the cell's top from the content's top, as laid out.
  float laidOutStart(int row) const {
    Node* c = table->cellForRow(row)->node();
    // With y pointing up, a top edge is y + h, and subtracting the cell's from the content's gives
    // a distance downwards. It needs a live cell and a finished layout.
    return table->content()->worldRect().y + table->content()->worldRect().h - (c->worldRect().y + c->worldRect().h);
  }
};

}  // namespace

// No reload and no frame has run, so adding the component alone must create these nodes. The
// container is inactive, which keeps the idle cells parked in it out of sight.
TEST_F(TableFixture, MakesItsOwnPartsAtCreation) {
  EXPECT_EQ(table->reusableContainer()->name(), "Reusable Cells Container");
  EXPECT_FALSE(table->reusableContainer()->activeSelf());
  EXPECT_EQ(table->content()->name(), "Table View Content");
  EXPECT_EQ(table->startPlaceHolder()->name(), "Start Place Holder");
  EXPECT_EQ(table->endPlaceHolder()->name(), "End Place Holder");
  EXPECT_EQ(table->startPlaceHolder()->parent(), table->content());
  ASSERT_TRUE(table->scroll());
  EXPECT_TRUE(table->scroll()->vertical);
  EXPECT_FALSE(table->scroll()->horizontal);
  EXPECT_TRUE(tableNode->getComponent<Mask>());
  EXPECT_TRUE(table->isEmpty());
}

TEST_F(TableFixture, RowsOccupyTheirSizePlusTheSpacingAndNeverLessThanZero) {
  table->padding = {0, 0, 5, 20};
  struct Case {
    // A row occupies its reported size plus 10, but at least 0: -5 gives 5, -10 and -25 give 0,
    // and NaN counts as 0 so that it cannot spread into the sums.
    float reported, occupies;
  } cases[] = {{163, 173}, {0, 10}, {-5, 5}, {-10, 0}, {-25, 0}, {NAN, 0}};
  std::vector<float> sizes;
  for (auto& c : cases) sizes.push_back(c.reported);
  load(sizes);
  double sum = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sum += cases[i].occupies;
    EXPECT_FLOAT_EQ(table->rowSize(int(i)), cases[i].occupies) << "reported " << cases[i].reported;
    EXPECT_FLOAT_EQ(table->cumulativeRowSize(int(i)), float(sum)) << i;
    // A row's position is the sum of the rows before it plus the start padding of 5; row 1 lies at
    // 173 + 5 = 178.
    EXPECT_FLOAT_EQ(table->positionForRow(int(i)), float(sum - cases[i].occupies + 5)) << i;
  }
  // The length adds the end padding of 20 to the row sum, but not the start padding.
  EXPECT_FLOAT_EQ(table->contentLength(), float(sum + 20));

  load(std::vector<float>(250, 163));
  EXPECT_FLOAT_EQ(table->contentLength(), 250 * 173 + 20);
  // The content size is the part that can be scrolled: the length minus the window of 1000.
  EXPECT_FLOAT_EQ(table->contentSize(), 250 * 173 + 20 - 1000);
  struct Find {
    float p;
    // The lookup works on cumulative sizes without the start padding, so 173 already belongs to
    // row 1. A boundary goes to the later row, and positions outside the list give the first or
    // last row.
    int row;
  } finds[] = {{0, 0}, {172.9f, 0}, {173, 1}, {1000, 5}, {250 * 173 - 1, 249}, {1e9f, 249}, {-5, 0}};
  for (auto& f : finds) EXPECT_EQ(table->findIndexOfRowAtPosition(f.p), f.row) << f.p;
}

TEST_F(TableFixture, CellsCoverOneWindowBeforeAndAfterAndTheSpacersTheRest) {
  load(std::vector<float>(250, 163));
  // Window 1000: rows whose ends lie past 0 up to the first ending past 2000.
  EXPECT_EQ(table->visibleRange(), (RowRange{0, 11}));
  EXPECT_EQ(liveRows().size(), 11u);
  EXPECT_EQ(table->cellForRow(3)->rowNumber(), 3);
  EXPECT_FALSE(table->startPlaceHolder()->activeSelf());
  ASSERT_TRUE(table->endPlaceHolder()->activeSelf());
  // The spacer stands for the 239 rows without cells, less 10 for the gap that the layout puts in
  // front of it.
  EXPECT_FLOAT_EQ(table->endPlaceHolder()->getComponent<LayoutElement>()->preferredHeight, 250 * 173 - 11 * 173 - 10);
  // Cells sit between the spacers, in row order.
  Node* content = table->content();
  // The start spacer is inactive here but keeps its place as first child, which is why row r is
  // child r + 1.
  EXPECT_EQ(content->child(0), table->startPlaceHolder());
  EXPECT_EQ(content->child(content->childCount() - 1), table->endPlaceHolder());
  for (int r = 0; r < 11; ++r) EXPECT_EQ(content->child(size_t(r + 1)), table->cellForRow(r)->node());
  frame();
  // Cells, gaps and spacer must add up to the full list, or the scroll range would change as cells
  // come and go.
  EXPECT_FLOAT_EQ(content->size().y, 250 * 173);
  EXPECT_FLOAT_EQ(table->cellForRow(4)->node()->size().y, 163);
  EXPECT_FLOAT_EQ(table->cellForRow(4)->node()->size().x, 400);
}

TEST_F(TableFixture, AScrollByLessThanAWindowCreatesOnlyTheEnteringRowsAndAJumpRebuilds) {
  load(std::vector<float>(250, 163));
  frame();
  float rowFiveBefore = laidOutStart(5);
  TableViewCell* five = table->cellForRow(5);
  source.asked.clear();

  table->setPosition(1300);  // window 1300..2300, extended 300..3300: rows 1 to 18
  frame();
  // Row 0 ends at 173, before 300, and drops out. Row 18 ends at 3287, and row 19 would end at
  // 3460, past 3300.
  EXPECT_EQ(table->visibleRange(), (RowRange{1, 18}));
  EXPECT_EQ(source.asked, (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(table->cellForRow(5), five);  // kept, not rebuilt
  EXPECT_EQ(table->idleCellCount("Row"), 0u);  // row 0's cell went idle and was reused
  // Eleven cells existed and eight rows entered, but one took row 0's cell: 11 + 8 - 1 = 18. This
  // works only if leaving rows are put away before entering ones are filled.
  EXPECT_EQ(made, 18);
  EXPECT_TRUE(table->startPlaceHolder()->activeSelf());
  // Row 5 stays where it was on the content while row 0 gives way to the start spacer.
  EXPECT_FLOAT_EQ(laidOutStart(5), rowFiveBefore);

  source.asked.clear();
  // The extended window 29000..32000 shares no row with the old one. It holds rows 167 to 183, so
  // all 17 are asked for again, and the 18 idle cells are enough for them.
  table->setPosition(30000);
  frame();
  RowRange far = table->visibleRange();
  EXPECT_GT(far.from, 19);
  ASSERT_EQ(source.asked.size(), size_t(far.count));
  EXPECT_EQ(source.asked.front(), far.from);
  EXPECT_EQ(liveRows(), ([&] {
              std::set<int> s;
              for (int r = far.from; r <= far.last(); ++r) s.insert(r);
              return s;
            })());
  EXPECT_LE(made, 20);  // idle cells first
  // The cell starts 10 after its row's position because the gap comes first.
  EXPECT_FLOAT_EQ(laidOutStart(far.from), table->positionForRow(far.from) + 10);
}

TEST_F(TableFixture, SetPositionIsClampedToTheLastRowsStart) {
  table->padding = {0, 0, 8, 0};
  table->setPosition(500);  // empty: nothing
  EXPECT_FLOAT_EQ(table->position(), 0);
  load(std::vector<float>(250, 163));
  struct Case {
    // The limit is the start of the last row, 249 * 173 + 8 = 43085, which is further than the
    // content length minus the window. NaN falls back to 0.
    float asked, got;
  } cases[] = {{1e9f, 249 * 173 + 8}, {-50, 0}, {400, 400}, {NAN, 0}};
  for (auto& c : cases) {
    table->setPosition(c.asked);
    // Read before the frame, which may move the list again; each case sets an absolute position,
    // so that does not carry over.
    EXPECT_FLOAT_EQ(table->position(), c.got) << c.asked;
    frame();
  }
}

TEST_F(TableFixture, ReloadingWithZeroRowsRemovesEveryCellAndKeepsTheContentLength) {
  load(std::vector<float>(40, 100));
  float length = table->contentLength();
  ASSERT_GT(table->liveCellCount(), 0u);
  size_t live = table->liveCellCount();
  load({});
  EXPECT_TRUE(table->isEmpty());
  EXPECT_EQ(table->liveCellCount(), 0u);
  EXPECT_EQ(table->visibleRange(), (RowRange{0, 0}));
  // Cells are parked, not destroyed: those that were live are now idle and are children of the
  // hidden container.
  EXPECT_EQ(table->idleCellCount("Row"), live);
  EXPECT_EQ(table->reusableContainer()->childCount(), live);
  // The length keeps its old value, so on an empty table it must not be taken as the size of the
  // current rows.
  EXPECT_FLOAT_EQ(table->contentLength(), length);
  frame();  // nothing to refresh, nothing breaks
  table->setPosition(300);
  EXPECT_FLOAT_EQ(table->position(), 0);
}

TEST_F(TableFixture, EachIdentifierDrawsFromItsOwnIdleQueueOldestFirst) {
  source.idOf = [](int row) { return std::string(row % 2 ? "B" : "A"); };
  // Six rows of 110 end at 660, well inside 2000, so each has a cell: A for the even rows, B for
  // the odd ones.
  load(std::vector<float>(6, 100));  // all six fit the extended window
  std::vector<TableViewCell*> first;
  for (int r = 0; r < 6; ++r) first.push_back(table->cellForRow(r));
  load({});
  EXPECT_EQ(table->idleCellCount("A"), 3u);
  EXPECT_EQ(table->idleCellCount("B"), 3u);
  // Rows 0..3 now all want "B": the B cells of rows 1, 3, 5 in the order they went idle, then a new one.
  source.idOf = [](int) { return std::string("B"); };
  load(std::vector<float>(4, 100));
  EXPECT_EQ(table->cellForRow(0), first[1]);
  EXPECT_EQ(table->cellForRow(1), first[3]);
  EXPECT_EQ(table->cellForRow(2), first[5]);
  // Six cells came from the first load and only row 3 found the B queue empty. The idle A cells
  // are not used as substitutes.
  EXPECT_EQ(made, 7);
  EXPECT_EQ(table->idleCellCount("A"), 3u);
  // An identifier without a factory gives null, and a second factory for a taken identifier is
  // refused.
  EXPECT_EQ(table->reusableCellForRow("unknown", 0), nullptr);
  EXPECT_FALSE(table->registerCellForReuseIdentifier([](TableView&) { return nullptr; }, "A"));
  EXPECT_FALSE(table->registerCellForReuseIdentifier([](TableView&) { return nullptr; }, ""));
}

TEST_F(TableFixture, ARowTallerThanThreeWindowsLeavesAnEmptyRangeWithoutError) {
  load({5000, 100, 100});
  // The extended window is 500..3500 while row 0 ends at 5010, so the range is empty although the
  // table has rows.
  table->setPosition(1500);  // the window lies inside row 0: no row ends in it
  LogCapture logs;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(logs.text(), "");
  // Now the extended window is 3950..6950, and rows 1 and 2, ending at 5120 and 5230, come back
  // from the empty range.
  table->setPosition(4950);
  frame();
  EXPECT_TRUE(table->cellForRow(1));
  EXPECT_TRUE(table->cellForRow(2));
}

TEST_F(TableFixture, WithoutTheHiddenContainerRemovingACellFailsByName) {
  load(std::vector<float>(30, 100));
  // The reload has to park the live cells in this container; without it the call reports a failed
  // Status.
  world.destroy(table->reusableContainer());
  Status s = table->reloadData();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message.find("Reusable Container can not be null !!!"), std::string::npos);
}

TEST_F(TableFixture, APressHighlightsAndScrollsTheRowIntoViewAndAClickSelects) {
  load(std::vector<float>(50, 163));
  frame();
  // Row 5 spans 875..1038 of the content: its end lies below the 1000-tall window.
  Rect r = table->cellForRow(5)->node()->worldRect();
  // A point 20 below the row's top edge, at 895 of the content, is still inside the window
  // although the row's lower end is not.
  Vec2 at{200, r.y + r.h - 20};
  input.press(at);
  input.release(at);
  // Highlight belongs to the press and select to the release. The delegate and the cell are both
  // told, once each.
  EXPECT_EQ(source.events, (std::vector<std::string>{"highlight 5", "select 5"}));
  auto* cell = static_cast<RowCell*>(table->cellForRow(5));
  EXPECT_EQ(cell->highlights, 1);
  EXPECT_EQ(cell->selections, 1);
  EXPECT_TRUE(table->animating());
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_FALSE(table->animating());
  // Scrolls just far enough for the row's end to meet the window's end: 1038 - 1000 = 38.
  EXPECT_FLOAT_EQ(table->position(), 5 * 173 + 173 - 1000);
}

TEST_F(TableFixture, TheWheelAndADragMoveTheListAndItsCells) {
  table->scrollSensitivity = 60;
  load(std::vector<float>(100, 90));
  frame();
  input.move({200, 500});
  input.wheel({0, -5});  // towards the user: further down the list
  frame();
  // Five notches of 60 make 300; a negative wheel value raises the position.
  EXPECT_NEAR(table->position(), 300, 0.5);
  input.press({200, 300});
  input.move({200, 400});  // the drag begins here, without a jump
  input.move({200, 900});
  frame();
  input.release({200, 900});
  // The drag counts from 400, where it began, to 900, and dragging up moves further down the list.
  EXPECT_NEAR(table->position(), 300 + 500, 1);
  float released = table->position();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_GT(table->position(), released);  // inertia carries it on
  RowRange v = table->visibleRange();
  // The row at the top of the window must have a cell, so the range has kept up with the inertia.
  EXPECT_TRUE(v.contains(table->findIndexOfRowAtPosition(table->position())));
}

TEST_F(TableFixture, AHorizontalTableLaysRowsLeftToRight) {
  // Orientation and size are set before the load, which builds the layout along the chosen axis.
  // Reported sizes now mean widths, and each cell fills the height of 300.
  table->layoutOrientation = TableViewLayoutOrientation::Horizontal;
  tableNode->setSizeDelta({1000, 300});
  load(std::vector<float>(30, 90));
  frame();
  EXPECT_TRUE(table->scroll()->horizontal);
  EXPECT_FALSE(table->scroll()->vertical);
  EXPECT_FLOAT_EQ(table->content()->size().x, 30 * 100);
  EXPECT_FLOAT_EQ(table->content()->size().y, 300);
  Node* c2 = table->cellForRow(2)->node();
  EXPECT_FLOAT_EQ(c2->size().x, 90);
  // Two rows of 90 + 10 come before it, then its own gap: 210.
  EXPECT_FLOAT_EQ(c2->worldRect().x - table->content()->worldRect().x, 2 * 100 + 10);
  table->setPosition(1500);
  frame();
  EXPECT_GT(table->visibleRange().from, 0);
}

TEST(TableViewScene, FieldsComeFromTheSceneAndReachTheScrollAreaAndLayout) {
  ComponentRegistry registry;
  registerUiComponents(registry);
  World world;
  SceneLoader loader{registry, FARM_SOURCE_DIR};
  auto doc = parseJson(R"({"nodes": [{"name": "List", "size": [600, 800], "components": [{"class": "TableView",
      "layoutOrientation": "horizontal", "interItemSpacing": 4, "padding": [1, 2, 3, 4], "inertia": false,
      "movementType": "clamped", "elasticity": 0.3, "scrollSensitivity": 50, "decelerationRate": 0.5,
      "scrollToHighlighted": false, "scrollingSpeed": 0.5}]}]})",
                       "list.json");
  ASSERT_TRUE(doc.ok());
  auto built = loader.build(world, *doc, "list.json", nullptr);
  ASSERT_TRUE(built.ok()) << built.error().message;
  auto* table = (*built)[0]->getComponent<TableView>();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->layoutOrientation, TableViewLayoutOrientation::Horizontal);
  EXPECT_FALSE(table->scrollToHighlighted);
  EXPECT_FLOAT_EQ(table->scrollingSpeed, 0.5f);
  // Succeeds even without a source. The scroll area and layout group are read only after this
  // call.
  ASSERT_TRUE(table->reloadData().ok());  // no data source: an empty table
  ScrollRect* scroll = table->scroll();
  EXPECT_TRUE(scroll->horizontal);
  EXPECT_FALSE(scroll->vertical);
  EXPECT_FALSE(scroll->inertia);
  EXPECT_EQ(scroll->movementType, MovementType::Clamped);
  EXPECT_FLOAT_EQ(scroll->elasticity, 0.3f);
  EXPECT_FLOAT_EQ(scroll->scrollSensitivity, 50);
  EXPECT_FLOAT_EQ(scroll->decelerationRate, 0.5f);
  // The group's kind follows the orientation, so a horizontal table has no vertical group to look
  // for.
  auto* group = table->content()->getComponent<HorizontalLayoutGroup>();
  ASSERT_TRUE(group);
  EXPECT_FLOAT_EQ(group->spacing, 4);
  EXPECT_FLOAT_EQ(group->padding.bottom, 4);
  EXPECT_EQ(group->childAlignment, Alignment::MiddleLeft);

  // Padding needs all four values; a shorter array fails the build.
  auto bad = parseJson(R"({"nodes": [{"name": "L", "components": [{"class": "TableView", "padding": [1]}]}]})", "bad.json");
  EXPECT_FALSE(loader.build(world, *bad, "bad.json", nullptr).ok());
}

TEST_F(TableFixture, AWheelStepOfTheHostMovesTheListThatFarPerNotch) {
  input.setWheelStep(60);
  load(std::vector<float>(100, 90));
  frame();
  input.move({200, 500});
  struct Case {
    // Each case starts where the last one ended, so the order matters: 60, then 60 + 120 = 180,
    // then 180 - 60 = 120.
    float notches, position;
  } cases[] = {{-1, 60}, {-2, 180}, {1, 120}};
  for (auto& c : cases) {
    input.wheel({0, c.notches});
    frame();
    EXPECT_NEAR(table->position(), c.position, 0.5) << c.notches;
  }
}

TEST_F(TableFixture, ADragStartedOnARowWinsOverTheScrollIntoViewOfItsPress) {
  load(std::vector<float>(50, 163));
  frame();
  // Row 5 is partly visible: the press asks to scroll it into view, the drag that follows
  // within the same frame moves the list instead.
  Rect r = table->cellForRow(5)->node()->worldRect();
  Vec2 at{200, r.y + r.h - 20};
  input.press(at);
  EXPECT_TRUE(table->animating());
  // The first move only begins the drag and the second adds 200. Scrolling into view would have
  // ended at 38, so the result shows which of the two won.
  input.move({200, at.y + 50});
  input.move({200, at.y + 250});
  input.release({200, at.y + 250});
  EXPECT_FALSE(table->animating());
  float dragged = table->position();
  EXPECT_NEAR(dragged, 200, 1);
  // With inertia off in the table and its scroll area, any movement in the next frames could only
  // come from a leftover of the scroll into view.
  table->inertia = false;
  table->scroll()->inertia = false;
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_NEAR(table->position(), dragged, 1);
}
