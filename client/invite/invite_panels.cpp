/*
 * Drives the invitation screens. Both homes copy the controller's last state, draw it at once if
 * there is one, and draw again when the server's answer arrives. Node pointers are looked up in
 * onCreate, and the small helpers at the top tolerate a null one, so an absent node costs only its
 * own text or picture. Friend lists go through fillPool, which reuses rows between fills. Claims
 * in the task-based home leave through the controller and come back as callbacks, guarded by a
 * life watch because they can arrive after the panel is gone.
 */
#include "client/invite/invite_panels.h"

#include <algorithm>
#include <cmath>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/local_data.h"
#include "client/core/text/qstring.h"
#include "client/core/utils/shared_random.h"
#include "client/core/utils/utils.h"
#include "client/invite/invite_controller.h"
#include "client/net/image_downloader.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_loader.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }

// Accepts null because the callers pass lookup results unchecked.
void setText(eng::Text* t, const std::string& s) {
  if (t) t->setText(s);
}

void setChildText(eng::Node* row, std::string_view path, const std::string& s) {
  setText(TransformExt::FindText(row, path), s);
}

// A friend's nickname is theirs to choose: a long one ends in "…" before its neighbours.
void setChildName(eng::Node* row, std::string_view path, const std::string& nickname) {
  UITool::Ellipsize(TransformExt::FindText(row, path), nickname);
}

// Does nothing for a null row or an unknown path, so callers need not check either.
void rebuild(eng::Node* row, std::string_view path) {
  if (eng::Node* n = row ? row->find(path) : nullptr) eng::rebuildLayoutNow(n);
}

// Yuan as whole coins with group separators.
std::string coinsText(float yuan) { return QString::Format("{0:N0}", double(yuan) * 10000.0); }

// The controller of a home screen: the one on the panel's parent node, else the live one.
InviteController* parentController(eng::Node* node) {
  // Looks only at the direct parent, not further up. The result can still be nullptr when no
  // controller is live, which is why both homes ask again in onEnable.
  if (node && node->parent())
    if (auto* c = node->parent()->getComponent<InviteController>()) return c;
  return InviteController::Instance();
}

// Fills a grow-only row pool from `count` records: rows are made from `templ` under `content`
// when the pool is short, surplus rows are hidden. Returns n, the larger of the pool and the
// records, which the empty marker reads.
template <typename Fill>
size_t fillPool(std::optional<std::vector<eng::Ref<eng::Node>>>& pool, size_t count, eng::Node* templ,
                eng::Node* content, Fill fill) {
  // The pool is created on the first fill and never shrinks. With 5 pooled rows and 3 records,
  // rows 0 to 2 are filled, rows 3 and 4 are hidden and 5 is returned.
  if (!pool) pool.emplace();
  size_t n = std::max(pool->size(), count);
  for (size_t i = 0; i < n; ++i) {
    // Null means either that the pool is too short or that the pooled reference no longer yields a
    // node. The second case is repaired in place below, so the row keeps its index.
    eng::Node* row = i < pool->size() ? (*pool)[i].get() : nullptr;
    if (i < count) {
      if (!row) {
        if (!templ || !content) continue;
        auto made = app().scenes().instantiate(*templ, content);
        if (!made) continue;
        row = *made;
        if (i < pool->size()) (*pool)[i] = eng::Ref<eng::Node>(row);
        else pool->push_back(eng::Ref<eng::Node>(row));
      }
      // Runs for new and reused rows alike, so `fill` must set everything that differs between
      // records and must switch the row on, since an earlier, shorter fill may have hidden it.
      fill(row, i);
    } else if (row) {
      row->setActive(false);
    }
  }
  return n;
}

// The placeholder goes in before the download starts, so a reused row does not keep showing the
// previous friend's face. An empty placeholder leaves the current sprite alone. `size` serves as
// both width and height.
void loadAvatar(eng::Node* row, std::string_view path, const std::string& placeholder, const std::string& url,
                float size) {
  eng::Image* img = TransformExt::FindImage(row, path);
  if (!img) return;
  if (!placeholder.empty()) img->setSprite(placeholder);
  if (ImageDownloader* d = ImageDownloader::Instance()) d->Load(img, url, size, size);
}

// The pointer leads into `data` itself, so it must not be kept across a new assignment of the
// state.
const CustomInviteBean* inviteOf(const std::optional<InviteInfoBean>& data) {
  return data && data->custom_invite ? &*data->custom_invite : nullptr;
}

}  // namespace

// --- InviteNewPanel ---

void InviteNewPanel::onCreate() {
  text_tips = TransformExt::FindText(node(), "Content/top/img_mbg/text_mtips");
  text_tcj = TransformExt::FindText(node(), "Content/mid/text_tcj");
  text_rmb = TransformExt::FindText(node(), "Content/mid/text_rmb");
  text_total = TransformExt::FindText(node(), "Content/mid/invite_success/text_count");
  text_ing = TransformExt::FindText(node(), "Content/mid/invite_ing/text_count");
  img_avatar = TransformExt::FindImage(node(), "Content/top/img_avatar");
  controller = parentController(node());
  auto w = watch();
  TransformExt::BindClick(node(), "Content/bottom/bg/btn_invite", [] { UICenter::ShowPanel("InviteSharePanel", {}); }, w);
  TransformExt::BindClick(node(), "Content/mid/btn_redeem", [] { UICenter::ShowPanel("InviteRedeemPanel", {}); }, w);
  TransformExt::BindClick(node(), "Content/mid/btn_history",
                          [] { UICenter::ShowPanel("InviteRHistoryPanel", MakePanelArgs(true)); }, w);
  TransformExt::BindClick(node(), "Content/top/btn_back", [this] { Hide(); }, w);
  TransformExt::BindClick(node(), "Content/top/btn_help", [] { UICenter::ShowPanel("InviteHelpPanel", {}); }, w);
  TransformExt::BindClick(node(), "Content/mid/invite_success",
                          [] { UICenter::ShowPanel("InviteRecordPanel", MakePanelArgs(true)); }, w);
  TransformExt::BindClick(node(), "Content/mid/invite_ing",
                          [] { UICenter::ShowPanel("InviteRecordPanel", MakePanelArgs(false)); }, w);
}

void InviteNewPanel::onEnable() {
  // The lookup in onCreate may have come too early. Without a controller there is nothing to show
  // or fetch, so the rest is left out until the next activation.
  if (!controller) controller = parentController(node());
  if (!controller) return;
  controller->UpdateConfig();
  data = controller->data;
  // The last state at once, the server's as soon as it answers.
  if (data) OnFetchInfo(*data);
  // The controller keeps the callback for later answers as well and may call it after this panel
  // is destroyed. The watch is checked before `this` is touched.
  eng::LifeWatch alive = watch();
  controller->FetchInviteInfo([this, alive](const InviteInfoBean& info) {
    if (alive.alive()) OnFetchInfo(info);
  });
  if (img_avatar)
    if (ImageDownloader* d = ImageDownloader::Instance()) d->Load(img_avatar, Player::Get().HeadImg(), 120.f, 120.f);
  // Built once and then looping without end, so later activations must not create a second ticker.
  // The callback stands before the interval, so the first notice does not wait for it.
  if (!tipsSequence) {
    tipsSequence = app().tweens().sequence(eng::Owner(this))
                       .appendCallback([this] { ShowTipsOnce(); })
                       .appendInterval(60)
                       .loops(-1, eng::LoopType::Yoyo)
                       .unscaled();
  }
}

// Opens the help by itself the first time this home is shown. A stored flag remembers that, with
// -1 standing for "not yet".
void InviteNewPanel::OnShow(const PanelArgs& args) {
  BasePanel::OnShow(args);
  Utils::DelayUpdateAction(
      [this] {
        // The player may have left during the 0.3 delay. The flag is then still unset, so the next
        // showing tries again.
        if (!node()->activeInHierarchy()) return;
        if (LocalData::GetInt(PrefKey::IsFirstEnter, -1) != -1) return;
        // Written before the help opens, so a second delayed call finds it set and stops.
        LocalData::SetInt(PrefKey::IsFirstEnter, 1);
        UICenter::ShowPanel("InviteHelpPanel", {});
      },
      0.3f, eng::Owner(this));
}

void InviteNewPanel::OnFetchInfo(const InviteInfoBean& info) {
  // onEnable passes `*data` itself. The optional already holds a value, so it is assigned in place
  // and `info` stays a valid reference for the lines below.
  data = info;
  // A state without its invite member shows as zero. A cash value of 1.5 appears as 15,000 coins
  // and as 1.500 yuan.
  float cash = info.custom_invite ? info.custom_invite->invite_cash : 0.f;
  setText(text_tcj, coinsText(cash));
  setText(text_rmb, "约" + QString::Format("{0:0.000}", cash) + "元");
  // The counts come from the controller's two split lists and not from `info`, so the controller
  // must have split the friends before this runs.
  size_t success = controller ? controller->invite_success.size() : 0;
  size_t ing = controller ? controller->invite_ing.size() : 0;
  setText(text_total, std::to_string(success));
  setText(text_ing, std::to_string(ing));
}

void InviteNewPanel::ShowTipsOnce() {
  if (!controller) return;
  std::string name = controller->GetOneUserName();
  eng::Random& random = SharedRandom::Get();
  // Places the invented withdrawal between five minutes (300 s) and one day (86400 s) in the past.
  int ago = random.nextInt(300, 86400);
  // Relies on nextInt leaving out its upper bound: with six amounts the index runs from 0 to 5,
  // and index 3 gives 30 yuan.
  int amount = nums[size_t(random.nextInt(0, int(nums.size())))];
  std::string when = Utils::GetTimestampFormat(Utils::GetTimeStamp(true) - ago, "MM-dd HH:mm:ss");
  setText(text_tips, QString::Format("{0}玩家{1}提成金提现 <color=#FFF700FF>{2}元</color>", when, name, amount));
}

// --- InviteRecordPanel ---

eng::Status InviteRecordPanel::load(eng::Fields& fields) {
  // An error of the base class ends the load before this panel's own fields are read.
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.ref("success_item", success_item);
  fields.ref("ing_item", ing_item);
  fields.asset("spr_force", "sprite", spr_force);
  fields.asset("spr_normal", "sprite", spr_normal);
  fields.asset("a_default", "sprite", a_default);
  return {};
}

void InviteRecordPanel::onCreate() {
  btn_success = TransformExt::FindImage(node(), "Bg/list_bg/tab1");
  btn_ing = TransformExt::FindImage(node(), "Bg/list_bg/tab2");
  list_success = node()->find("Bg/list_bg/success_list");
  list_ing = node()->find("Bg/list_bg/ing_list");
  // The rows hang under the scroll content, while the "image_empty" marker and the total text are
  // looked up from the list node itself, so both pointers are kept.
  list_success_content = list_success ? list_success->find("success_view/Viewport/Content") : nullptr;
  list_ing_content = list_ing ? list_ing->find("ing_view/Viewport/Content") : nullptr;
  auto w = watch();
  TransformExt::BindClick(node(), "Bg/list_bg/tab1", [this] { OnClickTab(true); }, w);
  TransformExt::BindClick(node(), "Bg/list_bg/tab2", [this] { OnClickTab(false); }, w);
  TransformExt::BindClick(node(), "Bg/top/btn_close", [this] { Hide(); }, w);
}

void InviteRecordPanel::OnShow(const PanelArgs& args) {
  BasePanel::OnShow(args);
  // Only the exact text "False" selects the pending tab. No argument, or any other text, opens the
  // activated one.
  bool success = args.empty() || PanelArgText(args[0]) != "False";
  OnClickTab(success);
  InitSuccessList();
  // Filled here even when the other tab is in front, because OnClickTab refills only the activated
  // list.
  InitIngList();
}

void InviteRecordPanel::OnClickTab(bool isSuccess) {
  if (btn_success) btn_success->setSprite(isSuccess ? spr_force : spr_normal);
  if (btn_ing) btn_ing->setSprite(isSuccess ? spr_normal : spr_force);
  UITool::SetActive(list_success, isSuccess);
  UITool::SetActive(list_ing, !isSuccess);
  if (isSuccess) InitSuccessList();
}

void InviteRecordPanel::InitSuccessList() {
  InviteController* c = InviteController::Instance();
  // Static, so that the reference below has an empty list to bind to when no controller is live.
  // Neither case copies the friends.
  static const std::vector<InviteFriendsBean> none;
  const std::vector<InviteFriendsBean>& list = c ? c->invite_success : none;
  size_t n = fillPool(success_pool, list.size(), success_item.get(), list_success_content,
                      [&](eng::Node* row, size_t i) { RefreshSuccessItem(row, list[i]); });
  UITool::SetActive(list_success ? list_success->find("image_empty") : nullptr, n < 1);
  setChildText(list_success, "text_total", QString::Format("有效好友：<color=#FF4E18>{0}人</color>", list.size()));
}

void InviteRecordPanel::InitIngList() {
  InviteController* c = InviteController::Instance();
  static const std::vector<InviteFriendsBean> none;
  const std::vector<InviteFriendsBean>& list = c ? c->invite_ing : none;
  size_t n = fillPool(ing_pool, list.size(), ing_item.get(), list_ing_content,
                      [&](eng::Node* row, size_t i) { RefreshIngItem(row, list[i]); });
  UITool::SetActive(list_ing ? list_ing->find("image_empty") : nullptr, n < 1);
  setChildText(list_ing, "text_total", QString::Format("等待激活：<color=#FF4E18>{0}人</color>", list.size()));
}

void InviteRecordPanel::RefreshSuccessItem(eng::Node* row, const InviteFriendsBean& f) {
  setChildName(row, "text_name", f.nickname);
  setChildText(row, "text_times", QString::Format("贡献:{0}次", f.assist));
  // A reused row may have been hidden by an earlier fill with fewer friends.
  row->setActive(true);
  setChildText(row, "today/text_amount", coinsText(f.daily_reward_money));
  setChildText(row, "total/text_amount", coinsText(f.reward_money));
  // Has to follow the amount texts, so that the layout is computed from the new contents.
  rebuild(row, "today");
  rebuild(row, "total");
  loadAvatar(row, "image_avatar", a_default, f.headimgurl, 120.f);
}

void InviteRecordPanel::RefreshIngItem(eng::Node* row, const InviteFriendsBean& f) {
  setChildName(row, "text_name", f.nickname);
  row->setActive(true);
  // The server's time is UTC. An unreadable one converts to an empty text, which leaves the line
  // blank.
  setChildText(row, "text_times", InviteController::ConvertUtcTime2LocalTime(f.created_at));
  loadAvatar(row, "image_avatar", a_default, f.headimgurl, 120.f);
  // Wording and colour follow the same flag and must change together: `pink` marks a friend who
  // has not registered, `deepBule` one who has not withdrawn yet.
  if (eng::Text* status = TransformExt::FindText(row, "text_status")) {
    status->setText(f.not_register ? "未注册" : "未提现");
    const uint8_t* c = f.not_register ? pink : deepBule;
    status->setColor(eng::Color::rgba8(c[0], c[1], c[2]));
  }
}

// --- InviteHelpPanel, InviteTipsPanel ---

void InviteHelpPanel::onCreate() {
  TransformExt::BindClick(node(), "Bg/top/btn_close", [this] { Hide(); }, watch());
}

void InviteTipsPanel::onCreate() {
  TransformExt::BindClick(node(), "Content/btn_invite",
                          [this] {
                            // The dialog leaves first, so it is no longer up when the share panel
                            // opens.
                            Hide();
                            UICenter::ShowPanel("InviteSharePanel", {});
                          },
                          watch());
  TransformExt::BindClick(node(), "Content/btn_close", [this] { Hide(); }, watch());
}

// --- InvitePanel ---

eng::Status InvitePanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.asset("tabSelect", "sprite", tabSelect);
  fields.asset("tabNotSelect", "sprite", tabNotSelect);
  fields.asset("itemActive", "sprite", itemActive);
  fields.asset("itemNotActive", "sprite", itemNotActive);
  return {};
}

void InvitePanel::onCreate() {
  text_desc = TransformExt::FindText(node(), "top/large_task/text_desc");
  text_reward = TransformExt::FindText(node(), "top/large_task/text_reward");
  text_reward_process = TransformExt::FindText(node(), "top/large_task/text_invite_process");
  text_money = TransformExt::FindText(node(), "mid/text_money");
  text_rmb = TransformExt::FindText(node(), "mid/text_rmb");
  image_process_bar = TransformExt::FindImage(node(), "top/large_task/image_bar");
  list_invite = node()->find("bottom/list_yqtx");
  list_friends = node()->find("bottom/list_zytc");
  list_friends_content = list_friends ? list_friends->find("ScrollView/Viewport/Content") : nullptr;
  list_friends_item = list_friends ? list_friends->find("Item") : nullptr;
  btn_tab_invite = TransformExt::FindImage(node(), "bottom/tab1");
  btn_tab_friends = TransformExt::FindImage(node(), "bottom/tab2");
  // An absent slot is kept as a null entry, so index 0 stays "invite_item_1" and index 4
  // "invite_item_5". FillFriends skips the nulls.
  for (int i = 1; i <= 5; ++i) inviteList.push_back(node()->find("mid/invite_item_" + std::to_string(i)));
  controller = parentController(node());
  auto w = watch();
  auto share = [] { UICenter::ShowPanel("InviteSharePanel", {}); };
  TransformExt::BindClick(node(), "top/btn_back", [this] { Hide(); }, w);
  TransformExt::BindClick(node(), "top/btn_help", [] { UICenter::ShowPanel("InviteHelpPanel", {}); }, w);
  TransformExt::BindClick(node(), "mid/btn_redeem", [] { UICenter::ShowPanel("InviteRedeemPanel", {}); }, w);
  TransformExt::BindClick(node(), "mid/btn_history",
                          [] { UICenter::ShowPanel("InviteRHistoryPanel", MakePanelArgs(true)); }, w);
  TransformExt::BindClick(node(), "top/large_task/btn_invite_now", share, w);
  for (eng::Node* slot : inviteList) TransformExt::BindClick(slot, "btn_invite", share, w);
  TransformExt::BindClick(node(), "top/large_task/btn_redeem_now", [this] { OnClickLargeTaskRedeem(); }, w);
  TransformExt::BindClick(node(), "bottom/tab1", [this] { OnClickTab(true); }, w);
  TransformExt::BindClick(node(), "bottom/tab2", [this] { OnClickTab(false); }, w);
}

void InvitePanel::onStart() {
  // Runs on unscaled time and is bound to the panel, so the endless pulse does not depend on the
  // game's time scale and has an owner to end with.
  if (eng::Node* pulse = node()->find("top/large_task/btn_invite_now"))
    app().tweens().scale(pulse, 1.1f, 0.4).loops(-1, eng::LoopType::Yoyo).unscaled().bindTo(eng::Owner(this));
}

void InvitePanel::onEnable() {
  if (!controller) controller = parentController(node());
  if (!controller) return;
  // Must come before FillAll, because the small and large tasks read their targets and rewards
  // from the controller's configuration.
  controller->UpdateConfig();
  data = controller->data;
  if (data) FillAll();
  // Same guard as in InviteNewPanel: the stored callback can outlive this panel.
  eng::LifeWatch alive = watch();
  controller->FetchInviteInfo([this, alive](const InviteInfoBean& info) {
    if (alive.alive()) OnFetchInfo(info);
  });
  OnClickTab(true);
}

void InvitePanel::OnFetchInfo(const InviteInfoBean& info) {
  // FillAll takes no argument and reads `data`, so the copy has to be made first.
  data = info;
  float cash = info.custom_invite ? info.custom_invite->invite_cash : 0.f;
  setText(text_money, coinsText(cash));
  setText(text_rmb, "约" + QString::Format("{0:0.000}", cash) + "元");
  FillAll();
}

void InvitePanel::FillAll() {
  // Runs before FillLargeTask, which may lower `invite_success`. The friend slots are therefore
  // filled from the count as it stood before this fill's cap.
  FillFriends();
  FillSmallTasks();
  FillLargeTask();
}

void InvitePanel::OnClickTab(bool isInvite) {
  // `tabInInvite` starts as false, so the first activation passes this check and sets sprites and
  // lists. Later calls for the tab already in front change nothing.
  if (tabInInvite == isInvite) return;
  if (btn_tab_invite) btn_tab_invite->setSprite(isInvite ? tabSelect : tabNotSelect);
  if (btn_tab_friends) btn_tab_friends->setSprite(isInvite ? tabNotSelect : tabSelect);
  UITool::SetActive(list_invite, isInvite);
  UITool::SetActive(list_friends, !isInvite);
  tabInInvite = isInvite;
}

void InvitePanel::FillFriends() {
  if (!data || !data->custom_invite) return;
  std::vector<InviteFriendsBean>& friends = data->custom_invite->invites;
  // Puts activated friends first, which the slots below depend on. It reorders the panel's own
  // copy, and the order among friends with equal `active` is not fixed.
  std::sort(friends.begin(), friends.end(), [](const auto& a, const auto& b) { return a.active > b.active; });
  fillPool(friends_pool, friends.size(), list_friends_item, list_friends_content,
           [&](eng::Node* row, size_t i) { RefreshFriendItem(row, friends[i], int(i) + 1); });
  // The smallest of friends, activated count and five slots: 8 friends with 3 activated give 3. A
  // negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // number.
  size_t k = std::min({friends.size(), size_t(std::max(0, data->custom_invite->invite_success)), size_t(5)});
  for (size_t i = 0; i < k && i < inviteList.size(); ++i) {
    eng::Node* slot = inviteList[i];
    if (!slot) continue;
    UITool::SetActive(slot->find("btn_invite"), false);
    UITool::SetActive(slot->find("img_avatar"), true);
    setChildName(slot, "text_desc", friends[i].nickname);
    if (!friends[i].headimgurl.empty()) loadAvatar(slot, "img_avatar", "", friends[i].headimgurl, 112.f);
  }
}

// `number` is the position in the sorted list counted from 1, so it can change for the same friend
// when others become active.
void InvitePanel::RefreshFriendItem(eng::Node* row, const InviteFriendsBean& f, int number) {
  setChildText(row, "text_num", std::to_string(number));
  setChildName(row, "text_name", f.nickname);
  UITool::SetActive(row->find("obj_active"), f.active == 1);
  UITool::SetActive(row->find("not_active"), f.active == 0);
  eng::Image* bg = row->getComponent<eng::Image>();
  if (f.active != 0) {
    if (bg) bg->setSprite(itemActive);
    setChildText(row, "obj_active/text_txj", QString::Format("{0:0.000}", f.reward_money));
    setChildText(row, "obj_active/text_ljtx", QString::Format("{0}次", f.assist));
  } else {
    if (bg) bg->setSprite(itemNotActive);
    // Written on the "not_active" node itself, which is both the block being shown and its text.
    // Progress 2 of 5 ends in "2/5".
    setChildText(row, "not_active", QString::Format("激活进度：{0}/{1}", f.progress, f.target));
  }
  row->setActive(true);
}

void InvitePanel::FillSmallTasks() {
  if (!controller || !list_invite) return;
  const CustomInviteBean* invite = inviteOf(data);
  for (int id = 1; id <= 4; ++id) {
    // The same key finds the configuration, the claim record and the node: id 3 means "3" and
    // "Item_3". A task without configuration or node is skipped.
    std::string key = std::to_string(id);
    const InviteTaskBean* task = controller->GetSmallTaskConfigByKey(key);
    if (!task) continue;
    // No record counts as 0, that is, not claimed. Without an invite member all configured tasks
    // therefore look unclaimed.
    const int* claimedAt = invite ? invite->task_claim_small.find(key) : nullptr;
    int claimed = claimedAt ? *claimedAt : 0;
    eng::Node* item = list_invite->find("Item_" + key);
    if (!item) continue;
    setChildText(item, "text_title", QString::Format("拥有赚友{0}人", QString::FormatValue(double(task->target), "N0")));
    setChildText(item, "text_amount", QString::Format("{0}元", QString::FormatValue(task->reward, "0.0")));
    // The button depends only on the claim record, not on whether the target is reached.
    // OnClickSmallTask makes that check when it is pressed.
    UITool::SetActive(item->find("btn_redeem"), claimed == 0);
    UITool::SetActive(item->find("btn_no"), claimed != 0);
    // This fill runs again with each answer, so the earlier listeners are cleared before a new one
    // is added. Otherwise they would pile up on the button.
    if (claimed == 0)
      if (eng::Button* b = TransformExt::FindButton(item, "btn_redeem")) {
        // Replaced directly: the claim buttons play no click sound.
        b->removeAllListeners();
        // The activated count is whole, so a fractional target is rounded up: 2.5 needs 3 friends.
        int target = int(std::ceil(task->target));
        b->addListener([this, id, target] { OnClickSmallTask(id, target); }, watch());
      }
  }
}

void InvitePanel::FillLargeTask() {
  if (!controller || !controller->config || !data || !data->custom_invite) return;
  const InviteTaskBean& task = controller->config->large_task;
  // Taken by non-const reference because the count is lowered in place below.
  CustomInviteBean& invite = *data->custom_invite;
  setText(text_reward, QString::Format("{0}元", task.reward));
  int target = int(task.target);
  // The count is capped at the target, and the lowered value stays until the next answer.
  if (invite.invite_success > target) invite.invite_success = target;
  // The controller's state gets the same number, so the next activation copies the lowered count
  // too.
  if (controller->data && controller->data->custom_invite)
    controller->data->custom_invite->invite_success = invite.invite_success;
  setText(text_reward_process, QString::Format("{0}/{1}", invite.invite_success, task.target));
  int left = int(std::ceil(task.target)) - invite.invite_success;
  setText(text_desc, QString::Format("再邀请<color=#FF0000>{0}</color>名赚友即可获得现金奖励", std::max(left, 0)));
  if (image_process_bar) {
    // 420 is the full width: 7 of 10 gives 294. The cap above keeps the bar from growing past it,
    // and a target of 0 gives an empty bar instead of a division by zero.
    float width = task.target > 0 ? float(invite.invite_success) / task.target * 420.f : 0.f;
    image_process_bar->node()->setSize({width, 32.f});
  }
  if (text_reward && text_reward->node()->parent()) {
    eng::Node* block = text_reward->node()->parent();
    // The block holding the reward text disappears once the claim is recorded as 1, and its
    // buttons go with it.
    UITool::SetActive(block, invite.task_claim_large != 1);
    // Just one of the two buttons is shown: inviting while friends are still needed, redeeming
    // once `left` is 0 or below.
    UITool::SetActive(block->find("btn_invite_now"), left > 0);
    UITool::SetActive(block->find("btn_redeem_now"), left <= 0);
  }
}

void InvitePanel::OnClickSmallTask(int id, int target) {
  // `loading` lets one small-task claim run at a time, so a second tap before the answer sends
  // nothing.
  if (loading || !controller) return;
  const CustomInviteBean* invite = inviteOf(data);
  // Checked against the panel's last copy, so an unmet target gets a message without a call to the
  // server.
  if (!invite || invite->invite_success < target) {
    Toast::Message("未满足提现条件", 1.2f);
    return;
  }
  // Set only after the checks, because from here on both callbacks clear it: OnTaskServer after
  // success and the last lambda after failure. A path that cleared neither would block further
  // claims.
  loading = true;
  eng::LifeWatch alive = watch();
  controller->InviteSmallTask(
      id, [this, alive](float value) {
        if (alive.alive()) OnTaskServer(value);
      },
      [this, alive] {
        if (alive.alive()) loading = false;
      });
}

void InvitePanel::OnClickLargeTaskRedeem() {
  if (loading || !controller) return;
  eng::LifeWatch alive = watch();
  controller->InviteLargeTask([this, alive](float value) {
    if (alive.alive()) OnTaskServer(value);
  });
}

// Shared end of both claim kinds. The lock is released before the success panel opens, and `value`
// is handed to that panel as its argument.
void InvitePanel::OnTaskServer(float value) {
  loading = false;
  UICenter::ShowPanel("InviteRSuccessPanel", MakePanelArgs(value));
}

// Registers each panel under its class name. "InviteRecordPanel" and "InviteHelpPanel" are also
// the names passed to UICenter::ShowPanel above, so keep the strings in step.
void registerInvitePanels(eng::ComponentRegistry& registry) {
  registry.add<InviteNewPanel>("InviteNewPanel");
  registry.add<InviteRecordPanel>("InviteRecordPanel");
  registry.add<InviteHelpPanel>("InviteHelpPanel");
  registry.add<InviteTipsPanel>("InviteTipsPanel");
  registry.add<InvitePanel>("InvitePanel");
}

}  // namespace farm
