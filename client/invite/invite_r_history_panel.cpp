/*
 * Fills a two-tab panel from the histories that InviteController holds. onCreate finds the nodes
 * and connects each table to a row factory and to a data source that points back at the panel.
 * OnShow copies the controller's records into redeem_datas and cash_datas, then InitRedeemList and
 * InitCasheList refresh the totals and reload the tables. The tables pull rows through the data
 * sources, which pass one record to a cell's Fill, so a change to either vector needs a reload of
 * its table.
 */
#include "client/invite/invite_r_history_panel.h"

#include <cmath>

#include "client/core/context.h"
#include "client/core/text/qstring.h"
#include "client/invite/invite_controller.h"
#include "client/invite/withdrawal_panels.h"
#include "client/net/image_downloader.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

void SetText(eng::Node* row, std::string_view path, const std::string& text) {
  if (auto* t = TransformExt::FindText(row, path)) t->setText(text);
}

void Rebuild(eng::Node* n) {
  if (n) eng::rebuildLayoutNow(n);
}

// Rows are as long as their template.
float TemplateHeight(const eng::Ref<eng::Node>& templ) {
  eng::Node* t = templ.get();
  return t ? t->size().y : 0.f;
}

}  // namespace

// --- rows ---

void InviteRHistoryCell::Fill(const InviteRHistory& r) {
  eng::Node* row = node();
  SetText(row, "text_name", QString::Format("{0}元-提现至微信", r.money));
  SetText(row, "text_time", InviteController::ConvertUtcTime2LocalTime(r.created_at));
  SetText(row, "amount/text_amount", "-" + CoinsText(r.money));
  // The container is laid out after the text is set, so that it follows the new amount.
  Rebuild(row->find("amount"));
  if (auto* desc = TransformExt::FindText(row, "text_desc")) {
    // Cells are reused, so each branch sets both text and colour; one left out would keep the
    // previous record's. Status 3 is paid, 4 is failed, and other values count as in progress.
    if (r.status == 3) {
      desc->setText("已到账");
      desc->setColor(InviteRHistoryPanel::daozhang);
    } else if (r.status == 4) {
      desc->setText("提现失败");
      desc->setColor(InviteRHistoryPanel::fail);
    } else {
      desc->setText("提现中");
      desc->setColor(InviteRHistoryPanel::ing);
    }
  }
}

void InviteCHistoryCell::Fill(const InviteCHistory& r) {
  eng::Node* row = node();
  SetText(row, "text_time", InviteController::ConvertUtcTime2LocalTime(r.created_at));
  InviteController* c = InviteController::Instance();
  // The record names the friend by id; without a controller or a match the row gets the anonymous
  // name.
  const InviteFriendsBean* friendBean = c ? c->GetFriendsNameByID(r.guest) : nullptr;
  if (friendBean) {
    UITool::Ellipsize(TransformExt::FindText(row, "text_name"), friendBean->nickname);
    auto* avatar = TransformExt::FindImage(row, "image_avatar");
    ImageDownloader* loader = ImageDownloader::Instance();
    if (avatar && loader) loader->Load(avatar, friendBean->headimgurl, 120, 120);
  } else {
    SetText(row, "text_name", "匿名用户");
  }
  // The sign is fixed to plus, so the magnitude is taken: -0.5 and 0.5 give the same text.
  SetText(row, "today/text_amount", "+" + CoinsText(std::fabs(r.amount)));
  Rebuild(row->find("today"));
}

int InviteRHistoryPanel::RedeemRows::numberOfRowsInTableView(eng::TableView&) { return int(panel->redeem_datas.size()); }
float InviteRHistoryPanel::RedeemRows::sizeForRowInTableView(eng::TableView&, int) { return TemplateHeight(panel->rHistoryItem); }
eng::TableViewCell* InviteRHistoryPanel::RedeemRows::cellForRowInTableView(eng::TableView& t, int row) {
  auto* cell = dynamic_cast<InviteRHistoryCell*>(t.reusableCellForRow(InviteRHistoryCell::kId, row));
  // redeem_datas can be replaced without a reload, as OnRHistoryServer does on a hidden panel, so
  // the index is checked against its present size.
  if (cell && row >= 0 && size_t(row) < panel->redeem_datas.size()) cell->Fill(panel->redeem_datas[size_t(row)]);
  return cell;
}

int InviteRHistoryPanel::CashRows::numberOfRowsInTableView(eng::TableView&) { return int(panel->cash_datas.size()); }
float InviteRHistoryPanel::CashRows::sizeForRowInTableView(eng::TableView&, int) { return TemplateHeight(panel->cHiStoryItem); }
eng::TableViewCell* InviteRHistoryPanel::CashRows::cellForRowInTableView(eng::TableView& t, int row) {
  auto* cell = dynamic_cast<InviteCHistoryCell*>(t.reusableCellForRow(InviteCHistoryCell::kId, row));
  if (cell && row >= 0 && size_t(row) < panel->cash_datas.size()) cell->Fill(panel->cash_datas[size_t(row)]);
  return cell;
}

// --- panel ---

eng::Status InviteRHistoryPanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.get("spr_normal", spr_normal);
  fields.get("spr_force", spr_force);
  return {};
}

// Registers a factory that copies the template under the table's node, then sets the data source.
// The factory keeps id as a bare pointer, so it must outlive the table; the static kId constants
// do.
void InviteRHistoryPanel::SetUpTable(eng::TableView* table, eng::Node* templ, const char* id,
                                     eng::TableViewDataSource* rows) {
  if (!table || !templ) return;
  eng::Ref<eng::Node> tmpl(templ);
  table->registerCellForReuseIdentifier(
      [tmpl, id](eng::TableView& t) -> eng::TableViewCell* {
        eng::Node* from = tmpl.get();
        if (!from) return nullptr;
        auto copy = Context::current().app().scenes().instantiate(*from, t.node());
        if (!copy) return nullptr;
        auto* cell = (*copy)->getComponent<eng::TableViewCell>();
        // The copy already exists under the table here, so one without a cell component, or whose
        // cell has another id, is destroyed before giving up.
        if (!cell || cell->reuseIdentifier() != id) {
          (*copy)->world().destroy(*copy);
          return nullptr;
        }
        return cell;
      },
      id);
  table->setDataSource(rows, watch());
}

void InviteRHistoryPanel::onCreate() {
  btn_cf = node()->find("Bg/list_bg/tab1");
  btn_redeem = node()->find("Bg/list_bg/tab2");
  list_pay = node()->find("Bg/list_bg/pay_list");
  list_redeem = node()->find("Bg/list_bg/redeem_list");
  redeem_table = list_redeem ? list_redeem->findComponent<eng::TableView>("redeem_view") : nullptr;
  cash_table = list_pay ? list_pay->findComponent<eng::TableView>("pay_view") : nullptr;
  rHistoryItem = eng::Ref<eng::Node>(list_redeem ? list_redeem->find("Item") : nullptr);
  cHiStoryItem = eng::Ref<eng::Node>(list_pay ? list_pay->find("Item") : nullptr);
  // The back pointers are set before SetUpTable hands the sources over, because the row callbacks
  // dereference panel without a check.
  redeemRows_.panel = this;
  cashRows_.panel = this;
  SetUpTable(redeem_table, rHistoryItem.get(), InviteRHistoryCell::kId, &redeemRows_);
  SetUpTable(cash_table, cHiStoryItem.get(), InviteCHistoryCell::kId, &cashRows_);
  UITool::BindClick(btn_cf, [this] { OnClickTab(true); }, watch());
  UITool::BindClick(btn_redeem, [this] { OnClickTab(false); }, watch());
  TransformExt::BindClick(node(), "Bg/top/btn_close", [this] { Hide(); }, watch());
}

void InviteRHistoryPanel::OnShow(const PanelArgs& args) {
  BasePanel::OnShow(args);
  // Only the exact text "True" selects the withdrawal tab; with no argument redeemTab is false, so
  // OnClickTab(true) opens the commission tab.
  bool redeemTab = !args.empty() && PanelArgText(args[0]) == "True";
  OnClickTab(!redeemTab);
  InviteController* c = InviteController::Instance();
  // Both vectors are emptied first, so that without a controller or an answer no records of an
  // earlier opening remain.
  redeem_datas.clear();
  if (c && c->redeemHistory) redeem_datas = c->redeemHistory->custom_invite_redeem_history;
  cash_datas.clear();
  if (c && c->cashHistory)
    for (const InviteCHistory& r : c->cashHistory->custom_invite_cash_history)
      if (r.type == "ad") cash_datas.push_back(r);
  InitRedeemList();
  InitCasheList();
}

void InviteRHistoryPanel::OnClickTab(bool isPay) {
  if (auto* img = btn_cf ? btn_cf->getComponent<eng::Image>() : nullptr) img->setSprite(isPay ? spr_force : spr_normal);
  if (auto* img = btn_redeem ? btn_redeem->getComponent<eng::Image>() : nullptr) img->setSprite(isPay ? spr_normal : spr_force);
  UITool::SetActive(list_pay, isPay);
  UITool::SetActive(list_redeem, !isPay);
  if (list_redeem) Rebuild(list_redeem->find("total"));
  if (list_pay) Rebuild(list_pay->find("total"));
}

void InviteRHistoryPanel::OnRHistoryServer(const InviteRHistoryBean& answer) {
  redeem_datas = answer.custom_invite_redeem_history;
  // A hidden panel only stores the records; OnShow takes a fresh copy from the controller and
  // rebuilds the list.
  if (node()->activeInHierarchy()) InitRedeemList();
}

void InviteRHistoryPanel::InitRedeemList() {
  if (!list_redeem) return;
  float total = 0;
  // Failed and pending withdrawals count as well: 5 with status 3 and 0.5 with status 4 give 5.5.
  for (const InviteRHistory& r : redeem_datas) total += r.money;
  UITool::SetActive(list_redeem->find("image_empty"), redeem_datas.empty());
  SetText(list_redeem, "total/text_total", QString::Format("累计提现:<color=#FF4E18>{0}元</color>", total));
  Rebuild(list_redeem->find("total"));
  if (redeem_table) (void)redeem_table->reloadData();
}

void InviteRHistoryPanel::InitCasheList() {
  if (!list_pay) return;
  InviteController* c = InviteController::Instance();
  bool anyRecord = c && c->cashHistory && !c->cashHistory->custom_invite_cash_history.empty();
  UITool::SetActive(list_pay->find("image_empty"), !anyRecord);
  // The total comes from the controller's GetTodayReward, not from a sum over cash_datas, and is 0
  // without a controller.
  SetText(list_pay, "total/text_total", CoinsText(c ? c->GetTodayReward() : 0.f));
  Rebuild(list_pay->find("total"));
  if (cash_table) (void)cash_table->reloadData();
}

}  // namespace farm
