#pragma once
#include <string>
#include <vector>

#include "client/redeem/redeem_service.h"
#include "client/ui/base_panel.h"
#include "engine/base/math.h"
#include "engine/scene/ref.h"
#include "engine/ui/table_view.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace farm {

// One row of the withdrawal history: when, how much, and how far the payout is. Display,
// highlight and selection change nothing.
//
// Scene fields: "text_time", "text_amount", "text_desc" (Text nodes).
class RedeemHistoryCell : public eng::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "RedeemHistoryCell";
  struct Status {
    const char* text;
    eng::Color color;
  };
  // 3 "已到账" green, 4 "提现失败" red, anything else "提现中" orange.
  static Status StatusOf(int status);

  eng::Status load(eng::Fields& fields) override;
  std::string reuseIdentifier() const override { return kReuseIdentifier; }
  void setHighlighted() override {}
  void setSelected() override {}
  void display() override {}
  void Init(const RedeemHistoryBean& data);

  eng::Ref<eng::Text> text_time;
  eng::Ref<eng::Text> text_amount;
  eng::Ref<eng::Text> text_desc;
};

// The withdrawals of the last history fetch (the redemption panel fetches it each time it is
// drawn), newest as the server orders them, in a recycling table. It shows what is there and
// never fetches.
//
// Scene fields: "item" (the row template, carrying RedeemHistoryCell), "tableView". Nodes:
// "Bg/top/btn_close", "Bg/img_empty". A live row's node is named "row" + its number.
class RedeemHistoryPanel : public BasePanel, public eng::TableViewDataSource, public eng::TableViewDelegate {
 public:
  static constexpr float kRowHeight = 157;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  // The first frame: the row template is registered and the table is handed its source.
  void onStart() override;
  void OnShow(const PanelArgs& args) override;
  void OnShowAnimationEnd() override;

  int numberOfRowsInTableView(eng::TableView& table) override;
  float sizeForRowInTableView(eng::TableView& table, int row) override;
  eng::TableViewCell* cellForRowInTableView(eng::TableView& table, int row) override;

  eng::Ref<eng::Node> item;
  eng::Ref<eng::TableView> tableView;
  std::vector<RedeemHistoryBean> dataSource;
};

}  // namespace farm
