#pragma once
// The invitation screens: the invite home (InviteNewPanel), the friend records, the help, the
// tips dialog and the task-based second home (InvitePanel). Nothing in the game opens the tips
// dialog or InvitePanel; both are complete and registered all the same.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/invite/invite_beans.h"
#include "client/ui/base_panel.h"
#include "engine/scene/ref.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"

namespace eng {
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm {

class InviteController;

// The invite home: the commission in coins and yuan, the counts of activated and pending
// friends, a made-up withdrawal ticker, and the doors to sharing, withdrawing, the history and
// the records. Every activation copies the configuration and fetches the state again.
//
// Nodes: "Content/top/img_mbg/text_mtips", "Content/mid/text_tcj", "Content/mid/text_rmb",
// "Content/mid/invite_success/text_count", "Content/mid/invite_ing/text_count", the player's
// avatar "Content/top/img_avatar" and the buttons "Content/bottom/bg/btn_invite",
// "Content/mid/btn_redeem", "Content/mid/btn_history", "Content/top/btn_back",
// "Content/top/btn_help", "Content/mid/invite_success", "Content/mid/invite_ing".
class InviteNewPanel : public BasePanel {
 public:
  void onCreate() override;
  void onEnable() override;
  void OnShow(const PanelArgs& args) override;

  void OnFetchInfo(const InviteInfoBean& info);
  // One ticker notice: a masked name withdrew one of `nums` yuan some time in the last day.
  void ShowTipsOnce();

  eng::Text* text_tips = nullptr;
  eng::Text* text_tcj = nullptr;
  eng::Text* text_rmb = nullptr;
  eng::Text* text_total = nullptr;
  eng::Text* text_ing = nullptr;
  eng::Image* img_avatar = nullptr;
  InviteController* controller = nullptr;
  std::optional<InviteInfoBean> data;
  std::optional<eng::Tween> tipsSequence;
  static constexpr std::array<int, 6> nums = {5, 10, 20, 30, 50, 100};
};

// The friends: activated ones with their commission, pending ones with their state, in two
// tabs over two grow-only row pools.
//
// Scene fields: "success_item", "ing_item" (row templates), "spr_force", "spr_normal" (tab
// sprites), "a_default" (the avatar placeholder).
class InviteRecordPanel : public BasePanel {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;

  void OnClickTab(bool isSuccess);
  void InitSuccessList();
  void InitIngList();
  void RefreshSuccessItem(eng::Node* row, const InviteFriendsBean& f);
  void RefreshIngItem(eng::Node* row, const InviteFriendsBean& f);

  eng::Ref<eng::Node> success_item, ing_item;
  std::string spr_force = "invite_tab_on", spr_normal = "invite_tab_off", a_default = "invite_avatar_default";
  eng::Image* btn_success = nullptr;
  eng::Image* btn_ing = nullptr;
  eng::Node* list_success = nullptr;
  eng::Node* list_ing = nullptr;
  eng::Node* list_success_content = nullptr;
  eng::Node* list_ing_content = nullptr;
  std::optional<std::vector<eng::Ref<eng::Node>>> success_pool, ing_pool;
  static constexpr uint8_t deepBule[3] = {198, 121, 56};
  static constexpr uint8_t pink[3] = {244, 50, 18};
};

// Static rules. Node: "Bg/top/btn_close".
class InviteHelpPanel : public BasePanel {
 public:
  void onCreate() override;
};

// An invitation to invite. Nodes: "Content/btn_invite", "Content/btn_close".
class InviteTipsPanel : public BasePanel {
 public:
  void onCreate() override;
};

// The task-based home: five invite slots, four small tasks and one large task.
//
// Scene fields: "tabSelect", "tabNotSelect" (tab sprites), "itemActive", "itemNotActive"
// (friend row backgrounds).
class InvitePanel : public BasePanel {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onStart() override;
  void onEnable() override;

  void OnFetchInfo(const InviteInfoBean& info);
  void OnClickTab(bool isInvite);
  void OnClickSmallTask(int id, int target);
  void OnClickLargeTaskRedeem();
  void OnTaskServer(float value);

  void FillAll();
  void FillFriends();
  void FillSmallTasks();
  void FillLargeTask();
  void RefreshFriendItem(eng::Node* row, const InviteFriendsBean& f, int number);

  std::string tabSelect = "invite_tab_on", tabNotSelect = "invite_tab_off";
  std::string itemActive = "invite_row_on", itemNotActive = "invite_row_off";
  eng::Text* text_desc = nullptr;
  eng::Text* text_reward = nullptr;
  eng::Text* text_reward_process = nullptr;
  eng::Text* text_money = nullptr;
  eng::Text* text_rmb = nullptr;
  eng::Image* image_process_bar = nullptr;
  eng::Node* list_invite = nullptr;
  eng::Node* list_friends = nullptr;
  eng::Node* list_friends_content = nullptr;
  eng::Node* list_friends_item = nullptr;
  eng::Image* btn_tab_invite = nullptr;
  eng::Image* btn_tab_friends = nullptr;
  std::vector<eng::Node*> inviteList;
  std::optional<std::vector<eng::Ref<eng::Node>>> friends_pool;
  bool tabInInvite = false;
  InviteController* controller = nullptr;
  std::optional<InviteInfoBean> data;
  bool loading = false;
};

void registerInvitePanels(eng::ComponentRegistry& registry);

}  // namespace farm
