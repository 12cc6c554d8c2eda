// A TableView scrolled by the mouse wheel through App::frame, 100 rows against 100,000 rows
// of the same cells: the cost of a frame must not grow with the list (within 1.2 ×), and the
// live cells never exceed the rows of three windows plus two. The list ping-pongs over its
// whole length at 40 units a frame; rows are 100 to 180 high in a 1080 × 1600 window, each an
// image with a label; the draw list is built after every frame, as the renderer does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bench/engine/app/bench_app.h"
#include "engine/ui/image.h"
#include "engine/ui/table_view.h"
#include "engine/ui/text.h"

namespace {

constexpr float kWindow = 1600;
constexpr float kMinRow = 100;
constexpr float kStep = 40;

class BenchCell : public eng::TableViewCell {
 public:
  std::string reuseIdentifier() const override { return "BenchCell"; }
  void setHighlighted() override {}
  void setSelected() override {}
  void display() override { label->setText("row " + std::to_string(rowNumber())); }
  eng::Text* label = nullptr;
};

struct List : eng::TableViewDataSource {
  eng::Lifetime life;
  int rows = 0;
  int numberOfRowsInTableView(eng::TableView&) override { return rows; }
  float sizeForRowInTableView(eng::TableView&, int row) override { return kMinRow + float(row % 5) * 20; }
  eng::TableViewCell* cellForRowInTableView(eng::TableView& t, int row) override {
    return t.reusableCellForRow("BenchCell", row);
  }
};

struct Workload {
  std::unique_ptr<eng::App> app = benchapp::makeApp("bench-table-view");
  eng::DrawList drawList;
  List list;
  eng::TableView* table = nullptr;
  float direction = 1;
  size_t maxLive = 0;

  explicit Workload(int rows) {
    eng::Node* root = benchapp::canvas(app->world());
    eng::Node* node = root->createChild("Table");
    node->setAnchors({0, 0}, {0, 0});
    node->setPivot({0, 0});
    node->setSizeDelta({1080, kWindow});
    node->setAnchoredPosition({0, 160});
    table = node->addComponent<eng::TableView>();
    table->scrollSensitivity = kStep;
    table->inertia = false;
    table->registerCellForReuseIdentifier(
        [](eng::TableView& t) {
          eng::Node* n = t.node()->createChild("cell");
          n->addComponent<eng::Image>()->setSprite("white");
          eng::Node* text = n->createChild("text_name");
          text->setAnchors({0, 0}, {1, 1});
          text->setSizeDelta({0, 0});
          auto* cell = n->addComponent<BenchCell>();
          cell->label = text->addComponent<eng::Text>();
          return cell;
        },
        "BenchCell");
    list.rows = rows;
    table->setDataSource(&list, list.life.watch());
    app->pointer().beginFrame();
    app->pointer().move({540, 960});
    for (int i = 0; i < 60; ++i) frame();
    maxLive = 0;
  }

  void frame() {
    // Turn back a step before either end, so the elastic edge never comes into play.
    if (direction > 0 && table->position() + kStep >= table->contentSize()) direction = -1;
    if (direction < 0 && table->position() - kStep <= 0) direction = 1;
    app->pointer().beginFrame();
    app->pointer().wheel({0, -direction});
    app->frame(1.0 / 60);
    benchmark::DoNotOptimize(drawList.build(app->world()).data());
    maxLive = std::max(maxLive, table->liveCellCount());
  }
};

void BM_TableViewScroll(benchmark::State& state) {
  Workload w(int(state.range(0)));
  for (auto _ : state) w.frame();
  // Rows of three windows at the smallest row (spacing included), plus two.
  double limit = std::ceil(3 * kWindow / (kMinRow + w.table->interItemSpacing)) + 2;
  state.counters["live_cells_max"] = double(w.maxLive);
  state.counters["live_cells_limit"] = limit;
  state.counters["position"] = w.table->position();
  if (double(w.maxLive) > limit) state.SkipWithError("more live cells than three windows of rows plus two");
}
BENCHMARK(BM_TableViewScroll)->ArgName("rows")->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
