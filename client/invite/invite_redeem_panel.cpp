/*
 * Lets the player choose one of up to six withdrawal amounts and redeem it against the invite
 * balance. Each refresh reads balance and tiers from InviteController and binds every offered
 * button to its tier number; a click stores that number in selectItem, which the redeem button
 * reads later. From sending a withdrawal until its answer, `loading` blocks closing, the history
 * and a second withdrawal, and both answer handlers clear it.
 */
#include "client/invite/invite_redeem_panel.h"

#include "client/ads/ad_center.h"
#include "client/core/text/qstring.h"
#include "client/invite/invite_controller.h"
#include "client/invite/withdrawal_panels.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

// Tiers are numbered from 1, and the configuration and the remaining counts are both keyed by that
// number as text.
std::string Key(int id) { return std::to_string(id); }

// The tier's background and its amount's colour and outline.
void Paint(eng::Node* item, const std::string& sprite, eng::Color color, bool outline) {
  if (!item) return;
  if (auto* img = item->getComponent<eng::Image>()) img->setSprite(sprite);
  if (auto* text = TransformExt::FindText(item, "text_amount")) {
    text->setColor(color);
    text->setOutlineEnabled(outline);
  }
}

}  // namespace

eng::Status InviteRedeemPanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.get("selectSpr", selectSpr);
  fields.get("normalSpr", normalSpr);
  return {};
}

void InviteRedeemPanel::onCreate() {
  text_money = TransformExt::FindText(node(), "Bg/top/text_money");
  text_rmb = TransformExt::FindText(node(), "Bg/top/text_rmb");
  items.clear();
  // Adds an entry for each of the six numbers, so items[i] always stands for tier i + 1.
  for (int i = 1; i <= 6; ++i) items.emplace_back(node()->find("Bg/mid/Items/item_" + std::to_string(i)));
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_redeem", [this] { OnClickRedeem(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_history", [this] { OnClickHistory(); }, watch());
}

void InviteRedeemPanel::OnShow(const PanelArgs& args) {
  BasePanel::OnShow(args);
  RefreshUI();
}

void InviteRedeemPanel::OnClickClose() {
  if (loading) return;
  Hide();
}

void InviteRedeemPanel::OnClickHistory() {
  if (loading) return;
  RefreshUI();
  UICenter::ShowPanel("InviteRHistoryPanel", MakePanelArgs(true));
}

void InviteRedeemPanel::RefreshUI() {
  InviteController* c = InviteController::Instance();
  float money = c ? c->GetInviteMoney() : 0.f;
  if (text_money) {
    text_money->setText(CoinsText(money));
    // The new amount can change the text's width, so the row around it is laid out again at once.
    eng::rebuildLayoutNow(text_money->node()->parent());
  }
  if (text_rmb) text_rmb->setText("≈" + QString::FormatValue(money, "0.000") + "元");
  RefreshItems();
  // Reached on each refresh: when the panel is shown, on a history click and after a successful
  // withdrawal.
  AdCenter::TryShowInter(false);
}

// A slot is offered only if its position is below the number of tiers and its own key exists, so
// keys should run from 1 without gaps. With "1", "2" and "4" there are 3 tiers: slots 1 and 2
// show, slot 3 has no amount, and slot 4 is past the count.
void InviteRedeemPanel::RefreshItems() {
  InviteController* c = InviteController::Instance();
  const TextMap<float>* tiers = c ? c->GetRedeemConfig() : nullptr;
  size_t n = tiers ? tiers->size() : 0;
  for (size_t i = 0; i < items.size(); ++i) {
    eng::Node* item = items[i].get();
    const float* amount = i < n ? tiers->find(Key(int(i) + 1)) : nullptr;
    // A tier the configuration lists without an amount for its number is not offered.
    UITool::SetActive(item, amount != nullptr);
    if (amount) RefreshItem(item, *amount, int(i) + 1);
  }
  // Preselects the first tier by pressing its button, which works only after the loop has bound
  // the listener. It happens once, because a second press on a later refresh would deselect the
  // tier.
  if (!isInited) {
    isInited = true;
    if (eng::Node* first = items.empty() ? nullptr : items[0].get())
      if (auto* b = first->getComponent<eng::Button>(); b && first->activeSelf()) b->invoke();
  }
}

void InviteRedeemPanel::RefreshItem(eng::Node* item, float amount, int id) {
  if (!item) return;
  if (auto* text = TransformExt::FindText(item, "text_amount")) text->setText(QString::FloatText(amount) + "元");
  auto* button = item->getComponent<eng::Button>();
  if (!button) return;
  // Each refresh binds again. With the old listener left in place, one click would run
  // OnSelectItem twice, selecting the tier and deselecting it straight away.
  button->removeAllListeners();
  eng::Ref<eng::Node> ref(item);
  button->addListener([this, ref, id] { OnSelectItem(ref.get(), id); }, watch());
}

void InviteRedeemPanel::OnSelectItem(eng::Node* item, int id) {
  // Has to be worked out before selectTrans is cleared below. Clicking tier 2 and then 3 leaves 3
  // selected; clicking 3 again leaves -1, no selection.
  bool same = item && item == selectTrans.get();
  if (eng::Node* old = selectTrans.get()) Paint(old, normalSpr, normalColor, false);
  selectTrans = eng::Ref<eng::Node>();
  selectItem = -1;
  if (same || !item) return;
  Paint(item, selectSpr, {1, 1, 1, 1}, true);
  selectTrans = eng::Ref<eng::Node>(item);
  selectItem = id;
}

void InviteRedeemPanel::OnClickRedeem() {
  if (loading) return;
  if (selectItem == -1) {
    Toast::Message("请选择提现金额", 1.2f);
    return;
  }
  InviteController* c = InviteController::Instance();
  const TextMap<float>* tiers = c ? c->GetRedeemConfig() : nullptr;
  const float* configured = tiers ? tiers->find(Key(selectItem)) : nullptr;
  float amount = configured ? *configured : 0.f;
  if ((c ? c->GetInviteMoney() : 0.f) < amount) {
    Toast::Message("提成金不足，\n请和好友多多努力", 1.2f);
    return;
  }
  const TextMap<int>* chances = c ? c->GetRedeemData() : nullptr;
  const int* left = chances ? chances->find(Key(selectItem)) : nullptr;
  if (c && left && *left > 0) {
    // Set before the call, so that a callback running at once can clear it; set afterwards, it
    // would stay on and lock the panel.
    loading = true;
    eng::LifeWatch self = watch();
    c->InviteRedeem(
        selectItem,
        [this, self](float value) {
          if (self.alive()) OnRedeemSuccess(value);
        },
        [this, self] {
          if (self.alive()) OnRedeemFailed();
        });
    return;
  }
  // Also reached when no remaining count is known for the tier. Tiers 4 and up name their amount
  // in the message, tiers 1 to 3 share a general one.
  if (selectItem >= 4)
    Toast::Message(QString::Format("今日{0}块提现已达上限", amount), 1.2f);
  else
    Toast::Message("已达当日最大提现次数，\n请明日再来提现", 1.2f);
}

void InviteRedeemPanel::OnRedeemSuccess(float value) {
  loading = false;
  UICenter::ShowPanel("InviteRSuccessPanel", MakePanelArgs(value));
  RefreshUI();
}

void InviteRedeemPanel::OnRedeemFailed() { loading = false; }

}  // namespace farm
