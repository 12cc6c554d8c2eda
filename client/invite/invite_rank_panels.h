#pragma once
#include <optional>
#include <string>
#include <vector>

#include "client/invite/invite_rank_api.h"
#include "client/invite/invite_rank_item.h"
#include "client/ui/base_panel.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"
#include "engine/ui/table_view.h"

namespace eng {
class ComponentRegistry;
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm {

// What today's and yesterday's boards share: the two tabs, a page per board, the page label
// and the rows of the shown page. Board index: 1 lucky, 0 points; -1 until the first tab is
// selected, so that the first selection always applies.
//
// Scene fields: "select", "normal" (tab sprites), "tableView" (the list: a scroll area whose
// (a TableView), "item" (the cell template with InviteRankItem, kept hidden).
class InviteRankBoardPanel : public BasePanel, public eng::TableViewDataSource, public eng::TableViewDelegate {
 public:
  eng::Status load(eng::Fields& fields) override;

  void OnClickScore() { SelectTab(0); }
  void OnClickLucky() { SelectTab(1); }
  void OnClickBackPage() { StepPage(-1); }
  void OnClickNextPage() { StepPage(+1); }

  int CurrentPage() const { return index == 1 ? lucky_page : score_page; }
  // The answer stored for the current page, nullptr when it is not stored or failed.
  const InviteRankList* CurrentData() const { return Pages(index).Find(CurrentPage()); }
  int TotalPages() const { return Pages(index).TotalPages(); }
    // The table's rows: the entries of the current page, 163 high.
  int numberOfRowsInTableView(eng::TableView& table) override;
  float sizeForRowInTableView(eng::TableView& table, int row) override;
  eng::TableViewCell* cellForRowInTableView(eng::TableView& table, int row) override;

  // The prize tiers of the current board; empty while the configuration is missing.
  const std::vector<InviteRankConfigItemModel>& CurrentTiers() const;
  int RowCount() const;

  std::string select = "rank_tab_on";
  std::string normal = "rank_tab_off";
  eng::Ref<eng::TableView> tableView;
  eng::Ref<eng::Node> item;
  eng::Image* tab_lucky = nullptr;
  eng::Image* tab_score = nullptr;
  eng::Text* page_txt = nullptr;
  int index = -1;
  int lucky_page = 1, score_page = 1;
  int lucky_per_page = InviteRankRules::PerPage, score_per_page = InviteRankRules::PerPage;

 protected:
  // Registers the cell template, takes the table's rows and selects the points board: the
  // first frame of the panel.
  void onStart() override;
  virtual bool Today() const = 0;
  virtual InviteRankPages& Pages(int board) = 0;
  const InviteRankPages& Pages(int board) const { return const_cast<InviteRankBoardPanel*>(this)->Pages(board); }
  // After the tab sprites and page numbers have changed.
  virtual void OnTabChanged() = 0;
  virtual void OnPageChanged() = 0;
  virtual void OnTabSelected(int /*board*/) {}

  void BindTabs(std::string_view lucky_path, std::string_view score_path);
  void ReloadData();
  void RefreshPageText();

 private:
  void SelectTab(int board);
  void StepPage(int step);
};

// Today's boards, page by page, with the player's own entry pinned above the list. While open
// it looks every 3 seconds whether the shown page has gone stale and then asks again for the
// page and the own standing (one pair in flight at most). Once per server date it shows the
// prize won yesterday.
//
// Scene fields besides the board's: "lucky", "socre" (header sprites). Nodes: "img_title",
// "bottom/Text", "content/mine", "content/tab_r" (lucky), "content/tab_l" (points),
// "header/btn_back", "header/btn_desc", "header/btn_info", "bottom/btn_rank",
// "bottom/btn_invite", "bottom/btn_l", "bottom/btn_r".
class InviteRankPanel : public InviteRankBoardPanel {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onDisable() override;
  void OnShowAnimationEnd() override;

  void RefreshUI();
  bool IsNeedRefreshData() const;
  void LoadDataSourceIfNeeded();
  void ShowTipsIfNeeded();

  // Kept across openings, for the whole process.
  struct Shared {
    InviteRankPages lucky_data_source;
    InviteRankPages score_data_source;
    std::optional<InviteRankInfo> mine_data;
  };
  static Shared& Data();

  std::string lucky = "rank_title_lucky";
  std::string socre = "rank_title_score";
  eng::Image* header_bg = nullptr;
  InviteRankItem* mine = nullptr;
  eng::Timer sequence;
  int request_num = 0;

 protected:
  bool Today() const override { return true; }
  InviteRankPages& Pages(int board) override { return board == 1 ? Data().lucky_data_source : Data().score_data_source; }
  void OnTabChanged() override;
  void OnPageChanged() override;
  void OnTabSelected(int board) override;
};

// Yesterday's boards. Each page is asked for once: pages that hold an answer stay while the
// panel exists; a failed one is asked for again when it is next selected.
//
// Nodes: "img_bg/tab_r", "img_bg/tab_l", "img_bg/Text", "img_bg/btn_close", "img_bg/btn_l",
// "img_bg/btn_r".
class InviteRankLastPanel : public InviteRankBoardPanel {
 public:
  void onCreate() override;
  void RefreshUI();
  void LoadDataSourceIfNeeded();

  InviteRankPages lucky_data_source;
  InviteRankPages score_data_source;

 protected:
  bool Today() const override { return false; }
  InviteRankPages& Pages(int board) override { return board == 1 ? lucky_data_source : score_data_source; }
  void OnTabChanged() override;
  void OnPageChanged() override;
};

// The prize table of a board. args[0] (an int, as text or number): 1 opens the lucky board's
// tiers, anything else the points board's.
//
// Scene fields: "select", "normal", "content" (the list parent), "item" (a row with
// InviteRankRewardItem). Nodes: "img_bg/btn_close", "img_bg/tab_r", "img_bg/tab_l".
class InviteRankRewardPanel : public BasePanel {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;
  void SelectTab(int board);
  void RefreshUI();

  std::string select = "rank_tab_on";
  std::string normal = "rank_tab_off";
  eng::Ref<eng::Node> content;
  eng::Ref<eng::Node> item;
  eng::Image* tab_lucky = nullptr;
  eng::Image* tab_score = nullptr;
  int index = -1;
};

// Yesterday's prize, once a day. args[0]: the text ("+5,000"). Nodes: "img_bg/reward",
// "img_bg/btn_close", "img_bg/Button".
class InviteRankTipsPanel : public BasePanel {
 public:
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;
  eng::Text* text = nullptr;
};

// The ranking's rules, static text. Node: "img_bg/btn_close".
class InviteRankInfoPanel : public BasePanel {
 public:
  void onCreate() override;
};

void registerInviteRankComponents(eng::ComponentRegistry& registry);

}  // namespace farm
