/*
 * Runs the invite ranking screens: paged boards for today and yesterday, a prize table and two
 * small dialogs. A tab or page click first changes the index or page number in the shared board
 * base, then calls a hook in which the concrete panel redraws from stored answers and requests
 * what it lacks. Each answer is stored under the board and page it was asked for, and the panel
 * then redraws whatever is selected by that time. Today's answers live in a process-wide store,
 * yesterday's in the panel itself. onCreate has to find the tabs before onStart makes the first
 * selection, or that selection changes no tab sprites.
 */
#include "client/invite/invite_rank_panels.h"

#include <charconv>

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/core/text/qstring.h"
#include "client/net/api.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_loader.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

namespace {

eng::App& app() { return Context::current().app(); }

// Static, because CurrentTiers returns a reference and needs something that outlives the call when
// there is no configuration.
const std::vector<InviteRankConfigItemModel>& NoTiers() {
  static const std::vector<InviteRankConfigItemModel> none;
  return none;
}

// Accepts the text only if all of it is one number that fits: "1200" gives 1200, while "", "12a"
// and an overflowing value give 0. IsNeedRefreshData then sees a very old expiry, so an unreadable
// one leads to a new request.
int64_t ParseSeconds(const std::string& text) {
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && ptr == text.data() + text.size() ? v : 0;
}

// The selected tab shows `select` and is drawn above the other one.
void ShowTabs(eng::Image* selected, eng::Image* other, const std::string& select, const std::string& normal) {
  if (other) other->setSprite(normal);
  if (selected) {
    selected->setSprite(select);
    selected->node()->setAsLastSibling();
  }
}

}  // namespace

// --- boards ---

eng::Status InviteRankBoardPanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.get("select", select);
  fields.get("normal", normal);
  fields.ref("tableView", tableView);
  fields.ref("item", item);
  return {};
}

// The two boards keep their tabs at different paths, so each derived onCreate passes its own.
void InviteRankBoardPanel::BindTabs(std::string_view lucky_path, std::string_view score_path) {
  tab_lucky = TransformExt::FindImage(node(), lucky_path);
  tab_score = TransformExt::FindImage(node(), score_path);
  TransformExt::BindClick(node(), lucky_path, [this] { OnClickLucky(); }, watch());
  TransformExt::BindClick(node(), score_path, [this] { OnClickScore(); }, watch());
}

void InviteRankBoardPanel::onStart() {
  eng::TableView* table = tableView.get();
  if (eng::Node* templ = item.get()) templ->setActive(false);
  if (table) {
    // The factory outlives this call, so it holds a Ref and looks the template up for each new
    // row; once the template is gone it returns no cell.
    eng::Ref<eng::Node> templ = item;
    table->registerCellForReuseIdentifier(
        [templ](eng::TableView& t) -> eng::TableViewCell* {
          eng::Node* source = templ.get();
          if (!source) return nullptr;
          auto copy = app().scenes().instantiate(*source, t.node());
          if (!copy) {
            Debuger::LogError("ranking rows: " + copy.error().message);
            return nullptr;
          }
          (*copy)->setName(InviteRankItem::ReuseIdentifier);
          return (*copy)->getComponent<InviteRankItem>();
        },
        InviteRankItem::ReuseIdentifier);
    table->setDataSource(this, watch());
    table->setDelegate(this, watch());
  }
  // Has to come last: with index still -1 the selection goes through and runs OnTabChanged, which
  // reloads the table, so the cell factory and data source must already be set.
  OnClickScore();
}

int InviteRankBoardPanel::numberOfRowsInTableView(eng::TableView&) { return RowCount(); }

float InviteRankBoardPanel::sizeForRowInTableView(eng::TableView&, int) { return InviteRankRules::RowSize; }

// Checks the row against the stored list again instead of relying on the earlier row count, and
// gives no cell if the page has no list or the row is out of range.
eng::TableViewCell* InviteRankBoardPanel::cellForRowInTableView(eng::TableView& table, int row) {
  const InviteRankList* data = CurrentData();
  if (!data || !data->list || row < 0 || row >= int(data->list->size())) return nullptr;
  auto* cell = dynamic_cast<InviteRankItem*>(table.reusableCellForRow(InviteRankItem::ReuseIdentifier, row));
  if (cell) cell->SetContent((*data->list)[size_t(row)], Today(), index, CurrentTiers(), false);
  return cell;
}

const std::vector<InviteRankConfigItemModel>& InviteRankBoardPanel::CurrentTiers() const {
  const auto& config = InviteRankApi::config_data();
  return config ? config->Tiers(index) : NoTiers();
}

int InviteRankBoardPanel::RowCount() const {
  const InviteRankList* data = CurrentData();
  return data && data->list ? int(data->list->size()) : 0;
}

void InviteRankBoardPanel::ReloadData() {
  if (eng::TableView* table = tableView.get())
    if (auto st = table->reloadData(); !st) Debuger::LogError("ranking rows: " + st.error().message);
}

// Limits only the label, not the stored page number: page 3 of a board that now has 2 pages reads
// "2/2" while CurrentPage stays 3.
void InviteRankBoardPanel::RefreshPageText() {
  int total = TotalPages();
  if (page_txt) page_txt->setText(QString::Format("{0}/{1}", std::min(CurrentPage(), total), total));
}

// index has to change before the hooks run, since CurrentData, CurrentTiers and CurrentPage all
// read it. Selecting the board already shown does nothing, so it causes no reload and no request.
void InviteRankBoardPanel::SelectTab(int board) {
  if (index == board) return;
  index = board;
  OnTabSelected(board);
  if (board == 1) ShowTabs(tab_lucky, tab_score, select, normal);
  else ShowTabs(tab_score, tab_lucky, select, normal);
  OnTabChanged();
}

// Works on a reference to the current board's own page number, so each board keeps its place when
// the player switches tabs. If the rules return the same page, nothing is redrawn or requested.
void InviteRankBoardPanel::StepPage(int step) {
  int& page = index == 1 ? lucky_page : score_page;
  int next = InviteRankRules::StepPage(page, step, TotalPages());
  if (next == page) return;
  page = next;
  OnPageChanged();
}

// --- today ---

InviteRankPanel::Shared& InviteRankPanel::Data() { return Context::current().singleton<Shared>(); }

eng::Status InviteRankPanel::load(eng::Fields& fields) {
  if (auto s = InviteRankBoardPanel::load(fields); !s) return s;
  fields.get("lucky", lucky);
  fields.get("socre", socre);
  return {};
}

void InviteRankPanel::onCreate() {
  header_bg = TransformExt::FindImage(node(), "img_title");
  page_txt = TransformExt::FindText(node(), "bottom/Text");
  mine = TransformExt::FindT<InviteRankItem>(node(), "content/mine");
  BindTabs("content/tab_r", "content/tab_l");
  TransformExt::BindClick(node(), "header/btn_back", [this] { Hide(); }, watch());
  TransformExt::BindClick(node(), "header/btn_desc", [] { UICenter::ShowPanel("InviteRankInfoPanel", {}); }, watch());
  // Reads index at the moment of the click, so the prize table opens on the board being viewed.
  TransformExt::BindClick(node(), "header/btn_info",
                          [this] { UICenter::ShowPanel("InviteRankRewardPanel", MakePanelArgs(index)); }, watch());
  TransformExt::BindClick(node(), "bottom/btn_rank", [] { UICenter::ShowPanel("InviteRankLastPanel", {}); }, watch());
  TransformExt::BindClick(node(), "bottom/btn_invite", [] { UICenter::ShowPanel("InviteSharePanel", {}); }, watch());
  TransformExt::BindClick(node(), "bottom/btn_l", [this] { OnClickBackPage(); }, watch());
  TransformExt::BindClick(node(), "bottom/btn_r", [this] { OnClickNextPage(); }, watch());
}

// Cancels the earlier timer first, so showing the panel again never leaves two of them polling.
// onDisable stops it, and the next finished show animation starts it again.
void InviteRankPanel::OnShowAnimationEnd() {
  app().scheduler().cancel(sequence);
  sequence = app().scheduler().every(eng::realSeconds(3), [this] { LoadDataSourceIfNeeded(); }, this);
}

void InviteRankPanel::onDisable() { app().scheduler().cancel(sequence); }

void InviteRankPanel::OnTabSelected(int board) {
  if (header_bg) header_bg->setSprite(board == 1 ? lucky : socre);
}

// Shows what is stored at once and asks for news afterwards. If a pair of requests is still in
// flight the load is skipped here, and a later tick of the 3-second timer picks up the new board.
void InviteRankPanel::OnTabChanged() {
  ReloadData();
  RefreshUI();
  LoadDataSourceIfNeeded();
}

void InviteRankPanel::OnPageChanged() {
  ReloadData();
  RefreshUI();
  LoadDataSourceIfNeeded();
}

// Any missing level of the own standing leaves `own` empty, and the pinned row is still filled, as
// unranked. The prize tip is tried on each redraw because the data it needs may arrive only with a
// later answer.
void InviteRankPanel::RefreshUI() {
  if (mine) {
    std::optional<InviteRankItemModel> own;
    const auto& m = Data().mine_data;
    if (m && m->custom_rank && m->custom_rank->today) own = m->custom_rank->today->Board(index);
    mine->SetContent(own, true, index, CurrentTiers(), true);
  }
  RefreshPageText();
  ShowTipsIfNeeded();
}

// True when the own standing or the page is missing, which also makes failed answers be retried on
// later ticks. Otherwise a page goes stale once the server time is more than 2 past its expiry:
// with expiry 1000 it is still fresh at 1002 and stale at 1003. Without an API the time counts as
// 0, so a stored page with a non-negative expiry stays fresh.
bool InviteRankPanel::IsNeedRefreshData() const {
  if (!Data().mine_data) return true;
  const InviteRankList* data = CurrentData();
  if (!data || !data->list) return true;
  API* api = API::Get();
  int64_t now = api ? api->GetServerTime() : 0;
  return now - ParseSeconds(data->expire_timestamp) > 2;
}

// request_num counts the answers still awaited. A new pair starts only at 0, so both callbacks
// must have run, with or without a value, before anything is asked again. Each increment comes
// before its call, so that a callback that runs at once still finds its own request counted.
void InviteRankPanel::LoadDataSourceIfNeeded() {
  if (request_num >= 1 || !IsNeedRefreshData()) return;
  eng::LifeWatch w = watch();
  ++request_num;
  InviteRankApi::GetInviteRankMineInfo([this, w](std::optional<InviteRankInfo> info) {
    if (!w.alive()) return;
    // A failed answer clears the stored standing, which makes IsNeedRefreshData true and brings
    // the next attempt.
    Data().mine_data = std::move(info);
    RefreshUI();
    --request_num;
  });
  ++request_num;
  // Captured now because the player may move on before the answer comes. If lucky page 2 was asked
  // for and the points board is open by then, the answer still goes to lucky page 2 and the redraw
  // shows points.
  int board = index, page = CurrentPage();
  InviteRankApi::GetInviteRankList(page, board, true, [this, w, board, page](std::optional<InviteRankList> list) {
    if (!w.alive()) return;
    Pages(board).Set(page, std::move(list));
    ReloadData();
    RefreshUI();
    --request_num;
  });
}

// The date's flag is written only when there is a positive prize to show. A redraw before the data
// has arrived, or with a sum of 0, leaves it unset and a later redraw checks again.
void InviteRankPanel::ShowTipsIfNeeded() {
  std::string key = PrefKey::InviteRankTips(Player::Get().Date());
  if (LocalData::GetInt(key, 0) != 0) return;
  const auto& m = Data().mine_data;
  if (!m || !m->custom_rank || !m->custom_rank->yesterday) return;
  double sum = InviteRankRules::YesterdayPrize(m, InviteRankApi::config_data());
  if (sum <= 0) return;
  // Set before the dialog opens, so further redraws on the same date stop at the check above.
  LocalData::SetInt(key, 1);
  UICenter::ShowPanel("InviteRankTipsPanel", MakePanelArgs(InviteRankRules::PrizeText(sum)));
}

// --- yesterday ---

void InviteRankLastPanel::onCreate() {
  page_txt = TransformExt::FindText(node(), "img_bg/Text");
  BindTabs("img_bg/tab_r", "img_bg/tab_l");
  TransformExt::BindClick(node(), "img_bg/btn_close", [this] { Hide(); }, watch());
  TransformExt::BindClick(node(), "img_bg/btn_l", [this] { OnClickBackPage(); }, watch());
  TransformExt::BindClick(node(), "img_bg/btn_r", [this] { OnClickNextPage(); }, watch());
}

void InviteRankLastPanel::OnTabChanged() {
  RefreshUI();
  LoadDataSourceIfNeeded();
}

void InviteRankLastPanel::OnPageChanged() {
  RefreshUI();
  LoadDataSourceIfNeeded();
}

void InviteRankLastPanel::RefreshUI() {
  RefreshPageText();
  ReloadData();
}

// Yesterday's pages have no expiry check: one that holds an answer is not requested again. The
// callback only redraws and never loads, so a failed page waits for the next tab or page change
// instead of being requested in a loop.
void InviteRankLastPanel::LoadDataSourceIfNeeded() {
  int board = index, page = CurrentPage();
  if (Pages(board).Holds(page)) return;
  eng::LifeWatch w = watch();
  InviteRankApi::GetInviteRankList(page, board, false, [this, w, board, page](std::optional<InviteRankList> list) {
    if (!w.alive()) return;
    Pages(board).Set(page, std::move(list));
    RefreshUI();
  });
}

// --- prize table ---

eng::Status InviteRankRewardPanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.get("select", select);
  fields.get("normal", normal);
  fields.ref("content", content);
  fields.ref("item", item);
  return {};
}

void InviteRankRewardPanel::onCreate() {
  tab_lucky = TransformExt::FindImage(node(), "img_bg/tab_r");
  tab_score = TransformExt::FindImage(node(), "img_bg/tab_l");
  if (eng::Node* templ = item.get()) templ->setActive(false);
  TransformExt::BindClick(node(), "img_bg/btn_close", [this] { Hide(); }, watch());
  TransformExt::BindClick(node(), "img_bg/tab_r", [this] { SelectTab(1); }, watch());
  TransformExt::BindClick(node(), "img_bg/tab_l", [this] { SelectTab(0); }, watch());
}

// Selects the board before the base class shows the panel, so the rows are already built. No
// argument, or any value other than 1, gives board 0.
void InviteRankRewardPanel::OnShow(const PanelArgs& args) {
  SelectTab(!args.empty() && PanelArgInt(args[0], 0) == 1 ? 1 : 0);
  BasePanel::OnShow(args);
}

// index starts at -1, so the first call applies for either board and fills the list.
void InviteRankRewardPanel::SelectTab(int board) {
  if (index == board) return;
  index = board;
  if (board == 1) ShowTabs(tab_lucky, tab_score, select, normal);
  else ShowTabs(tab_score, tab_lucky, select, normal);
  RefreshUI();
}

// Clears the old rows before looking at the configuration, so without one the list ends up empty
// rather than outdated. The copies come from a hidden template and have to be activated one by
// one.
void InviteRankRewardPanel::RefreshUI() {
  eng::Node* parent = content.get();
  eng::Node* templ = item.get();
  if (!parent || !templ) return;
  TransformExt::ClearChild(parent);
  const auto& config = InviteRankApi::config_data();
  if (!config) return;
  for (const auto& tier : config->Tiers(index)) {
    auto copy = app().scenes().instantiate(*templ, parent);
    // Stops at the first failed copy; the rows added before it stay.
    if (!copy) {
      Debuger::LogError("prize table: " + copy.error().message);
      return;
    }
    (*copy)->setActive(true);
    (*copy)->setLocalScale(1);
    if (auto* row = (*copy)->getComponent<InviteRankRewardItem>()) row->SetContent(tier);
  }
}

// --- small dialogs ---

void InviteRankTipsPanel::onCreate() {
  text = TransformExt::FindText(node(), "img_bg/reward");
  TransformExt::BindClick(node(), "img_bg/btn_close", [this] { Hide(); }, watch());
  TransformExt::BindClick(node(), "img_bg/Button", [this] { Hide(); }, watch());
}

// The text is set before the base class shows the dialog; without arguments it is blanked, so no
// earlier amount remains.
void InviteRankTipsPanel::OnShow(const PanelArgs& args) {
  if (text) text->setText(args.empty() ? std::string() : PanelArgText(args[0]));
  BasePanel::OnShow(args);
}

void InviteRankInfoPanel::onCreate() {
  TransformExt::BindClick(node(), "img_bg/btn_close", [this] { Hide(); }, watch());
}

// The prize, tips, info and yesterday panels are registered under the same strings that
// InviteRankPanel passes to ShowPanel, so a rename has to cover both places.
void registerInviteRankComponents(eng::ComponentRegistry& registry) {
  registry.add<InviteRankItem>("InviteRankItem");
  registry.add<InviteRankRewardItem>("InviteRankRewardItem");
  registry.add<InviteRankPanel>("InviteRankPanel");
  registry.add<InviteRankLastPanel>("InviteRankLastPanel");
  registry.add<InviteRankRewardPanel>("InviteRankRewardPanel");
  registry.add<InviteRankTipsPanel>("InviteRankTipsPanel");
  registry.add<InviteRankInfoPanel>("InviteRankInfoPanel");
}

}  // namespace farm
