#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/lifetime.h"
#include "engine/scene/component.h"
#include "engine/scene/describe.h"
#include "engine/scene/ref.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/scroll_rect.h"

namespace eng {

// A scrolling list that keeps cell nodes only for the rows near the visible window and
// recycles them. How a feature uses it:
//
//   1. Author a node with a size and a TableView component (scene class "TableView"; fields
//      below). The table makes its own children at creation: the hidden "Reusable Cells
//      Container", "Table View Content" with "Start Place Holder" and "End Place Holder", a
//      ScrollRect, a layout group and a Mask. Do not author these.
//   2. Derive the row's component from TableViewCell (reuseIdentifier, display, setHighlighted,
//      setSelected) and register a factory that builds a fresh cell node, usually a copy of a
//      template node:
//        table->registerCellForReuseIdentifier(
//            [tmpl](TableView& t) { return copyOf(tmpl, t)->getComponent<RankCell>(); }, "RankCell");
//   3. Implement TableViewDataSource (rows, the size of a row, the cell of a row) and
//      optionally TableViewDelegate, and hand them over with their owner's watch:
//        table->setDataSource(this, watch());  table->setDelegate(this, watch());
//      cellForRowInTableView normally starts with reusableCellForRow(identifier, row), fills the
//      cell from the row's record and returns it; the table then calls setRowNumber (which
//      calls display()).
//   4. Call reloadData() whenever the records change. Setting the data source asks for a
//      reload on the next frame.
//
// Geometry, in layout units along the layout direction (height when vertical, width when
// horizontal): a row occupies its reported size plus interItemSpacing (nothing when that sum is
// not positive); the content is the sum of those plus the end padding; `position` is the scroll
// offset of the window's start from the content's start. Cells exist only for the rows within
// one window before and after the visible window; the rows outside them are two spacer
// elements, so the layout group only handles live cells. Scrolling creates and removes cells
// at the two ends only; removed cells wait, first in first out per identifier, in the hidden
// container until a data source asks for a cell of their identifier. The table never destroys
// a cell.
//
// Timing: the reload asked for by setDataSource runs in the table's update; scroll changes
// (drag, wheel, inertia, setPosition) mark a refresh that runs in the table's late update, at
// most once a frame, so a scroll during a frame shows its new cells in that frame's layout.
// Scroll-to animations step in the update and give way as soon as the player moves the list
// (a drag, the wheel, a fling).
//
// Errors: reloadData and the refresh report problems as a Status (and the log when they run
// from the frame); a refresh finding the hidden container gone fails with "Reusable
// Container can not be null !!!" and leaves the removed cell inactive where it was.
enum class TableViewLayoutOrientation { Vertical = 0, Horizontal = 1 };

// A run of rows: the first one and how many.
struct RowRange {
  int from = 0;
  int count = 0;
  int last() const { return from + count - 1; }  // meaningless when count is 0
  bool contains(int row) const { return from <= row && row < from + count; }
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

class TableView;

// The base of every row component. A press on the cell focuses it: setHighlighted(), then the
// table hears of it (its delegate, and the scroll into view). A click (a release without a
// drag on the same cell) selects it: setSelected(), then the delegate. When the cell's node has
// no graphic an invisible one is added so the whole row takes the pointer.
class TableViewCell : public Component, public PointerHandler {
 public:
  virtual std::string reuseIdentifier() const = 0;
  virtual void setHighlighted() = 0;
  virtual void setSelected() = 0;
  // Shows the row numbered rowNumber(); called by setRowNumber.
  virtual void display() = 0;

  int rowNumber() const { return rowNumber_; }
  void setRowNumber(int row);

  // Raised with rowNumber(); the table bound to the cell sets these (one receiver each).
  std::function<void(int row)> didHighlightEvent;
  std::function<void(int row)> didSelectEvent;

  // Gives the descendant at `path` a TableViewCellChildClickEvent (adding one if missing) that
  // calls callback(reuseIdentifier(), path) when the child is clicked. False without such a
  // descendant.
  bool setChildClickEvent(const std::string& path, std::function<void(const std::string&, const std::string&)> callback);

  // Focus, submit and click: a derived cell may override them and call these to keep the events.
  virtual void onFocus(const PointerEvent& e);
  virtual void onSubmit(const PointerEvent& e);
  virtual void onClick(const PointerEvent& e);

  void onCreate() override;
  void onPointerDown(const PointerEvent& e) override { onFocus(e); }
  void onPointerClick(const PointerEvent& e) override { onClick(e); }

 protected:
  TableViewCell();

 private:
  int rowNumber_ = 0;
};

// Put on a child node of a cell by TableViewCell::setChildClickEvent.
class TableViewCellChildClickEvent final : public Component, public PointerHandler {
 public:
  TableViewCellChildClickEvent() : PointerHandler(kPointerClick) {}
  std::string reuseIdentifier;
  std::string path;
  std::function<void(const std::string& reuseIdentifier, const std::string& path)> callback;
  void onPointerClick(const PointerEvent&) override {
    if (callback) callback(reuseIdentifier, path);
  }
};

// Implemented by the list's owner.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfRowsInTableView(TableView& table) = 0;
  // Height (vertical) or width (horizontal) of the row, spacing not included.
  virtual float sizeForRowInTableView(TableView& table, int row) = 0;
  // A cell filled for the row, normally from table.reusableCellForRow; nullptr leaves the
  // row without a cell.
  virtual TableViewCell* cellForRowInTableView(TableView& table, int row) = 0;
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual void tableViewDidHighlightCellForRow(TableView& /*table*/, int /*row*/) {}
  virtual void tableViewDidSelectCellForRow(TableView& /*table*/, int /*row*/) {}
};

class TableView final : public Component, public Describable {
 public:
  // Builds a fresh cell node (anywhere; the table moves it) and returns its cell component.
  using CellFactory = std::function<TableViewCell*(TableView& table)>;

  TableView();
  Status load(Fields& fields) override;
  void describe(Json& out) const override;

  // --- settings (scene fields of the same names; read again at every reload) ---
  TableViewLayoutOrientation layoutOrientation = TableViewLayoutOrientation::Vertical;  // "vertical" | "horizontal"
  float interItemSpacing = 10;
  Padding padding;  // [left, right, top, bottom]; the start is top or left, the end bottom or right
  bool inertia = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  float scrollSensitivity = 1;
  float decelerationRate = 0.135f;
  bool scrollToHighlighted = true;
  float scrollingSpeed = 0.2f;  // seconds of the scroll-into-view animation

  // --- the list ---
  // The source and the delegate are dropped once their owner died. Setting a source asks for
  // a reload on the next frame.
  TableViewDataSource* dataSource() const { return dataSourceOwner_.alive() ? dataSource_ : nullptr; }
  void setDataSource(TableViewDataSource* source, LifeWatch owner);
  TableViewDelegate* delegate() const { return delegateOwner_.alive() ? delegate_ : nullptr; }
  void setDelegate(TableViewDelegate* d, LifeWatch owner);

  // Registers the factory of an identifier; an empty identifier or one already registered is
  // ignored (false).
  bool registerCellForReuseIdentifier(CellFactory make, const std::string& identifier);
  // The oldest idle cell of the identifier, or a new one from its factory; nullptr when the
  // identifier has neither.
  TableViewCell* reusableCellForRow(const std::string& identifier, int row);

  Status reloadData();

  RowRange visibleRange() const { return visible_; }
  TableViewCell* cellForRow(int row) const;
  // Scroll length: content length − the table's own length (negative when it all fits).
  float contentSize() const;
  float position() const { return position_; }
  // Start of the row: its cumulative size − its size + the start padding (rows out of range
  // are clamped to the first or last).
  float positionForRow(int row);
  // Clamped to [0, positionForRow(last row)]; nothing when the table is empty.
  void setPosition(float newPosition);
  // Animates linearly to newPosition over `seconds` of game time.
  void setPosition(float newPosition, float seconds);
  bool animating() const { return animating_; }

  // --- read-outs (tests, benchmarks, dumps) ---
  bool isEmpty() const { return isEmpty_; }
  int rowCount() const { return int(rowSize_.size()); }
  float contentLength() const;
  float rowSize(int row) const { return row >= 0 && row < rowCount() ? rowSize_[size_t(row)] : 0; }
  float cumulativeRowSize(int row);
  // The first row whose cumulative size is greater than p; the last row when none is.
  int findIndexOfRowAtPosition(float p);
  size_t liveCellCount() const { return cells_.size(); }
  size_t idleCellCount(const std::string& identifier) const;
  Node* content() const { return content_.get(); }
  Node* reusableContainer() const { return container_.get(); }
  ScrollRect* scroll() const { return scroll_.get(); }
  Node* startPlaceHolder() const { return startHolder_.get(); }
  Node* endPlaceHolder() const { return endHolder_.get(); }

  void onCreate() override;
  void onUpdate(float dt) override;
  void onLateUpdate(float dt) override;

 private:
  bool vertical() const { return layoutOrientation == TableViewLayoutOrientation::Vertical; }
  float startPadding() const { return vertical() ? padding.top : padding.left; }
  float endPadding() const { return vertical() ? padding.bottom : padding.right; }
  float windowSize() const;
  float along(Vec2 v) const { return vertical() ? v.y : v.x; }
  void syncParts();
  void setContentLength(float length);
  float sumBefore(int row);  // cumulative size of the rows before `row`

  RowRange currentVisibleCellsRange();
  Status setInitialVisibleCells();
  Status refreshVisibleCells();
  void createCell(int row, bool atEnd);
  void configureCell(TableViewCell* cell, int row, bool atEnd);
  Status removeCell(bool last);
  Status removeAllCells();
  void updatePaddingElements();
  void setPreferredAlong(Node* n, float size);
  void onScrollChanged(Vec2 normalized);
  void cellDidHighlight(int row);
  void cellDidSelect(int row);
  void report(const Status& s);

  // Cell sizes: rowSize_ is filled at reload; the running sums lazily, up to cumulativeIndex_.
  std::vector<float> rowSize_;
  std::vector<double> cumulative_;  // double: 100,000 rows of a few hundred units stay exact
  int cumulativeIndex_ = -1;

  std::map<std::string, CellFactory, std::less<>> templates_;
  std::unordered_map<std::string, std::deque<Ref<TableViewCell>>> reusable_;
  std::map<int, Ref<TableViewCell>> cells_;
  RowRange visible_;

  Ref<Node> container_, content_, startHolder_, endHolder_;
  Ref<ScrollRect> scroll_;
  Ref<LayoutGroup> layout_;
  TableViewLayoutOrientation builtOrientation_ = TableViewLayoutOrientation::Vertical;

  TableViewDataSource* dataSource_ = nullptr;
  LifeWatch dataSourceOwner_;
  TableViewDelegate* delegate_ = nullptr;
  LifeWatch delegateOwner_;

  float position_ = 0;
  bool isEmpty_ = true;
  bool requiresReload_ = false;
  bool requiresRefresh_ = false;

  bool animating_ = false;
  bool movingScroll_ = false;  // setPosition is moving the scroll area
  float animFrom_ = 0, animTo_ = 0, animDuration_ = 0, animElapsed_ = 0;
};

}  // namespace eng
