#pragma once
#include <string>
#include <vector>

#include "client/invite/invite_beans.h"
#include "client/ui/base_panel.h"
#include "engine/base/math.h"
#include "engine/scene/ref.h"
#include "engine/ui/table_view.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace farm {

class InviteRHistoryPanel;

// A withdrawal row: "text_name", "text_time", "amount/text_amount", "text_desc".
class InviteRHistoryCell : public eng::TableViewCell {
 public:
  static constexpr const char* kId = "InviteRHistoryCell";
  std::string reuseIdentifier() const override { return kId; }
  void setHighlighted() override {}
  void setSelected() override {}
  void display() override {}
  void Fill(const InviteRHistory& record);
};

// A commission row: "text_time", "text_name", "image_avatar", "today/text_amount".
class InviteCHistoryCell : public eng::TableViewCell {
 public:
  static constexpr const char* kId = "InviteCHistoryCell";
  std::string reuseIdentifier() const override { return kId; }
  void setHighlighted() override {}
  void setSelected() override {}
  void display() override {}
  void Fill(const InviteCHistory& record);
};

// The two histories of the invite commission in two tabs: the withdrawals (with their total,
// whatever their status) and the commission each friend's videos brought (records of type
// "ad" only, with today's commission). Each list is a TableView over the records, its rows
// copied from the inactive template "Item" of the list.
//
// Scene fields: "spr_normal", "spr_force" (tab sprites). Nodes, under "Bg/list_bg": "tab1"
// (commission tab), "tab2" (withdrawal tab), "pay_list" and "redeem_list", each with
// "Item", "image_empty", "total/text_total" and its TableView node ("pay_view",
// "redeem_view"); "Bg/top/btn_close".
class InviteRHistoryPanel : public BasePanel {
 public:
  InviteRHistoryPanel() {
    show_top = true;
    init_hide = true;
  }
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  // args[0] true opens the withdrawal tab.
  void OnShow(const PanelArgs& args) override;

  void OnClickTab(bool isPay);
  void OnRHistoryServer(const InviteRHistoryBean& answer);
  void InitRedeemList();
  void InitCasheList();

  std::string spr_normal = "invite_tab_off";
  std::string spr_force = "invite_tab_on";
  eng::Node* btn_cf = nullptr;
  eng::Node* btn_redeem = nullptr;
  eng::Node* list_pay = nullptr;
  eng::Node* list_redeem = nullptr;
  eng::TableView* redeem_table = nullptr;
  eng::TableView* cash_table = nullptr;
  eng::Ref<eng::Node> rHistoryItem;
  eng::Ref<eng::Node> cHiStoryItem;
  std::vector<InviteRHistory> redeem_datas;
  std::vector<InviteCHistory> cash_datas;  // the "ad" records only, in the answer's order

  static constexpr eng::Color fail{244 / 255.f, 50 / 255.f, 18 / 255.f, 1};
  static constexpr eng::Color ing{245 / 255.f, 160 / 255.f, 11 / 255.f, 1};
  static constexpr eng::Color daozhang{58 / 255.f, 192 / 255.f, 11 / 255.f, 1};

 private:
  struct RedeemRows : eng::TableViewDataSource {
    InviteRHistoryPanel* panel = nullptr;
    int numberOfRowsInTableView(eng::TableView&) override;
    float sizeForRowInTableView(eng::TableView&, int row) override;
    eng::TableViewCell* cellForRowInTableView(eng::TableView& t, int row) override;
  };
  struct CashRows : eng::TableViewDataSource {
    InviteRHistoryPanel* panel = nullptr;
    int numberOfRowsInTableView(eng::TableView&) override;
    float sizeForRowInTableView(eng::TableView&, int row) override;
    eng::TableViewCell* cellForRowInTableView(eng::TableView& t, int row) override;
  };
  void SetUpTable(eng::TableView* table, eng::Node* templ, const char* id, eng::TableViewDataSource* rows);
  RedeemRows redeemRows_;
  CashRows cashRows_;
};

}  // namespace farm
