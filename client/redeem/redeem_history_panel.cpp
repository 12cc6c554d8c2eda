/*
 * Lists past redemptions in a table whose rows are cloned from a template node. onStart registers
 * the row factory under the identifier that cellForRowInTableView asks for, and makes the panel
 * the table's delegate and data source. OnShow copies the service's list into dataSource, and the
 * table reads that copy when it is reloaded at the end of the show animation.
 */
#include "client/redeem/redeem_history_panel.h"

#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/text/qstring.h"
#include "client/core/utils/utils.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_loader.h"
#include "engine/ui/text.h"

namespace farm {

// --- row ---

RedeemHistoryCell::Status RedeemHistoryCell::StatusOf(int status) {
  // 3 is paid out, in green, and 4 is failed, in red. Every other code, an unknown one included,
  // reads as still in progress, in orange.
  switch (status) {
    case 3: return {"已到账", {0.22745098f, 0.7529412f, 0.043137256f, 1}};
    case 4: return {"提现失败", {0.95686275f, 0.19607843f, 0.07058824f, 1}};
    default: return {"提现中", {0.9607843f, 0.627451f, 0.043137256f, 1}};
  }
}

eng::Status RedeemHistoryCell::load(eng::Fields& fields) {
  fields.ref("text_time", text_time);
  fields.ref("text_amount", text_amount);
  fields.ref("text_desc", text_desc);
  return {};
}

// Sets all the texts and the colour on each call, because a reused cell still carries those of
// another row.
void RedeemHistoryCell::Init(const RedeemHistoryBean& data) {
  if (eng::Text* t = text_amount.get()) t->setText(QString::Format("{0:F1}元", data.cash));
  if (eng::Text* t = text_time.get()) t->setText(Utils::GetTimestampFormat(data.timestamp, "yyyy-MM-dd HH:mm:ss"));
  Status s = StatusOf(data.status);
  if (eng::Text* t = text_desc.get()) {
    t->setText(s.text);
    t->setColor(s.color);
  }
}

// --- panel ---

eng::Status RedeemHistoryPanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.ref("item", item);
  fields.ref("tableView", tableView);
  return {};
}

void RedeemHistoryPanel::onCreate() {
  TransformExt::BindClick(node(), "Bg/top/btn_close", [this] { Hide(); }, watch());
  // The template is there to be cloned and must not show as a row itself.
  if (eng::Node* t = item.get()) t->setActive(false);
}

void RedeemHistoryPanel::onStart() {
  eng::TableView* table = tableView.get();
  if (!table) return;
  // The factory captures the template reference rather than the panel and resolves it on each
  // call, so a template that is gone yields no cell instead of a dangling pointer.
  table->registerCellForReuseIdentifier(
      [templ = item](eng::TableView&) -> eng::TableViewCell* {
        const eng::Node* t = templ.get();
        if (!t) return nullptr;
        auto copy = Context::current().app().scenes().instantiate(*t, nullptr);
        if (!copy) {
          Debuger::LogError("history rows: " + copy.error().message);
          return nullptr;
        }
        return (*copy)->getComponent<RedeemHistoryCell>();
      },
      RedeemHistoryCell::kReuseIdentifier);
  table->setDelegate(this, watch());
  table->setDataSource(this, watch());
}

void RedeemHistoryPanel::OnShow(const PanelArgs& args) {
  const auto& list = RedeemService::list();
  // Filled before the base shows the panel, since the reload after the animation takes its row
  // count from here. Without a list it becomes empty, which brings up the empty picture.
  dataSource = list ? *list : std::vector<RedeemHistoryBean>{};
  UITool::SetActive(node()->find("Bg/img_empty"), dataSource.empty());
  BasePanel::OnShow(args);
  AdCenter::TryShowInter(false);
}

void RedeemHistoryPanel::OnShowAnimationEnd() {
  if (eng::TableView* table = tableView.get()) table->reloadData();
}

int RedeemHistoryPanel::numberOfRowsInTableView(eng::TableView&) { return int(dataSource.size()); }

float RedeemHistoryPanel::sizeForRowInTableView(eng::TableView&, int) { return kRowHeight; }

eng::TableViewCell* RedeemHistoryPanel::cellForRowInTableView(eng::TableView& table, int row) {
  eng::TableViewCell* cell = table.reusableCellForRow(RedeemHistoryCell::kReuseIdentifier, row);
  auto* history = dynamic_cast<RedeemHistoryCell*>(cell);
  // The cast gives null both for a missing cell and for one of another class; the cell is then
  // returned unfilled.
  if (history && row >= 0 && size_t(row) < dataSource.size()) {
    history->Init(dataSource[size_t(row)]);
    // Named by row so that the automation and the tree dump can find a row.
    history->node()->setName("row" + std::to_string(row));
  }
  return cell;
}

}  // namespace farm
