/*
 * Turns row sizes into a scrollable strip of recycled cells. A reload asks the data source for
 * each size and sizes the content node from their sum; the running sums then convert between a
 * scroll position and a row by binary search. The scroll area's reports set position_ and a flag,
 * and the late update compares the rows now needed with visible_, trims or extends cells_ at its
 * ends and resizes the two spacers. The creation step must come first, since the rest reaches its
 * nodes through refs, and sizes must be filled before a range is computed.
 */
#include "engine/ui/table_view.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

namespace eng {

namespace {

// An invisible graphic, so a node without art still takes presses, drags and the wheel.
void ensureHitGraphic(Node* n) {
  if (n->getComponent<Graphic>()) return;
  n->addComponent<Image>()->setColor({1, 1, 1, 0});
}

// Gives the node's LayoutElement, adding one if missing, so spacers and cells can have a preferred
// size written whatever their origin.
LayoutElement* layoutElementOf(Node* n) {
  auto* e = n->getComponent<LayoutElement>();
  return e ? e : n->addComponent<LayoutElement>();
}

}  // namespace

// ---- TableViewCell ----

TableViewCell::TableViewCell() : PointerHandler(kPointerDown | kPointerClick) {}

void TableViewCell::onCreate() { ensureHitGraphic(node()); }

// The number is stored before display() runs because display() reads it back through rowNumber().
// A recycled cell passes through here again for its new row.
void TableViewCell::setRowNumber(int row) {
  rowNumber_ = row;
  display();
}

void TableViewCell::onFocus(const PointerEvent&) {
  setHighlighted();
  if (didHighlightEvent) didHighlightEvent(rowNumber_);
}

void TableViewCell::onSubmit(const PointerEvent&) {
  setSelected();
  if (didSelectEvent) didSelectEvent(rowNumber_);
}

void TableViewCell::onClick(const PointerEvent& e) { onSubmit(e); }

// Calling this again for the same child reuses its component and replaces the callback, so a data
// source can call it each time it fills a recycled cell without stacking up handlers. The
// identifier is copied now, not read at click time.
bool TableViewCell::setChildClickEvent(const std::string& path,
                                       std::function<void(const std::string&, const std::string&)> callback) {
  Node* child = path.empty() ? nullptr : node()->find(path);
  if (!child) return false;
  auto* ev = child->getComponent<TableViewCellChildClickEvent>();
  if (!ev) ev = child->addComponent<TableViewCellChildClickEvent>();
  ev->reuseIdentifier = reuseIdentifier();
  ev->path = path;
  ev->callback = std::move(callback);
  return true;
}

// ---- TableView: construction and settings ----

TableView::TableView() = default;

// The values land in plain members and take effect at the next syncParts. A padding list of the
// wrong length is recorded through fields.fail and leaves the padding as it was; the returned
// status stays ok.
Status TableView::load(Fields& fields) {
  fields.getEnum("layoutOrientation", layoutOrientation,
                 {{"vertical", TableViewLayoutOrientation::Vertical}, {"horizontal", TableViewLayoutOrientation::Horizontal}});
  fields.get("interItemSpacing", interItemSpacing);
  if (fields.has("padding")) {
    std::vector<float> p;
    fields.get("padding", p);
    if (p.size() != 4)
      fields.fail("field 'padding': expected [left, right, top, bottom]");
    else
      padding = {p[0], p[1], p[2], p[3]};
  }
  fields.get("inertia", inertia);
  fields.getEnum("movementType", movementType,
                 {{"unrestricted", MovementType::Unrestricted}, {"elastic", MovementType::Elastic}, {"clamped", MovementType::Clamped}});
  fields.get("elasticity", elasticity);
  fields.get("scrollSensitivity", scrollSensitivity);
  fields.get("decelerationRate", decelerationRate);
  fields.get("scrollToHighlighted", scrollToHighlighted);
  fields.get("scrollingSpeed", scrollingSpeed);
  return {};
}

void TableView::onCreate() {
  isEmpty_ = true;
  Node* self = node();
  Node* container = self->createChild("Reusable Cells Container");
  // The container is inactive, so a cell parented to it is hidden without changing the cell's own
  // active flag.
  container->setActive(false);
  container_ = Ref<Node>(container);

  Node* content = self->createChild("Table View Content");
  content_ = Ref<Node>(content);
  auto* scroll = self->addComponent<ScrollRect>();
  scroll->setContent(content);
  scroll_ = Ref<ScrollRect>(scroll);

  // The start spacer must be the first child and the end spacer the last: configureCell places
  // cells by index between them. Both begin inactive and are switched on once they have a length.
  Node* start = content->createChild("Start Place Holder");
  Node* end = content->createChild("End Place Holder");
  for (Node* h : {start, end}) {
    h->setActive(false);
    layoutElementOf(h);
  }
  startHolder_ = Ref<Node>(start);
  endHolder_ = Ref<Node>(end);

  ensureHitGraphic(self);
  if (!self->getComponent<Mask>()) self->addComponent<Mask>()->setShowMaskGraphic(false);
  scroll->addValueChangedListener([this](Vec2 v) { onScrollChanged(v); }, watch());
  // Set before the first syncParts, which would otherwise take a table loaded as horizontal for
  // one whose orientation had just changed.
  builtOrientation_ = layoutOrientation;
  syncParts();
  // The content starts at the window's start.
  content->setAnchoredPosition({0, 0});
}

// Copies the settings into the scroll area and the layout group, and anchors the content by
// orientation; the settings may change from code after creation.
void TableView::syncParts() {
  Node* content = content_.get();
  ScrollRect* scroll = scroll_.get();
  if (!content || !scroll) return;
  bool v = vertical();
  // Read before the anchors change and written back after them, so that re-anchoring does not
  // alter the content's length.
  float length = contentLength();
  if (v) {
    content->setAnchors({0, 1}, {1, 1});
    content->setPivot({0.5f, 1});
  } else {
    content->setAnchors({0, 0}, {0, 1});
    content->setPivot({0, 0.5f});
  }
  // An offset along the old direction means nothing along the new one, so the content returns to
  // the origin.
  if (builtOrientation_ != layoutOrientation) content->setAnchoredPosition({0, 0});
  setContentLength(length);
  scroll->vertical = v;
  scroll->horizontal = !v;
  scroll->elasticity = elasticity;
  scroll->movementType = movementType;
  scroll->inertia = inertia;
  scroll->decelerationRate = decelerationRate;
  scroll->scrollSensitivity = scrollSensitivity;

  LayoutGroup* group = layout_.get();
  // The vertical and horizontal groups are different components, so a change of direction replaces
  // the group instead of adjusting it. builtOrientation_ is updated only after this check and the
  // one above have used it.
  if (group && (builtOrientation_ != layoutOrientation || group->isVertical() != v)) {
    group->destroy();
    group = nullptr;
  }
  if (!group) {
    group = v ? static_cast<LayoutGroup*>(content->addComponent<VerticalLayoutGroup>())
              : static_cast<LayoutGroup*>(content->addComponent<HorizontalLayoutGroup>());
    layout_ = Ref<LayoutGroup>(group);
  }
  builtOrientation_ = layoutOrientation;
  group->childAlignment = v ? Alignment::UpperCenter : Alignment::MiddleLeft;
  group->controlChildWidth = group->controlChildHeight = true;
  group->childForceExpandWidth = v;
  group->childForceExpandHeight = !v;
  group->spacing = interItemSpacing;
  group->padding = padding;
}

// Cells of the previous source stay in place until the reload runs in onUpdate. Once the owner has
// died dataSource() gives null, and a reload then yields an empty table.
void TableView::setDataSource(TableViewDataSource* source, LifeWatch owner) {
  dataSource_ = source;
  dataSourceOwner_ = std::move(owner);
  requiresReload_ = true;
}

void TableView::setDelegate(TableViewDelegate* d, LifeWatch owner) {
  delegate_ = d;
  delegateOwner_ = std::move(owner);
}

bool TableView::registerCellForReuseIdentifier(CellFactory make, const std::string& identifier) {
  if (identifier.empty() || !make || templates_.count(identifier)) return false;
  templates_.emplace(identifier, std::move(make));
  return true;
}

// A cell leaves the queue as soon as it is handed out. A data source that takes one and does not
// return it from cellForRowInTableView leaves it outside both the queue and cells_.
TableViewCell* TableView::reusableCellForRow(const std::string& identifier, int /*row*/) {
  if (auto it = reusable_.find(identifier); it != reusable_.end()) {
    auto& queue = it->second;
    while (!queue.empty()) {
      TableViewCell* cell = queue.front().get();
      queue.pop_front();
      if (cell) return cell;  // cells destroyed by others are skipped
    }
  }
  auto t = templates_.find(identifier);
  if (t == templates_.end()) return nullptr;
  TableViewCell* cell = t->second(*this);
  // A fresh cell starts at the end of the content like any other; createCell places it.
  if (cell && content_.get()) cell->node()->setParent(content_.get());
  return cell;
}

// Counts the refs that still resolve; entries of destroyed cells stay in the queue until
// reusableCellForRow pops them.
size_t TableView::idleCellCount(const std::string& identifier) const {
  auto it = reusable_.find(identifier);
  if (it == reusable_.end()) return 0;
  return size_t(std::count_if(it->second.begin(), it->second.end(), [](const Ref<TableViewCell>& c) { return bool(c); }));
}

TableViewCell* TableView::cellForRow(int row) const {
  auto it = cells_.find(row);
  return it == cells_.end() ? nullptr : it->second.get();
}

// ---- geometry ----

float TableView::windowSize() const { return along(node()->size()); }

float TableView::contentLength() const {
  Node* c = content_.get();
  return c ? along(c->size()) : 0;
}

void TableView::setContentLength(float length) {
  Node* c = content_.get();
  if (!c) return;
  // Stretched across the table, sized along the layout direction.
  c->setSizeDelta(vertical() ? Vec2{0, length} : Vec2{length, 0});
}

float TableView::contentSize() const { return contentLength() - windowSize(); }

// Extends the sums just as far as the asked row and keeps them, so later calls up to that row are
// a lookup. With sizes 60, 60, 60 the sums are 60, 120, 180. Whoever changes rowSize_ must reset
// cumulativeIndex_ to -1, as reloadData does, or stale sums are returned.
float TableView::cumulativeRowSize(int row) {
  if (row < 0 || row >= rowCount()) return 0;
  for (int i = cumulativeIndex_ + 1; i <= row; ++i)
    cumulative_[size_t(i)] = (i > 0 ? cumulative_[size_t(i - 1)] : 0.0) + rowSize_[size_t(i)];
  cumulativeIndex_ = std::max(cumulativeIndex_, row);
  return float(cumulative_[size_t(row)]);
}

float TableView::sumBefore(int row) { return row <= 0 ? 0 : cumulativeRowSize(row - 1); }

// The binary search works because sizes are not negative, so the sums never fall. The comparison
// is strict: with sums 60, 120, 180, position 60 gives row 1, which starts there, and 200 gives
// row 2, the last. An empty table gives 0, which is not a valid row.
int TableView::findIndexOfRowAtPosition(float p) {
  int n = rowCount();
  int lo = 0, hi = n - 1, found = n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (cumulativeRowSize(mid) > p) {
      found = mid;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return std::max(found, 0);
}

float TableView::positionForRow(int row) {
  int n = rowCount();
  if (n == 0) return startPadding();
  row = std::clamp(row, 0, n - 1);
  return cumulativeRowSize(row) - rowSize_[size_t(row)] + startPadding();
}

// Covers one window before the visible one to one after it. With 20 rows of 60, a window of 100,
// no padding and position 300, the bounds are 200 and 500, which fall in rows 3 and 8; the end is
// exclusive, so rows 3 to 7 get cells.
RowRange TableView::currentVisibleCellsRange() {
  float s = windowSize();
  float a = std::max(position_ - startPadding() - s, 0.f);
  float b = std::min(position_ + 2 * s, contentLength());
  int n = rowCount();
  int first = findIndexOfRowAtPosition(a);
  int last = findIndexOfRowAtPosition(b);
  // With the exclusive end, the last row could otherwise never get a cell.
  if (last == n - 1) last = n;
  return {first, std::max(last - first, 0)};
}

// ---- reload and cells ----

Status TableView::reloadData() {
  requiresReload_ = false;
  syncParts();
  TableViewDataSource* source = dataSource();
  int n = source ? std::max(source->numberOfRowsInTableView(*this), 0) : 0;
  rowSize_.assign(size_t(n), 0.f);
  cumulative_.assign(size_t(n), 0.0);
  cumulativeIndex_ = -1;
  isEmpty_ = n == 0;
  Status status = removeAllCells();
  if (!isEmpty_) {
    float spacing = layout_.get() ? layout_->spacing : interItemSpacing;
    for (int r = 0; r < n; ++r) {
      // Spacing is part of the stored size: a reported 50 with spacing 10 becomes 60, a reported 0
      // still takes 10, and a reported -10 takes no room.
      float size = source->sizeForRowInTableView(*this, r) + spacing;
      if (size > 0 && std::isfinite(size)) rowSize_[size_t(r)] = size;  // not positive (or NaN): 0
    }
    setContentLength(cumulativeRowSize(n - 1) + endPadding());
    if (Status s = removeAllCells(); !s) status = s;
    if (Status s = setInitialVisibleCells(); !s) status = s;
  }
  // Cleared a second time because the data source runs during the reload and may have set it; such
  // a request is dropped.
  requiresReload_ = false;
  return status;
}

// Expects that no cells are live, since it appends each row at the end. visible_ grows row by row,
// so during the data source's calls it covers just the rows already asked for.
Status TableView::setInitialVisibleCells() {
  RowRange range = currentVisibleCellsRange();
  visible_ = {range.from, 0};
  for (int r = range.from; r < range.from + range.count; ++r) {
    createCell(r, true);
    visible_.count++;
  }
  visible_ = range;
  updatePaddingElements();
  return {};
}

void TableView::createCell(int row, bool atEnd) {
  TableViewDataSource* source = dataSource();
  TableViewCell* cell = source ? source->cellForRowInTableView(*this, row) : nullptr;
  // A null cell leaves the row inside visible_ without an entry in cells_; its length still counts
  // in the sums, and removeCell accepts the gap.
  if (cell) configureCell(cell, row, atEnd);
}

// Works for both fresh and recycled cells, so everything tied to the row is set again here:
// number, parent, length and events.
void TableView::configureCell(TableViewCell* cell, int row, bool atEnd) {
  Node* content = content_.get();
  if (!content) return;
  cell->setRowNumber(row);
  Node* n = cell->node();
  n->setParent(content);
  if (!n->activeSelf()) n->setActive(true);
  LayoutElement* e = layoutElementOf(n);
  // The size across the table stays 0 because the layout group's force-expand setting stretches
  // cells in that direction.
  e->preferredWidth = e->preferredHeight = 0;
  // Row 0 keeps its spacing inside its own length: the start spacer, which would carry it, is
  // inactive while row 0 has a cell.
  float length = std::max(rowSize(row) - (row == 0 ? 0.f : interItemSpacing), 0.f);
  (vertical() ? e->preferredHeight : e->preferredWidth) = length;
  // The cell can outlive the table if other code keeps its node, so each event checks the watch
  // before using the captured pointer.
  LifeWatch self = watch();
  cell->didHighlightEvent = [this, self](int r) {
    if (self.alive()) cellDidHighlight(r);
  };
  cell->didSelectEvent = [this, self](int r) {
    if (self.alive()) cellDidSelect(r);
  };
  cells_[row] = Ref<TableViewCell>(cell);
  // The cell is now a child of the content, so childCount includes it. With start, A, end and the
  // new cell the count is 4, and index 2 puts it just before the end spacer; index 1 puts it right
  // after the start spacer.
  n->setSiblingIndex(atEnd ? content->childCount() - 2 : 1);
}

// Shrinks visible_ by one row even when that row has no cell or the container is gone, so the
// loops that call this still finish.
Status TableView::removeCell(bool last) {
  if (visible_.count <= 0) return {};
  int row = last ? visible_.last() : visible_.from;
  Status status;
  auto it = cells_.find(row);
  if (it != cells_.end()) {
    if (TableViewCell* cell = it->second.get()) {
      cell->didHighlightEvent = nullptr;
      Node* container = container_.get();
      if (!container) {
        status = Error{node()->path() + ": Reusable Container can not be null !!!"};
        cell->node()->setActive(false);
      } else {
        std::string id = cell->reuseIdentifier();
        // A cell with an empty identifier is parked in the container but not queued, so it is not
        // handed out again.
        if (!id.empty()) reusable_[id].push_back(Ref<TableViewCell>(cell));
        cell->node()->setParent(container);
      }
    }
    cells_.erase(it);
  }
  visible_.count--;
  if (!last) visible_.from++;
  return status;
}

Status TableView::removeAllCells() {
  Status status;
  while (visible_.count > 0)
    if (Status s = removeCell(false); !s) status = s;
  // Cells recorded outside the range (a data source that handed one out twice) go too.
  for (auto& [row, ref] : cells_)
    if (TableViewCell* cell = ref.get(); cell && container_.get()) {
      cell->didHighlightEvent = nullptr;
      cell->node()->setParent(container_.get());
    }
  cells_.clear();
  visible_ = {0, 0};
  return status;
}

// The flag is cleared first, so a scroll reported while cells are being made asks for another
// refresh. From rows 3 to 7 to rows 5 to 9, this removes 3 and 4, then creates 8 and 9; removing
// first lets the new rows reuse those two cells. The overlap check also keeps the trimming loops
// finite, because removeCell no longer advances visible_.from once the range is empty.
Status TableView::refreshVisibleCells() {
  requiresRefresh_ = false;
  if (isEmpty_) return {};
  RowRange old = visible_;
  RowRange fresh = currentVisibleCellsRange();
  if (old == fresh) return {};
  Status status;
  auto keep = [&status](Status s) {
    if (!s) status = s;
  };
  // An empty range has no last row: treat it as no overlap and build again.
  if (old.count == 0 || fresh.count == 0 || old.last() < fresh.from || fresh.last() < old.from) {
    keep(removeAllCells());
    keep(setInitialVisibleCells());
    return status;
  }
  while (visible_.from < fresh.from) keep(removeCell(false));
  while (visible_.count > 0 && visible_.last() > fresh.last()) keep(removeCell(true));
  int oldFrom = visible_.from, oldLast = visible_.last();
  // Goes backwards because each cell is inserted right after the start spacer: to add rows 3 and
  // 4, row 4 goes in first and row 3 then lands before it.
  for (int r = oldFrom - 1; r >= fresh.from; --r) createCell(r, false);
  for (int r = oldLast + 1; r <= fresh.last(); ++r) createCell(r, true);
  visible_ = fresh;
  updatePaddingElements();
  return status;
}

void TableView::setPreferredAlong(Node* n, float size) {
  LayoutElement* e = layoutElementOf(n);
  (vertical() ? e->preferredHeight : e->preferredWidth) = std::max(size, 0.f);
  // A spacer without length is switched off, so the layout group does not add a gap for it.
  bool on = size > 0;
  if (n->activeSelf() != on) n->setActive(on);
}

// Keeps live cells where the sums say they belong. With 20 rows of 60 (spacing 10), no padding and
// rows 3 to 7 live, the start spacer is 180 and the end spacer is 1200 - 480 - 10 = 710; the 10 is
// the gap the group adds before the end spacer.
void TableView::updatePaddingElements() {
  Node* start = startHolder_.get();
  Node* end = endHolder_.get();
  if (!start || !end) return;
  float before = sumBefore(visible_.from);
  float visible = visible_.count > 0 ? cumulativeRowSize(visible_.last()) - before : 0;
  float spacing = layout_.get() ? layout_->spacing : interItemSpacing;
  setPreferredAlong(start, before);
  setPreferredAlong(end, contentLength() - (before + visible) - startPadding() - endPadding() - spacing);
}

// ---- scrolling ----

void TableView::onScrollChanged(Vec2 normalized) {
  if (!live()) return;
  // The player moved the list (a drag, the wheel, a fling): a scroll-into-view gives way.
  if (!movingScroll_) animating_ = false;
  // Normalized y is 1 at the top while position_ counts from the top, hence the flip. With a
  // scroll length of 1100, y = 0.75 gives position 275.
  float v = vertical() ? 1 - normalized.y : normalized.x;
  position_ = contentSize() * v;
  requiresRefresh_ = true;
}

void TableView::setPosition(float newPosition) {
  if (isEmpty_) return;
  // The upper limit is the start of the last row; a value that is not finite becomes 0.
  float limit = std::max(positionForRow(rowCount() - 1), 0.f);
  float p = std::clamp(std::isfinite(newPosition) ? newPosition : 0.f, 0.f, limit);
  if (p == position_) return;
  position_ = p;
  requiresRefresh_ = true;
  ScrollRect* scroll = scroll_.get();
  if (!scroll) return;
  float size = contentSize();
  // When the content fits the window the scroll length is zero or negative, so 0 is used instead
  // of dividing by it.
  float norm = size > 0 ? p / size : 0;
  // Tells onScrollChanged that this move is the table's own, so that an animation stepping through
  // here does not cancel itself.
  movingScroll_ = true;
  if (vertical())
    scroll->setVerticalNormalizedPosition(1 - norm);
  else
    scroll->setHorizontalNormalizedPosition(norm);
  movingScroll_ = false;
  position_ = p;  // the scroll area's report rounds; the asked position stands
}

void TableView::setPosition(float newPosition, float seconds) {
  // Written as a negation so that NaN seconds also jump straight to the target.
  if (!(seconds > 0)) {
    animating_ = false;
    setPosition(newPosition);
    return;
  }
  // The target is kept as given and clamped at each step by the other overload. A new call during
  // an animation starts again from the current position.
  animating_ = true;
  animFrom_ = position_;
  animTo_ = newPosition;
  animDuration_ = seconds;
  animElapsed_ = 0;
}

void TableView::cellDidHighlight(int row) {
  // The delegate runs first and may reload the table, so the row is checked against the current
  // count afterwards.
  if (TableViewDelegate* d = delegate()) d->tableViewDidHighlightCellForRow(*this, row);
  if (!scrollToHighlighted || isEmpty_ || row < 0 || row >= rowCount()) return;
  // Row 0 scrolls to 0 instead of its own start, so the start padding shows too.
  float target = positionForRow(row) - (row == 0 ? startPadding() : 0);
  if (position_ > target) setPosition(target, scrollingSpeed);
  // rowSize already holds the row's spacing.
  float end = positionForRow(row) + rowSize(row) + (row == rowCount() - 1 ? endPadding() : 0);
  end = std::min(end, contentLength());
  float s = windowSize();
  // Moves just far enough to bring the row's end into the window. With rows of 60, a window of 100
  // and position 0, row 2 ends at 180, so the target is 80.
  if (end > position_ + s) setPosition(end - s, scrollingSpeed);
}

void TableView::cellDidSelect(int row) {
  if (TableViewDelegate* d = delegate()) d->tableViewDidSelectCellForRow(*this, row);
}

void TableView::report(const Status& s) {
  if (!s) log::error(s.error().message);
}

void TableView::onUpdate(float dt) {
  // The reload comes before the animation step, so the step is clamped against the new row sizes.
  if (requiresReload_) report(reloadData());
  if (!animating_) return;
  ScrollRect* scroll = scroll_.get();
  if (scroll && scroll->isDragging()) {
    animating_ = false;  // the player's drag wins
    return;
  }
  animElapsed_ += dt;
  // The last step uses the target itself, so a long frame cannot overshoot it.
  if (animElapsed_ >= animDuration_) {
    animating_ = false;
    setPosition(animTo_);
    return;
  }
  // Linear: from 0 to 300 over 0.2 seconds, the position is 75 after 0.05.
  setPosition(animFrom_ + (animTo_ - animFrom_) * (animElapsed_ / animDuration_));
}

void TableView::onLateUpdate(float) {
  if (requiresRefresh_) report(refreshVisibleCells());
}

void TableView::describe(Json& out) const {
  out["rows"] = rowCount();
  out["position"] = position_;
  out["first"] = visible_.from;
  out["count"] = visible_.count;
  // Can be lower than the count above when the data source returned no cell for some rows.
  out["cells"] = cells_.size();
}

}  // namespace eng
