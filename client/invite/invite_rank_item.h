#pragma once
#include <optional>
#include <string>
#include <vector>

#include "client/invite/invite_rank_api.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/table_view.h"
#include "engine/ui/text.h"


namespace farm {

// What one ranking row shows, worked out from its entry alone. Fields left empty keep what the
// row showed before.
struct InviteRankRowView {
  bool unranked = false;
  std::optional<std::string> rankText;  // shown with this text; none: hidden
  int medal = 0;                        // 1..3: the medal shown; 0: hidden
  std::string rewardDesc;
  std::optional<bool> rewardShown;
  std::optional<std::string> reward;  // "{0}元" of the matching tier
  std::string name;
  std::string desc;
};

// One row of the ranking (and the pinned own row): rank or medal, avatar, name, score and the
// prize of the rank's tier. Reuse identifier "InviteRankPanelCell".
//
// Scene fields: "rank", "name_txt", "desc_txt", "reward_desc", "reward" (texts), "rank_img",
// "icon", "img_bg" (images; img_bg optional), "rank1", "rank2", "rank3" (medal sprites),
// "deft" (the avatar placeholder sprite).
class InviteRankItem : public eng::TableViewCell {
 public:
  static constexpr const char* ReuseIdentifier = "InviteRankPanelCell";

  eng::Status load(eng::Fields& fields) override;
  // The panel fills the row when the table asks for it; pressing or choosing a row does nothing.
  std::string reuseIdentifier() const override { return ReuseIdentifier; }
  void setHighlighted() override {}
  void setSelected() override {}
  void display() override {}
  void SetContent(const std::optional<InviteRankItemModel>& entry, bool today, int type,
                  const std::vector<InviteRankConfigItemModel>& tiers, bool mine);

  // `nickname` is the player's own (empty when unknown), used for own rows and unranked ones.
  static InviteRankRowView Describe(const std::optional<InviteRankItemModel>& entry, bool today, int type,
                                    const std::vector<InviteRankConfigItemModel>& tiers, bool mine,
                                    const std::string& nickname);

  eng::Ref<eng::Text> rank;
  eng::Ref<eng::Image> rank_img;
  eng::Ref<eng::Image> icon;
  eng::Ref<eng::Text> name_txt;
  eng::Ref<eng::Text> desc_txt;
  eng::Ref<eng::Text> reward_desc;
  eng::Ref<eng::Text> reward;
  eng::Ref<eng::Image> img_bg;
  std::string rank1 = "rank_medal1", rank2 = "rank_medal2", rank3 = "rank_medal3";
  std::string deft = "rank_avatar";
  // The encoded avatar URL last loaded into icon.
  std::string header_url;

 private:
  // An empty URL (a guest's own avatar) shows the placeholder.
  void LoadAvatar(const std::string& url);
  std::string loading_url_;
};

// One line of the prize table: "rank" and "reward" texts.
class InviteRankRewardItem : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void SetContent(const InviteRankConfigItemModel& tier);
  static std::string RankText(const InviteRankConfigItemModel& tier);

  eng::Ref<eng::Text> rank;
  eng::Ref<eng::Text> reward;
};

}  // namespace farm
