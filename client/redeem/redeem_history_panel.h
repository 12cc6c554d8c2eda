#pragma once
#include <string>
#include <vector>

#include "client/redeem/redeem_service.h"
#include "client/ui/base_panel.h"
#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace farm {

// One row of the withdrawal history: when, how much, and how far the payout is.
//
// Scene fields: "text_time", "text_amount", "text_desc" (Text nodes).
class RedeemHistoryCell : public eng::Component {
 public:
  static constexpr const char* kReuseIdentifier = "RedeemHistoryCell";
  struct Status {
    const char* text;
    eng::Color color;
  };
  // 3 "已到账" green, 4 "提现失败" red, anything else "提现中" orange.
  static Status StatusOf(int status);

  eng::Status load(eng::Fields& fields) override;
  void Init(const RedeemHistoryBean& data);

  eng::Ref<eng::Text> text_time;
  eng::Ref<eng::Text> text_amount;
  eng::Ref<eng::Text> text_desc;
};

// The withdrawals of the last history fetch (the redemption panel fetches it each time it is
// drawn), newest as the server orders them. It shows what is there and never fetches.
//
// Scene fields: "item" (the row template, carrying RedeemHistoryCell), "content" (the node
// the rows go in, the content of a scroll area). Nodes: "Bg/top/btn_close", "Bg/img_empty".
class RedeemHistoryPanel : public BasePanel {
 public:
  static constexpr float kRowHeight = 157;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;
  void OnShowAnimationEnd() override;

  int NumberOfRows() const { return int(dataSource.size()); }
  float RowHeight(int) const { return kRowHeight; }
  void ReloadData();

  eng::Ref<eng::Node> item;
  eng::Ref<eng::Node> content;
  std::vector<RedeemHistoryBean> dataSource;

 private:
  std::vector<eng::Ref<eng::Node>> rows_;  // grow-only: hidden rows wait for a longer list
};

}  // namespace farm
