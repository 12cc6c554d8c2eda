#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/account/beans.h"
#include "client/redeem/redeem_rules.h"
#include "client/ui/native_base.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/registry.h"

namespace eng {
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm {

// One tier button: its cash, and either today's remaining count or the marker of a tier that
// opens again tomorrow (special tiers show neither).
//
// Scene fields: "spr_select", "spr_normal". Nodes: "text_amount", "tom", "left" with "left/Text".
class RedeemItem : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  void Init(int order, int day, int left, bool isFirst, std::function<void(RedeemItem*)> callback);
  void OnClickItem();
  void Set2Normal();
  void Set2Select();
  // The tier as the redeem button's checks see it.
  RedeemRules::Tier AsTier() const;

  std::string spr_select = "redeem_tier_on";
  std::string spr_normal = "redeem_tier";
  eng::Text* text_amount = nullptr;
  eng::Node* trans_tom = nullptr;
  eng::Node* trans_left = nullptr;
  eng::Image* img_bg = nullptr;
  int order = 0;
  std::optional<RedeemItemBean> data;
  std::optional<RedeemLimitBean> limit;
  bool selected = false;
  bool canRedeem = false;
  bool isFirst = false;
  std::function<void(RedeemItem*)> callback;
};

// Cash redemption: the balance, the tiers the server offers today, and the redeem button whose
// local checks explain every refusal before anything is sent. A withdrawal replaces the balance
// with the server's, rebuilds the tiers and opens the progress reward for the next tier.
//
// Scene fields: "itemList" (the tier buttons). Nodes: "Bg/top/text_rmb", "Bg/top/text_rb",
// "Bg/btn_history", "Bg/btn_redeem", "Bg/btn_help", "Bg/btn_close", "Bg/guide".
class RedeemPanel : public BannerBase {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onDestroy() override;
  void OnShow(const PanelArgs& args) override;

  void Init();
  // The balance texts follow the player's balance while the panel is open (a reward collected
  // over it, the second-by-second refresh), so they always show what the server last said.
  void UpdateBalance();
  void OnClickItem(RedeemItem* item);
  void OnClickRedeem();
  void OnRedeemSuccess();

  std::vector<eng::Ref<RedeemItem>> itemList;
  eng::Text* text_rmb = nullptr;
  eng::Text* text_rb = nullptr;
  RedeemItem* select = nullptr;
  eng::Node* guide = nullptr;

 private:
  void DrawBalance();
};

void registerRedeemComponents(eng::ComponentRegistry& registry);

}  // namespace farm
