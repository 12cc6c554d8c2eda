/*
 * Fills the tier buttons from the player's redemption state and turns a tap on the redeem button
 * into a checked request. OnShow runs Init, which lists the tiers through RedeemRules, sets up the
 * buttons and selects the first. A button reports its tap through the callback it was given, and
 * the panel keeps the one current choice in `select`. OnClickRedeem puts that choice through
 * RedeemRules::Check and hands it to RedeemService, whose success callback reaches OnRedeemSuccess
 * and runs Init again on the state the answer brought.
 */
#include "client/redeem/redeem_panel.h"

#include "client/account/common_service.h"
#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/text/qstring.h"
#include "client/play/guide_controller.h"
#include "client/play/spin_reward_panel.h"
#include "client/redeem/redeem_history_panel.h"
#include "client/redeem/redeem_reward_panel.h"
#include "client/redeem/redeem_service.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

// --- tier button ---

eng::Status RedeemItem::load(eng::Fields& fields) {
  fields.get("spr_select", spr_select);
  fields.get("spr_normal", spr_normal);
  return {};
}

void RedeemItem::onCreate() {
  img_bg = node()->getComponent<eng::Image>();
  text_amount = TransformExt::FindText(node(), "text_amount");
  trans_tom = node()->find("tom");
  trans_left = node()->find("left");
  UITool::BindClick(node(), [this] { OnClickItem(); }, watch());
}

// Rebinds the button to a tier; Init of the panel calls it again on each rebuild, so every field a
// former tier left behind is overwritten here. `data` and `limit` must be set before `canRedeem`,
// which depends on both.
void RedeemItem::Init(int order_, int day, int left, bool first, std::function<void(RedeemItem*)> cb) {
  callback = std::move(cb);
  isFirst = first;
  order = order_;
  selected = false;
  const RedeemLimitBean* l = GConfig::GetLimitByOrder(day, order);
  const RedeemItemBean* d = GConfig::GetItemByOrder(order);
  limit = l ? std::optional<RedeemLimitBean>(*l) : std::nullopt;
  data = d ? std::optional<RedeemItemBean>(*d) : std::nullopt;
  // A tier the configuration does not describe for today cannot be withdrawn.
  canRedeem = left > 0 && data && limit;
  if (text_amount) text_amount->setText(data ? QString::Format("{0}元", data->cash) : std::string("--元"));
  Set2Normal();
  RedeemRules::Marker marker = RedeemRules::MarkerFor(order, canRedeem);
  UITool::SetActive(trans_left, marker == RedeemRules::Marker::Left);
  UITool::SetActive(trans_tom, marker == RedeemRules::Marker::Tomorrow);
  if (marker == RedeemRules::Marker::Left)
    if (eng::Text* t = TransformExt::FindText(trans_left, "Text")) t->setText(QString::Format("今日剩余{0}次", left));
}

// A tap on the selected button does nothing. Otherwise the button marks itself before the
// callback, so the panel finds `selected` already true and only has to clear the former choice.
void RedeemItem::OnClickItem() {
  if (selected) return;
  Set2Select();
  if (callback) callback(this);
}

void RedeemItem::Set2Normal() {
  selected = false;
  if (img_bg) img_bg->setSprite(spr_normal);
}

void RedeemItem::Set2Select() {
  selected = true;
  if (img_bg) img_bg->setSprite(spr_select);
}

// Positional: the values must keep the order in which RedeemRules::Tier declares its fields.
RedeemRules::Tier RedeemItem::AsTier() const { return {order, canRedeem, isFirst, data, limit}; }

// --- panel ---

eng::Status RedeemPanel::load(eng::Fields& fields) {
  if (auto s = BannerBase::load(fields); !s) return s;
  fields.refs("itemList", itemList);
  return {};
}

void RedeemPanel::onCreate() {
  text_rmb = TransformExt::FindText(node(), "Bg/top/text_rmb");
  text_rb = TransformExt::FindText(node(), "Bg/top/text_rb");
  guide = node()->find("Bg/guide");
  TransformExt::BindClick(node(), "Bg/btn_history", [] { UICenter::Show<RedeemHistoryPanel>(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_redeem", [this] { OnClickRedeem(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_help", [] {
    if (auto* help = UICenter::Show<HelpPanel>()) help->Init(HelpType::Redeem);
  }, watch());
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { Hide(); }, watch());
  EventCenter::Get(GameElement::Default).Add(EventID::UpdateBalance, ActionDo::Bind(this, &RedeemPanel::UpdateBalance));
}

// Without an installed context the event center is not touched. Otherwise the same object and
// method pair as in onCreate is removed, so no balance event reaches a destroyed panel.
void RedeemPanel::onDestroy() {
  if (!Context::installed()) return;
  EventCenter::Get(GameElement::Default).Remove(EventID::UpdateBalance, ActionDo::Bind(this, &RedeemPanel::UpdateBalance));
}

// A hidden panel skips the redraw; it loses nothing, since Init draws the balance at the next
// show.
void RedeemPanel::UpdateBalance() {
  if (node()->activeInHierarchy()) DrawBalance();
}

void RedeemPanel::DrawBalance() {
  int chips = Player::Get().Chips();
  if (text_rb) text_rb->setText(std::to_string(chips));
  if (text_rmb) text_rmb->setText(RedeemRules::YuanText(chips));
}

void RedeemPanel::OnShow(const PanelArgs& args) {
  Init();
  // Needs more than 3000 chips: at exactly 3000 the guide stays hidden.
  UITool::SetActive(guide, Player::Get().GetGuide(4) && Player::Get().Chips() > 3000);
  BannerBase::OnShow(args);
}

void RedeemPanel::Init() {
  // The answer comes later and only refreshes the service's list; nothing below waits for it.
  RedeemService::RedeemHistory();
  Player& player = Player::Get();
  DrawBalance();
  int day = RedeemRules::Day(player.RedeemInfo().day_count);
  std::vector<RedeemRules::Listed> listed = RedeemRules::Listing(player.RedeemInfo().count);

  // Dropped before the rebuild: if the new listing is empty, no button is selected below, and a
  // kept pointer would leave a hidden tier as the choice.
  if (select) select->Set2Normal();
  select = nullptr;
  // Buttons beyond the listed tiers are hidden; tiers beyond the buttons are not listed.
  for (size_t i = 0; i < itemList.size(); ++i) {
    RedeemItem* item = itemList[i].get();
    if (!item) continue;
    item->node()->setActive(i < listed.size());
    if (i >= listed.size()) continue;
    // Only the button at index 0 counts as first, which Check requires of a withdrawal. With three
    // listed tiers and five buttons, indexes 0 to 2 are filled and 3 and 4 hidden.
    item->Init(listed[i].order, day, listed[i].left, i == 0, [this](RedeemItem* it) { OnClickItem(it); });
    // Selecting through the button's own handler sets its sprite and, by way of the callback,
    // `select`.
    if (i == 0) item->OnClickItem();
  }
}

void RedeemPanel::OnClickItem(RedeemItem* item) {
  if (item == select) return;
  if (select) select->Set2Normal();
  select = item;
  if (item && !item->selected) item->Set2Select();
}

void RedeemPanel::OnClickRedeem() {
  // The tap that dismisses the guide is not used up by it: it goes on to the checks below.
  if (guide && guide->activeSelf()) {
    guide->setActive(false);
    CommonService::ApplyGuide(4);
    if (GuideController* g = GuideController::Instance()) g->CompleteGuide(4);
  }
  // The loading cover is over the panel while a withdrawal is in flight; a second tap that
  // still gets through is not a second withdrawal.
  if (RedeemService::Applying()) return;
  Player& player = Player::Get();
  std::optional<RedeemRules::Tier> tier;
  if (select) tier = select->AsTier();
  // Check gets the uncapped day_count, unlike the limit lookup in Init, because it only asks
  // whether this is day 1.
  RedeemRules::Verdict v = RedeemRules::Check(tier, player.Chips(), player.DailyAdCount(), player.RedeemInfo().day_count);
  for (const std::string& t : v.toasts) Toast::Message(t, 1.2f);
  if (!v.send) return;
  // The answer may arrive after the panel is gone, so the callback asks the watch before it
  // touches `this`.
  eng::LifeWatch w = watch();
  // `tier` holds a value here, since Check never sets `send` without a selected tier.
  RedeemService::RedeemAply(tier->order, [this, w] {
    if (w.alive()) OnRedeemSuccess();
  });
}

// The service stores the new balance and redemption state before it calls this, so Init already
// lists what is left and selects the next tier, whose price the reward panel measures progress
// against.
void RedeemPanel::OnRedeemSuccess() {
  ZBSound2D::PlayEffectOneShot(AudioID::eff_redeem, 1.0f);
  Toast::Message(RedeemRules::kSuccess, 1.2f);
  if (select) select->Set2Normal();
  select = nullptr;
  Init();
  // With no tier left (or none the configuration describes) there is no next tier to show.
  if (!select || !select->data) return;
  RedeemItemBean next = *select->data;
  if (auto* panel = UICenter::Show<RedeemRewardPanel>()) panel->Init(next.cash, Player::Get().Chips(), next.chips);
}

}  // namespace farm

namespace farm {

void registerRedeemComponents(eng::ComponentRegistry& registry) {
  registry.add<RedeemItem>("RedeemItem");
  registry.add<RedeemPanel>("RedeemPanel");
  registry.add<RedeemRewardPanel>("RedeemRewardPanel");
  registry.add<RedeemHistoryPanel>("RedeemHistoryPanel");
  registry.add<RedeemHistoryCell>("RedeemHistoryCell");
}

}  // namespace farm
