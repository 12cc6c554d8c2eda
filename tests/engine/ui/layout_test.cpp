/*
 * Builds small UI trees and compares the rectangles that layout groups, size fitters and resizing
 * about a pivot produce, with path lookup tested alongside. layoutPass handles a whole world and
 * rebuildLayoutNow starts from one node, while LayoutKeeper skips work when its inputs are
 * unchanged, so its tests compare it with plain passes. Rectangles are x, y, width, height with y
 * upwards, so vertical lists are worked out down from the top edge. Expected text sizes take a
 * Chinese character as one font size wide, a digit as 0.55 and a line as 1.2 high.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

Text* textBox(Node* parent, const std::string& name, Rect r, const std::string& text, float fontSize) {
  Node* n = box(parent, name, r);
  auto* t = n->addComponent<Text>();
  t->setText(text);
  t->setFontSize(fontSize);
  return t;
}

// Callers here pass -1 as the width, where the group decides it, and give just a height.
LayoutElement* element(Node* n, float prefW, float prefH) {
  auto* e = n->addComponent<LayoutElement>();
  e->preferredWidth = prefW;
  e->preferredHeight = prefH;
  return e;
}

}  // namespace

TEST(VerticalLayout, PadsSpacesForcesWidthAndSkipsInactiveAndIgnoredChildren) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* list = box(canvas, "List", {0, 0, 500, 800});
  auto* g = list->addComponent<VerticalLayoutGroup>();
  // Order is left, right, top, bottom: 500 - 10 - 20 leaves children 470 wide, and the first
  // starts 30 below the top.
  g->padding = {10, 20, 30, 40};
  g->spacing = 5;
  g->childForceExpandHeight = false;
  Node* r0 = box(list, "R0", {0, 0, 50, 50});
  element(r0, -1, 100);
  box(list, "Hidden", {0, 0, 50, 999})->setActive(false);
  Node* ignored = box(list, "Ignored", {0, 0, 50, 50});
  ignored->addComponent<LayoutElement>()->ignoreLayout = true;
  Node* r1 = box(list, "R1", {0, 0, 60, 70});  // no layout element: its rect height counts
  Text* t = textBox(list, "T", {0, 0, 10, 10}, "你好世界", 10);
  Node* r2 = box(list, "R2", {0, 0, 50, 50});
  element(r2, -1, 50);

  layoutPass(w);
  // Each y is the previous one minus the spacing and the row's own height: 800 - 30 - 100 = 670,
  // 670 - 5 - 70 = 595, 595 - 5 - 12 = 578, 578 - 5 - 50 = 523. Hidden and Ignored take neither
  // height nor spacing.
  EXPECT_EQ(r0->worldRect(), (Rect{10, 670, 470, 100}));
  EXPECT_EQ(r1->worldRect(), (Rect{10, 595, 470, 70}));
  EXPECT_EQ(t->node()->worldRect(), (Rect{10, 578, 470, 12}));  // measured at the forced width
  EXPECT_EQ(r2->worldRect(), (Rect{10, 523, 470, 50}));
  EXPECT_EQ(ignored->worldRect(), (Rect{0, 0, 50, 50}));
  // Vertical padding is 30 + 40 = 70, and the four rows that count have three gaps.
  EXPECT_EQ(preferredLayoutSize(list).y, 70 + 100 + 70 + 12 + 50 + 3 * 5);

  // Children keep their own width when the group does not control it, and are aligned.
  g->controlChildWidth = false;
  g->childForceExpandWidth = false;
  g->childAlignment = Alignment::LowerCenter;
  // The first pass widened this row to 470, so its own width is put back. R0 gets no such reset
  // and therefore keeps 470 below.
  r1->setSize({60, 70});
  layoutPass(w);
  // Used height 247 sits on the bottom padding of 40.
  EXPECT_EQ(r0->worldRect(), (Rect{10, 187, 470, 100}));
  // Centred in the 470 between the paddings: 10 + (470 - 60) / 2 = 215.
  EXPECT_EQ(r1->worldRect(), (Rect{215, 112, 60, 70}));
}

TEST(ContentSizeFitter, GivesATextItsPreferredSize) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Text* t = textBox(canvas, "Label", {100, 100, 10, 10}, "你好世界", 20);
  auto* fit = t->node()->addComponent<ContentSizeFitter>();
  fit->horizontalFit = fit->verticalFit = FitMode::Preferred;
  layoutPass(w);
  // Four characters at size 20 make one line of 80 by 24.
  EXPECT_EQ(t->node()->worldRect(), (Rect{100, 100, 80, 24}));

  // Fixed width, fitted height: the height follows the wrapped lines at that width.
  fit->horizontalFit = FitMode::Unconstrained;
  // A width of 50 holds two characters of 20, so four make two lines (48), and the six set below
  // make three (72).
  t->node()->setSize({50, 10});
  layoutPass(w);
  EXPECT_EQ(t->node()->size(), (Vec2{50, 48}));
  t->setText("你好世界你好");
  rebuildLayoutNow(t->node());
  EXPECT_EQ(t->node()->size(), (Vec2{50, 72}));
}

TEST(HorizontalLayout, AFittedGroupFollowsItsTextsOnAnImmediateRebuild) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* today = box(canvas, "today", {0, 0, 300, 100});
  auto* g = today->addComponent<HorizontalLayoutGroup>();
  g->spacing = 10;
  g->childAlignment = Alignment::MiddleLeft;
  // Without forced expansion the children keep their preferred sizes, which the fitter's total
  // depends on.
  g->childForceExpandWidth = g->childForceExpandHeight = false;
  today->addComponent<ContentSizeFitter>()->horizontalFit = FitMode::Preferred;
  Text* label = textBox(today, "label", {0, 0, 10, 10}, "今日", 20);
  Text* value = textBox(today, "value", {0, 0, 10, 10}, "123", 20);
  rebuildLayoutNow(today);
  // Two characters of 20, the spacing, and three digits of 11. Two more digits later add 22.
  EXPECT_FLOAT_EQ(today->size().x, 40 + 10 + 33);
  // Centred vertically in the height of 100: (100 - 24) / 2 = 38.
  EXPECT_EQ(label->node()->worldRect(), (Rect{0, 38, 40, 24}));
  EXPECT_EQ(value->node()->worldRect(), (Rect{50, 38, 33, 24}));
  value->setText("12345");
  rebuildLayoutNow(today);
  EXPECT_FLOAT_EQ(today->size().x, 40 + 10 + 55);
}

TEST(LayoutPass, LeavesInactiveAndDisabledGroupsAlone) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* a = box(canvas, "A", {0, 0, 300, 300});
  a->addComponent<VerticalLayoutGroup>()->setEnabled(false);
  Node* a0 = box(a, "a0", {5, 5, 10, 10});
  Node* b = box(canvas, "B", {0, 0, 300, 300});
  b->addComponent<VerticalLayoutGroup>();
  Node* b0 = box(b, "b0", {5, 5, 10, 10});
  b->setActive(false);
  layoutPass(w);
  // Both children still have the rectangles they were built with; a group that ran would have
  // moved them.
  EXPECT_EQ(a0->worldRect(), (Rect{5, 5, 10, 10}));
  EXPECT_EQ(b0->worldRect(), (Rect{5, 5, 10, 10}));
}

// Resizing keeps the pivot in place: the lower offset moves by delta × pivot, the upper by
// delta × (1 − pivot).
TEST(RectMaths, ResizingAboutThePivotMatchesTheOffsetRule) {
  struct Case {
    Vec2 pivot;
    Rect before, after;
  } cases[] = {
      {{0, 0}, {550, 980, 100, 50}, {550, 980, 160, 80}},
      {{0.5f, 0.5f}, {500, 955, 100, 50}, {470, 940, 160, 80}},
      {{1, 1}, {450, 930, 100, 50}, {390, 900, 160, 80}},
  };
  for (auto& c : cases) {
    World w;
    Node* canvas = canvasRoot(w, "Canvas");
    Node* bySize = canvas->createChild("bySize");
    Node* byOffsets = canvas->createChild("byOffsets");
    // Both nodes start alike, so resizing through the offsets and through setSize can be held to
    // the same result.
    for (Node* n : {bySize, byOffsets}) {
      n->setPivot(c.pivot);
      n->setSizeDelta({100, 50});
      n->setAnchoredPosition({10, 20});
      EXPECT_EQ(n->worldRect(), c.before);
    }
    // The size grows by (60, 30). With the pivot at 0.5 the lower corner moves by -30 and -15,
    // from (500, 955) to (470, 940); at 1 it takes the whole change, and at 0 none.
    Vec2 delta = Vec2{160, 80} - byOffsets->size();
    byOffsets->setOffsets(byOffsets->offsetMin() - delta * c.pivot, byOffsets->offsetMax() + delta * (Vec2{1, 1} - c.pivot));
    bySize->setSize({160, 80});
    EXPECT_EQ(byOffsets->worldRect(), c.after) << c.pivot.x;
    EXPECT_EQ(bySize->worldRect(), c.after) << c.pivot.x;
    EXPECT_EQ(bySize->worldPosition(), (Vec3{550, 980, 0}));
  }
}

TEST(PathLookup, FindsByNameStepsIncludingInactiveChildren) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* bg = canvas->createChild("Bg");
  Node* close = bg->createChild("btn_close");
  Node* hidden = bg->createChild("hidden");
  Node* deep = hidden->createChild("child");
  hidden->setActive(false);
  Node* dup1 = canvas->createChild("Dup");
  canvas->createChild("Dup");
  // Names must match in case, a missing step gives null at either level, a trailing slash is
  // ignored, and of two nodes with the same name the first wins.
  struct Case {
    const char* path;
    Node* expected;
  } cases[] = {
      {"Bg/btn_close", close}, {"Bg/missing", nullptr},    {"missing/btn_close", nullptr},
      {"Bg/hidden/child", deep}, {"Bg/hidden", hidden},    {"Dup", dup1},
      {"", canvas},             {"Bg/btn_close/", close},  {"bg/btn_close", nullptr},
  };
  for (auto& c : cases) EXPECT_EQ(canvas->find(c.path), c.expected) << c.path;
  // The node exists but has no Button yet, which gives null just as a missing node would.
  EXPECT_EQ(canvas->findComponent<Button>("Bg/btn_close"), nullptr);
  close->addComponent<Button>();
  EXPECT_NE(canvas->findComponent<Button>("Bg/btn_close"), nullptr);
}

// The App's per-frame form keeps the last results while nothing they depend on changes, and
// lays out again, to the same result as the full pass, when something does.
TEST(LayoutKeeper, KeepsResultsUntilASizeATextOrAFieldChanges) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* list = box(canvas, "List", {0, 0, 300, 600});
  auto* g = list->addComponent<VerticalLayoutGroup>();
  g->childForceExpandHeight = false;
  Text* t = textBox(list, "T", {0, 0, 10, 10}, "你好", 20);
  Node* row = box(list, "Row", {0, 0, 50, 50});
  LayoutKeeper keeper;
  keeper.run(w);
  keeper.run(w);  // the first run moved things, which the second checks have settled
  Rect laidOut = row->worldRect();
  // One text line of 24 and the row's 50 come off the height of 600: 600 - 24 - 50 = 526.
  EXPECT_EQ(laidOut, (Rect{0, 526, 300, 50}));

  // A position is not something the layout reads: a moved child stays where it was put.
  row->setAnchoredPosition(row->anchoredPosition() + Vec2{0, 7});
  keeper.run(w);
  keeper.run(w);
  EXPECT_EQ(row->worldRect().y, laidOut.y + 7);

  // The changes pile up on the same tree, so their order matters. In the last one the keeper runs
  // while the group is off; without that run it would see the same state before and after.
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"a longer text wraps to two lines", [&] { t->setText("你好你好你好你好你好你好你好你好你好你好你好你好你好你好你好你好"); }},
      {"a size", [&] { t->node()->setSizeDelta({10, 99}); }},
      {"a public field of the group", [&] { g->spacing = 13; }},
      {"a new child", [&] { box(list, "Extra", {0, 0, 10, 10})->setAsFirstSibling(); }},
      {"a child switched off", [&] { t->node()->setActive(false); }},
      {"the group disabled and enabled", [&] { g->setEnabled(false), keeper.run(w), g->setEnabled(true); }},
  };
  for (auto& c : changes) {
    // The nudge exposes a missed change: if the keeper kept its old results, the row would stay 7
    // too high, and the full pass would then put it elsewhere.
    row->setAnchoredPosition(row->anchoredPosition() + Vec2{0, 7});
    c.apply();
    keeper.run(w);
    keeper.run(w);
    // Taken before layoutPass, which overwrites the rectangle.
    Rect kept = row->worldRect();
    layoutPass(w);
    EXPECT_EQ(kept, row->worldRect()) << c.what;
  }
}

TEST(LayoutKeeper, SettlesALayoutThatReadsItsOwnResultAsTheEveryFramePassDid) {
  // A fitted group inside a group: the outer one reads what the inner fitter set, so the
  // first pass after a change may leave the next one something to do.
  auto build = [](World& w) {
    Node* canvas = canvasRoot(w, "Canvas");
    Node* outer = box(canvas, "Outer", {0, 0, 400, 400});
    auto* og = outer->addComponent<HorizontalLayoutGroup>();
    // With its control of child widths off, the outer group places After by the width the inner
    // fitter has set: 40 at first, 120 once the text has six characters.
    og->childForceExpandWidth = og->controlChildWidth = false;
    Node* inner = box(outer, "Inner", {0, 0, 10, 10});
    inner->addComponent<HorizontalLayoutGroup>()->childForceExpandWidth = false;
    inner->addComponent<ContentSizeFitter>()->horizontalFit = FitMode::Preferred;
    Text* label = textBox(inner, "Label", {0, 0, 10, 10}, "今日", 20);
    box(outer, "After", {0, 0, 30, 30});
    return label;
  };
  // Two identical worlds, one laid out in full each frame and the other through the keeper.
  World every, kept;
  Text* a = build(every);
  Text* b = build(kept);
  LayoutKeeper keeper;
  for (int frame = 0; frame < 4; ++frame) {
    // The text changes after two frames, and the comparison runs in every frame, so the keeper
    // must match the intermediate states too and not just the settled one.
    if (frame == 2) a->setText("今日今日今日"), b->setText("今日今日今日");
    layoutPass(every);
    keeper.run(kept);
    for (const char* path : {"Outer/Inner", "Outer/Inner/Label", "Outer/After"})
      EXPECT_EQ(every.findByName("Canvas")->find(path)->worldRect(), kept.findByName("Canvas")->find(path)->worldRect())
          << path << " in frame " << frame;
  }
}
