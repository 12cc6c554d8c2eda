#include "client/invite/invite_rank_item.h"

#include "client/account/player.h"
#include "client/core/text/qstring.h"
#include "client/net/image_downloader.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace farm {

namespace {

const char* BoardName(int type) { return type != 0 ? "幸运" : "积分"; }

std::string OrGuest(const std::optional<std::string>& name) { return name && !name->empty() ? *name : "游客"; }

void SetShown(eng::Text* text, bool shown) {
  if (text) UITool::SetActive(text->node(), shown);
}

}  // namespace

// --- ranking row ---

eng::Status InviteRankItem::load(eng::Fields& fields) {
  fields.ref("rank", rank);
  fields.ref("rank_img", rank_img);
  fields.ref("icon", icon);
  fields.ref("name_txt", name_txt);
  fields.ref("desc_txt", desc_txt);
  fields.ref("reward_desc", reward_desc);
  fields.ref("reward", reward);
  if (fields.has("img_bg")) fields.ref("img_bg", img_bg);
  fields.get("rank1", rank1);
  fields.get("rank2", rank2);
  fields.get("rank3", rank3);
  fields.get("deft", deft);
  return {};
}

InviteRankRowView InviteRankItem::Describe(const std::optional<InviteRankItemModel>& entry, bool today, int type,
                                          const std::vector<InviteRankConfigItemModel>& tiers, bool mine,
                                          const std::string& nickname) {
  InviteRankRowView v;
  std::optional<int> r = entry ? InviteRankRules::ParseRank(entry->rank) : std::nullopt;
  if (!r) {
    v.unranked = true;
    v.rankText = "300+";
    v.rewardDesc = "暂无奖励";
    v.rewardShown = false;
    v.desc = std::string("今日") + BoardName(type) + "  <color=#F55144>0</color>";
    v.name = OrGuest(nickname.empty() ? std::nullopt : std::optional<std::string>(nickname));
    return v;
  }
  v.name = mine ? OrGuest(nickname.empty() ? std::nullopt : std::optional<std::string>(nickname)) : OrGuest(entry->nickname);
  v.desc = QString::Format("{0}{1} <color=#FE256E>{2}</color>", today ? "今日" : "昨日", BoardName(type), entry->score);
  std::string label = today ? "预计获得" : "获得奖励";
  if (*r >= 1 && *r <= 3) {
    v.medal = *r;
    v.rewardDesc = label;
  } else if (*r > InviteRankRules::MaxShownRank) {
    v.rankText = "300+";
    v.rewardDesc = "暂无奖励";
    v.rewardShown = false;
  } else {
    v.rankText = std::to_string(*r);
    v.rewardDesc = label;
  }
  // A rank no tier covers shows no prize: a reused row must not keep the prize of the entry it
  // showed before.
  const auto* tier = InviteRankRules::FindTier(tiers, *r);
  v.rewardShown = tier != nullptr;
  if (tier) v.reward = QString::Format("{0}元", tier->amount);
  // "预计获得" over an empty space reads as a prize still to come: a rank without a prize says so.
  else v.rewardDesc = "暂无奖励";
  return v;
}

void InviteRankItem::SetContent(const std::optional<InviteRankItemModel>& entry, bool today, int type,
                                const std::vector<InviteRankConfigItemModel>& tiers, bool mine) {
  const Player& player = Player::Get();
  InviteRankRowView v = Describe(entry, today, type, tiers, mine, player.NickName());
  if (eng::Text* t = rank.get()) {
    SetShown(t, v.rankText.has_value());
    if (v.rankText) t->setText(*v.rankText);
  }
  if (eng::Image* img = rank_img.get()) {
    UITool::SetActive(img->node(), v.medal != 0);
    if (v.medal == 1) img->setSprite(rank1);
    if (v.medal == 2) img->setSprite(rank2);
    if (v.medal == 3) img->setSprite(rank3);
  }
  if (eng::Text* t = reward_desc.get()) t->setText(v.rewardDesc);
  if (eng::Text* t = reward.get()) {
    if (v.rewardShown) SetShown(t, *v.rewardShown);
    if (v.reward) t->setText(*v.reward);
  }
  UITool::Ellipsize(name_txt.get(), v.name);
  if (eng::Text* t = desc_txt.get()) t->setText(v.desc);
  if (v.unranked) {
    if (eng::Image* bg = img_bg.get()) UITool::SetActive(bg->node(), type == 0);
    LoadAvatar(player.HeadImg());
    return;
  }
  if (mine) {
    LoadAvatar(player.HeadImg());
    return;
  }
  // The same avatar is not loaded again; a new one shows the placeholder until it arrives. A
  // text that is not Base64 keeps the placeholder.
  if (entry->headimgurl && *entry->headimgurl != header_url) {
    if (eng::Image* img = icon.get()) img->setSprite(deft);
    header_url = *entry->headimgurl;
    if (auto url = InviteRankRules::DecodeHeadUrl(header_url)) LoadAvatar(*url);
  }
}

// A reused row may still wait for the avatar of the entry it showed before: that load is
// dropped, so a late picture cannot land on the new entry.
void InviteRankItem::LoadAvatar(const std::string& url) {
  eng::Image* img = icon.get();
  ImageDownloader* downloader = ImageDownloader::Instance();
  if (!img || !downloader) return;
  // Must run before loading_url_ is overwritten, as the old URL names the load to cancel. Asking
  // for the same URL again cancels nothing.
  if (!loading_url_.empty() && loading_url_ != url) downloader->Cancel(loading_url_, img);
  loading_url_ = url;
  if (url.empty()) img->setSprite(deft);
  downloader->Load(img, url, false);
}

// --- prize table line ---

eng::Status InviteRankRewardItem::load(eng::Fields& fields) {
  fields.ref("rank", rank);
  fields.ref("reward", reward);
  return {};
}

// A missing last bound repeats the first: {5} and {5, 5} both read "第5名", {4, 10} reads "第4-10名",
// and a tier without bounds reads "第0名".
std::string InviteRankRewardItem::RankText(const InviteRankConfigItemModel& tier) {
  int first = tier.rank.size() > 0 ? tier.rank[0] : 0;
  int last = tier.rank.size() > 1 ? tier.rank[1] : first;
  return first == last ? QString::Format("第{0}名", first) : QString::Format("第{0}-{1}名", first, last);
}

void InviteRankRewardItem::SetContent(const InviteRankConfigItemModel& tier) {
  if (eng::Text* t = rank.get()) t->setText(RankText(tier));
  if (eng::Text* t = reward.get()) t->setText(QString::Format("{0}元", tier.amount));
}

}  // namespace farm
