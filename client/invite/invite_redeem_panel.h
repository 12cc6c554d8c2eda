#pragma once
#include <string>
#include <vector>

#include "client/ui/base_panel.h"
#include "engine/base/math.h"
#include "engine/scene/ref.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace farm {

// The commission withdrawal: six fixed tiers from the invite configuration, the commission
// balance above them, and one withdrawal of the selected tier at a time. The server decides;
// a refused or failed withdrawal shows the service's toast and leaves the panel as it was, free
// to close or try again.
//
// Scene fields: "selectSpr", "normalSpr" (tier backgrounds). Nodes: "Bg/top/text_money",
// "Bg/top/text_rmb", "Bg/mid/Items/item_1" … "item_6" (each a button with a child
// "text_amount" whose outline marks the selection), "Bg/btn_close", "Bg/btn_redeem",
// "Bg/btn_history".
class InviteRedeemPanel : public BasePanel {
 public:
  InviteRedeemPanel() {
    show_top = true;
    init_hide = true;
  }
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;

  void OnClickClose();
  void OnClickHistory();
  void OnClickRedeem();
  void OnRedeemSuccess(float value);
  // The withdrawal was refused or never answered: the toast is the service's.
  void OnRedeemFailed();

  void RefreshUI();
  void RefreshItems();
  void RefreshItem(eng::Node* item, float amount, int id);
  // A click on a tier: selects it, or deselects it when it was the selected one.
  void OnSelectItem(eng::Node* item, int id);

  std::string selectSpr = "invite_tier_on";
  std::string normalSpr = "invite_tier";
  eng::Text* text_money = nullptr;
  eng::Text* text_rmb = nullptr;
  std::vector<eng::Ref<eng::Node>> items;
  eng::Ref<eng::Node> selectTrans;
  int selectItem = -1;
  bool isInited = false;
  bool loading = false;

  static constexpr eng::Color normalColor{168 / 255.f, 82 / 255.f, 15 / 255.f, 1};
};

}  // namespace farm
