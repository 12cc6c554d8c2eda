#include "client/redeem/redeem_history_panel.h"

#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/qstring.h"
#include "client/core/utils.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_loader.h"
#include "engine/ui/text.h"

namespace farm {

// --- row ---

RedeemHistoryCell::Status RedeemHistoryCell::StatusOf(int status) {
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
  fields.ref("content", content);
  return {};
}

void RedeemHistoryPanel::onCreate() {
  TransformExt::BindClick(node(), "Bg/top/btn_close", [this] { Hide(); }, watch());
  if (eng::Node* t = item.get()) t->setActive(false);
}

void RedeemHistoryPanel::OnShow(const PanelArgs& args) {
  const auto& list = RedeemService::list();
  dataSource = list ? *list : std::vector<RedeemHistoryBean>{};
  UITool::SetActive(node()->find("Bg/img_empty"), dataSource.empty());
  BasePanel::OnShow(args);
  AdCenter::TryShowInter(false);
}

void RedeemHistoryPanel::OnShowAnimationEnd() { ReloadData(); }

void RedeemHistoryPanel::ReloadData() {
  eng::Node* parent = content.get();
  eng::Node* templ = item.get();
  if (!parent || !templ) return;
  int n = NumberOfRows();
  while (rows_.size() < size_t(n)) {
    auto copy = Context::current().app().scenes().instantiate(*templ, parent);
    if (!copy) return;
    rows_.emplace_back(*copy);
  }
  float y = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    eng::Node* row = rows_[i].get();
    if (!row) continue;
    bool shown = i < size_t(n);
    row->setActive(shown);
    if (!shown) continue;
    row->setName("row" + std::to_string(i));
    row->setAnchoredPosition({0, -y});
    y += RowHeight(int(i));
    if (auto* cell = row->getComponent<RedeemHistoryCell>()) cell->Init(dataSource[i]);
  }
  eng::Vec2 size = parent->sizeDelta();
  parent->setSizeDelta({size.x, y});
}

}  // namespace farm
