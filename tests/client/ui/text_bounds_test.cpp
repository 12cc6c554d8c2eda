// Every text a player's data can make long, filled with its longest case through the code that
// fills it on screen: the drawn lines stay inside the label and clear of its neighbours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/farm/farm_controllers.h"
#include "client/farm/land_attr.h"
#include "client/invite/invite_controller.h"
#include "client/invite/invite_panels.h"
#include "client/invite/invite_r_history_panel.h"
#include "client/invite/invite_r_success_panel.h"
#include "client/invite/invite_rank_api.h"
#include "client/invite/invite_rank_item.h"
#include "client/invite/invite_rank_panels.h"
#include "client/invite/invite_share.h"
#include "client/invite/invite_redeem_panel.h"
#include "client/net/api.h"
#include "client/play/red_bag_panel.h"
#include "client/play/spin_reward_panel.h"
#include "client/redeem/redeem_history_panel.h"
#include "client/redeem/redeem_panel.h"
#include "client/redeem/redeem_reward_panel.h"
#include "client/redeem/redeem_rules.h"
#include "client/rewards/lucky_draw.h"
#include "client/rewards/lucky_spin.h"
#include "client/rewards/sign_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/widgets/setting_panel.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"
#include "engine/render/sprites.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/support/game_test.h"

namespace farm::testing {
namespace {

// Twenty characters, the longest nickname WeChat allows, in wide CJK.
const std::string kLongNickname = "一二三四五六七八九十一二三四五六七八九十";

class TextBounds : public GameTest {
 public:
  // The real font's metrics, as the game's hosts measure: the approximate ones would hide a
  // figure that is wider than its box on screen.
  TextBounds() : GameTest(MainScene()) {
    auto fonts = eng::FontLibrary::open();
    if (fonts.ok()) {
      fonts_ = std::move(*fonts);
      measurer_ = std::make_unique<eng::FontMeasurer>(*fonts_);
      app().ui().setTextMeasurer(measurer_.get());
    }
    sprites_ = std::make_unique<eng::SpriteStore>(app().options().assets / "art");
    app().ui().setSpriteInfo(sprites_.get());
    // Loaded again so that every picture has its size from the art, as in the game.
    world().loadSceneNow("Main");
    frames(1);
  }
  ~TextBounds() override {
    app().ui().setTextMeasurer(nullptr);
    app().ui().setSpriteInfo(nullptr);
  }
  void SetUp() override { ASSERT_NE(measurer_, nullptr) << "no font"; }

 protected:
  // With FARM_PICTURES set, the screen as the player sees it, for a look at the fitted texts.
  void shoot(const std::string& what) {
    const char* dir = std::getenv("FARM_PICTURES");
    if (!dir || !fonts_) return;
    if (!renderer_) {
      // One renderer for the fixture: the sprite store hands each picture to one renderer.
      auto r = eng::Renderer::offscreen(1080, 1920, *sprites_, *fonts_);
      if (!r.ok()) return;
      renderer_ = std::move(*r);
    }
    renderer_->render(world());
    std::filesystem::path folder = std::filesystem::path(dir) / "TextBounds";
    std::filesystem::create_directories(folder);
    std::string name = what;
    for (char& ch : name)
      if (ch == ' ' || ch == '\'') ch = '-';
    (void)renderer_->saveScreenshot((folder / (name + ".png")).string());
  }

  // The lines the renderer draws fit the label's rect: as wide as the widest line, and as high
  // as the lines' glyphs (a line's glyphs are one font size high, centred in the line's height).
  void ExpectFits(eng::Text* label, const std::string& what) {
    ASSERT_NE(label, nullptr) << what;
    eng::TextLayout drawn = label->layout();
    eng::Vec2 size = label->node()->size();
    float high = drawn.lines.empty() ? 0 : drawn.height - drawn.lineHeight + drawn.fontSize;
    EXPECT_LE(drawn.width, size.x + 0.5f) << what << ": \"" << label->text() << "\" is wider than its label";
    EXPECT_LE(high, size.y + 0.5f) << what << ": \"" << label->text() << "\" is taller than its label";
  }
  // What the label draws, in canvas units: its widest line and its lines' glyphs, placed in
  // its rect by its alignment.
  eng::Rect drawnRect(eng::Text* label) {
    eng::TextLayout drawn = label->layout();
    eng::Rect r = label->node()->worldRect();
    eng::Vec2 size = label->node()->size();
    float scale = size.x > 0 ? r.w / size.x : 1;
    eng::Vec2 align = eng::alignmentFactors(label->alignment());
    float w = drawn.width * scale, h = (drawn.height - drawn.lineHeight + drawn.fontSize) * scale;
    float top = r.y + r.h - (r.h - drawn.height * scale) * align.y - (drawn.lineHeight - drawn.fontSize) * scale / 2;
    return {r.x + (r.w - w) * align.x, top - h, w, h};
  }
  // What the label draws stays on the picture behind it (the nearest node above it with an
  // image: its button, row or card), where a label that grows with its text (a fitter, a
  // layout group) would otherwise run off.
  void ExpectOnItsPicture(eng::Text* label, const std::string& what) {
    eng::Node* backing = label->node()->parent();
    while (backing && !backing->getComponent<eng::Image>()) backing = backing->parent();
    if (!backing) return;
    eng::Rect b = backing->worldRect();
    auto inside = [&](eng::Rect d) {
      return d.x >= b.x - 1 && d.x + d.w <= b.x + b.w + 1 && d.y >= b.y - 1 && d.y + d.h <= b.y + b.h + 1;
    };
    EXPECT_TRUE(inside(drawnRect(label))) << what << ": \"" << label->text() << "\" runs off " << backing->name();
    // A label in a row of a layout group takes its neighbours (a coin after a figure) along.
    eng::Node* group = label->node()->parent();
    if (!group->hasKind(eng::uikind::LayoutGroup)) return;
    for (size_t i = 0; i < group->childCount(); ++i)
      if (eng::Node* n = group->child(i); n->activeSelf() && n != label->node()) {
        EXPECT_TRUE(inside(n->worldRect())) << what << ": " << n->name() << " beside \"" << label->text() << "\" runs off "
                                            << backing->name();
      }
  }
  // ... and clear of a picture beside it.
  void ExpectClearOf(eng::Text* label, eng::Node* other, const std::string& what) {
    ASSERT_NE(other, nullptr) << what;
    eng::Rect d = drawnRect(label), o = other->worldRect();
    bool apart = d.x + d.w <= o.x + 1 || o.x + o.w <= d.x + 1 || d.y + d.h <= o.y + 1 || o.y + o.h <= d.y + 1;
    EXPECT_TRUE(apart) << what << ": \"" << label->text() << "\" covers " << other->name();
  }
  // Two siblings' rects do not overlap.
  void ExpectApart(eng::Node* a, eng::Node* b, const std::string& what) {
    ASSERT_TRUE(a && b) << what;
    eng::Vec2 a0 = a->offsetMin(), a1 = a->offsetMax(), b0 = b->offsetMin(), b1 = b->offsetMax();
    bool apart = a1.x <= b0.x || b1.x <= a0.x || a1.y <= b0.y || b1.y <= a0.y;
    EXPECT_TRUE(apart) << what << ": " << a->name() << " overlaps " << b->name();
  }
  eng::Node* child(eng::Node* row, const char* path) { return row ? row->find(path) : nullptr; }
  eng::Text* text(eng::Node* row, const char* path) {
    eng::Node* n = child(row, path);
    return n ? n->getComponent<eng::Text>() : nullptr;
  }

 private:
  std::unique_ptr<eng::FontLibrary> fonts_;
  std::unique_ptr<eng::FontMeasurer> measurer_;
  std::unique_ptr<eng::SpriteStore> sprites_;
  std::unique_ptr<eng::Renderer> renderer_;
};

TEST_F(TextBounds, TheTopBarBalanceStaysOnOneLineUpToTheLargestBalance) {
  auto* counter = find("TopMenuBar/text_rp")->getComponent<IntNumAttr>();
  ASSERT_NE(counter, nullptr);
  for (int64_t chips : {int64_t(0), int64_t(12345678), int64_t(2147483647)}) {
    counter->Init(chips);
    ExpectFits(counter->label, "top bar at " + std::to_string(chips));
    EXPECT_EQ(counter->label->layout().lines.size(), 1u);
  }
  counter->Init(7);
  EXPECT_FLOAT_EQ(counter->label->fontSize(), 50) << "a short figure at the label's own size";
}

TEST_F(TextBounds, TheResultsAmountAndCountStayBesideTheirPictures) {
  auto* result = world().findFirst<RedBagRewardPanel>();
  ASSERT_NE(result, nullptr);
  struct Case {
    int chips, vegCount;
  } cases[] = {{99999999, 10}, {2147483647, 1}, {5, 1}};
  for (const Case& c : cases) {
    result->Init(false, c.chips, nullptr, c.vegCount, VegType::NanGua);
    if (c.vegCount == 10) result->InitClaimAll(9);
    std::string what = "result x" + std::to_string(c.chips);
    ExpectFits(result->text_chips, what);
    ExpectFits(result->text_vegcount, what + " (count)");
    ExpectApart(child(result->trans_chips, "icon"), result->text_chips->node(), what);
    ExpectApart(result->img_veg->node(), result->text_vegcount->node(), what);
  }
}

TEST_F(TextBounds, ALongNicknameEndsInAnEllipsisBeforeItsNeighbours) {
  InviteFriendsBean friendOf;
  friendOf.nickname = kLongNickname;
  friendOf.created_at = "2026-12-31 23:59:59";
  friendOf.reward_money = 9999.99f;
  friendOf.daily_reward_money = 9999.99f;
  friendOf.assist = 99999;

  auto* records = world().findFirst<InviteRecordPanel>();
  ASSERT_NE(records, nullptr);
  eng::Node* ing = records->node()->find("Bg/list_bg/ing_list/Item");
  records->RefreshIngItem(ing, friendOf);
  ExpectFits(text(ing, "text_name"), "waiting friend");
  EXPECT_NE(text(ing, "text_name")->text().find("…"), std::string::npos);
  ExpectApart(child(ing, "text_name"), child(ing, "text_status"), "waiting friend");
  ExpectApart(child(ing, "text_name"), child(ing, "image_avatar"), "waiting friend");
  eng::Node* success = records->node()->find("Bg/list_bg/success_list/Item");
  records->RefreshSuccessItem(success, friendOf);
  ExpectFits(text(success, "text_name"), "active friend");
  ExpectFits(text(success, "text_times"), "active friend's videos");

  auto* home = world().findFirst<InvitePanel>();
  ASSERT_NE(home, nullptr);
  eng::Node* row = home->node()->find("bottom/list_zytc/Item");
  friendOf.active = 0;
  home->RefreshFriendItem(row, friendOf, 300);
  ExpectFits(text(row, "text_name"), "friend row");
  ExpectApart(child(row, "text_name"), child(row, "not_active"), "friend row");

  // A ranking row: the name and the score clear of the avatar and of the prize column.
  eng::Node* mine = find("InviteRankPanel/content/mine");
  auto* rankRow = mine ? mine->getComponent<InviteRankItem>() : nullptr;
  ASSERT_NE(rankRow, nullptr);
  InviteRankItemModel entry;
  entry.rank = "4";
  entry.score = 2147483647;
  entry.nickname = kLongNickname;
  rankRow->SetContent(entry, true, 0, {InviteRankConfigItemModel{{1, 10}, 9999}}, false);
  ExpectFits(text(mine, "name_txt"), "ranking name");
  ExpectFits(text(mine, "desc_txt"), "ranking score");
  for (const char* t : {"name_txt", "desc_txt"}) {
    ExpectApart(child(mine, "icon"), child(mine, t), std::string("ranking ") + t);
    ExpectApart(child(mine, t), child(mine, "reward_desc"), std::string("ranking ") + t);
    ExpectApart(child(mine, t), child(mine, "reward"), std::string("ranking ") + t);
  }
}

// The largest values the server can send, as the client receives them. The balance, prices,
// keys, counters and scores are 32-bit integers on the client; the stand-in clamps a price to
// that range, so the largest sum of yuan a price or a balance stands for is 214748.3647 (at
// 10000 chips a yuan). Commission and withdrawals are sums of yuan the server keeps to four
// decimals, bounded here by the same worth. Rank prizes come from the server's own tables.
constexpr int kMaxInt = 2147483647;
constexpr float kMaxYuan = 214748.36f;
constexpr int kMaxFriends = 999999;  // friends a task asks for: six digits
const std::string kLongestDate = "2026-12-31 23:59:59";  // the server's UTC "YYYY-MM-DD HH:MM:SS"

// One text of the game, filled by its case: where it is (a path from a uniquely named node) and
// a piece of what it must show, so a fill that did not reach it fails rather than passes.
struct Shown {
  std::string path;
  std::string shows;
  std::vector<std::string> clearOf = {};  // pictures beside it that it must not cover
};

struct Case {
  std::string what;
  std::function<void(TextBounds&)> fill;
  std::vector<Shown> texts;
};

// A panel shown through the UI centre as the game shows it, with its arguments, once its
// opening animation is over.
template <typename T, typename... A>
T* open(TextBounds& t, A&&... args) {
  T* panel = UICenter::Show<T>(std::forward<A>(args)...);
  t.run(0.6);
  return panel;
}

BalanceBean balanceOf(int chips) {
  BalanceBean b;
  b.chips = chips;
  return b;
}

CustomInviteBean richestInvite() {
  CustomInviteBean c;
  c.invite_cash = kMaxYuan;
  c.invite_cash_today = kMaxYuan;
  c.invite_success = kMaxInt;
  InviteFriendsBean f;
  f.user_id = "friend-1";
  f.nickname = kLongNickname;
  f.created_at = kLongestDate;
  f.active = 1;
  f.assist = kMaxInt;
  f.reward_money = kMaxYuan;
  f.daily_reward_money = kMaxYuan;
  f.progress = kMaxInt;
  f.target = kMaxInt;
  c.invites = {f};
  InviteFriendsBean pending = f;
  pending.user_id = "friend-2";
  pending.active = 0;
  c.invites_not_register = {pending};
  c.redeem_chance.entries = {{"1", 1}, {"2", 2}, {"3", 2}, {"4", 1}, {"5", 1}, {"6", 1}};  // the server's daily chances
  return c;
}

InviteConfigBean richestInviteConfig() {
  InviteConfigBean c;
  for (const char* tier : {"1", "2", "3", "4", "5", "6"}) c.redeem.entries.push_back({tier, kMaxYuan});
  c.large_task = {float(kMaxFriends), kMaxYuan};
  for (const char* task : {"1", "2", "3", "4"}) c.small_task.entries.push_back({task, {float(kMaxFriends), kMaxYuan}});
  return c;
}

void giveInvites(TextBounds&) {
  GConfig::Get().inviteConfig = richestInviteConfig();
  InviteInfoBean info;
  info.custom_invite = richestInvite();
  if (InviteController* c = InviteController::Instance()) {
    c->UpdateConfig();
    c->OnFetchInfo(info);
  }
}

// What the redemption panel toasts after its checks: the first of the verdict's toasts, once
// the earlier cases' requests are answered and their toasts have gone (a toast asked for while
// another shows is dropped).
void showToast(TextBounds& t, const RedeemRules::Verdict& verdict) {
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(t.pumpUntil([&] { return t.toastText().empty(); }, 10));
  ASSERT_FALSE(verdict.toasts.empty());
  Toast::Message(verdict.toasts.front(), 1.2f);
  t.frames(2);
}

// The first row each history's table makes from its template.
const std::string kRedeemRow = "InviteRHistoryPanel/Bg/list_bg/redeem_list/redeem_view/Table View Content/Item/";
const std::string kSuccessRow = "InviteRecordPanel/Bg/list_bg/success_list/success_view/Viewport/Content/Item/";
const std::string kIngRow = "InviteRecordPanel/Bg/list_bg/ing_list/ing_view/Viewport/Content/Item/";
const std::string kFriendRow = "InvitePanel/bottom/list_zytc/ScrollView/Viewport/Content/Item/";
const std::string kRankRow = "InviteRankPanel/content/list/Table View Content/InviteRankPanelCell/";
const std::string kPayRow = "InviteRHistoryPanel/Bg/list_bg/pay_list/pay_view/Table View Content/Item/";

const std::vector<Case>& everyServerText() {
  static const std::vector<Case> cases = {
      {"top bar keys",
       [](TextBounds& t) {
         OrderBean order;
         order.key = kMaxInt;
         Player::Get().SetOrderInfo(order);
         t.world().findFirst<TopMenuBar>()->UpdateKeys();
       },
       {{"TopMenuBar/text_key", "2147483647"}}},
      {"activity menu counters",
       [](TextBounds& t) {
         WheelBean wheel;
         wheel.remain = kMaxInt;
         Player::Get().SetWheelInfo(wheel);
         PigBean pig;
         pig.chips = kMaxInt;
         Player::Get().SetPiggyInfo(pig);
         t.run(3);  // the piggy counter rolls up to its figure
       },
       {{"Menu/btn_spin/Image/Text", "2147483647次"}, {"Menu/btn_pig/Image/Text", "2,147,483,647"}}},
      {"redemption balance and tiers",
       [](TextBounds& t) {
         Player::Get().SetBalance(balanceOf(kMaxInt));
         RedeemConfigBean config;
         config.list = {{1, kMaxInt, kMaxYuan}, {2, kMaxInt, kMaxYuan}, {3, kMaxInt, kMaxYuan}};
         config.condition.entries = {{"day_1", {{1, "ad", kMaxInt}, {2, "ad", kMaxInt}, {3, "ad", kMaxInt}}}};
         GConfig::Get().redeemConfig = config;
         RedeemInfoBean counts;
         counts.count.entries = {{"1", 1}, {"2", 1}, {"3", 1}};  // one withdrawal a tier a day
         counts.day_count = 1;
         Player::Get().SetRedeemInfo(counts);
         open<RedeemPanel>(t);
       },
       {{"RedeemPanel/Bg/top/text_rb", "2147483647"},
        {"RedeemPanel/Bg/top/text_rmb", "214748"},
        {"RedeemPanel/Bg/tiers/item1/text_amount", "214748"},
        {"RedeemPanel/Bg/tiers/item1/left/Text", "1次"}}},
      {"redemption progress reward",
       [](TextBounds& t) { open<RedeemRewardPanel>(t)->Init(kMaxYuan, kMaxInt, kMaxInt); },
       {{"RedeemRewardPanel/Bg/text_next", "214748"},
        {"RedeemRewardPanel/Bg/text_bar", "2147483647/2147483647"},
        {"RedeemRewardPanel/Bg/text_time", "剩余领取时间"}}},
      {"redemption history row",
       [](TextBounds& t) {
         auto* panel = open<RedeemHistoryPanel>(t);
         RedeemHistoryBean row;
         row.status = 1;
         row.cash = kMaxYuan;
         row.timestamp = 4102444799;  // the last second of 2099
         panel->item->getComponent<RedeemHistoryCell>()->Init(row);
       },
       {{"RedeemHistoryPanel/Bg/item/text_amount", "214748"}, {"RedeemHistoryPanel/Bg/item/text_time", "20"}}},
      {"piggy bank",
       [](TextBounds& t) {
         PigBean pig;
         pig.chance = 1;
         pig.chips = kMaxInt;
         Player::Get().SetPiggyInfo(pig);
         open<PiggyPanel>(t, false);
       },
       {{"PiggyPanel/Bg/text_rbj", "2147483647"}, {"PiggyPanel/Bg/text_rmb", "214748"}}},
      {"wheel steps and counter",
       [](TextBounds& t) {
         WheelConfigBean config;
         for (int n = 1; n <= 6; ++n) config.items.push_back({n, n % 2 ? "chips" : "cash", kMaxYuan});
         // A spin needs progress below 137, so no step asks for more; the steps as far apart as
         // the server's own.
         config.cash = {{35, kMaxYuan}, {70, kMaxYuan}, {105, kMaxYuan}, {137, kMaxYuan}};
         GConfig::Get().wheelConfig = config;
         WheelBean wheel;
         wheel.remain = kMaxInt;
         wheel.next = 1;
         Player::Get().SetWheelInfo(wheel);
         open<LuckySpin>(t);
       },
       {{"LuckySpin/Spin/text_lefttimes", "2147483647"},
        {"LuckySpin/Spin/steps/step2/text_times", "105次"},
        {"LuckySpin/Spin/steps/step3/text_amount", "214748"},
        {"LuckySpin/Spin/spin/label2", "214748"}}},
      {"wheel and draw prizes",
       [](TextBounds& t) {
         open<SpinRewardPanel>(t)->Init(kMaxYuan, nullptr, true);
       },
       {{"SpinRewardPanel/Bg/text_reward", "214748"}}},
      {"wheel and draw chips prizes",
       [](TextBounds& t) {
         open<SpinRewardPanel>(t)->Init(float(kMaxInt), nullptr, false);
       },
       {{"SpinRewardPanel/Bg/text_reward", "红包劵x"}}},
      {"lucky draw order",
       [](TextBounds& t) {
         OrderBean order;
         order.key = 1;
         order.order_need = {{1, 21, kMaxInt}, {2, 22, kMaxInt}, {3, 23, kMaxInt}};
         Player::Get().SetOrderInfo(order);
         std::vector<WheelItemBean> prizes;
         for (int n = 1; n <= 8; ++n) prizes.push_back({n, n % 2 ? "chips" : "cash", n % 2 ? float(kMaxInt) : kMaxYuan});
         GConfig::Get().orderWheelConfig = prizes;
         open<LuckyDraw>(t);
       },
       {{"LuckyDraw/Bg/order/slot0/text_process", "/2147483647"}}},
      {"farm order",
       [](TextBounds& t) {
         OrderBean order;
         order.order_need = {{1, 21, kMaxInt}, {2, 22, kMaxInt}, {3, 23, kMaxInt}};
         Player::Get().SetOrderInfo(order);
         t.world().findFirst<OrderController>()->Init();
       },
       {{"Order/board/slot1/text_process", "/2147483647"}}},
      {"a plot's growth tick",
       [](TextBounds& t) {
         // Two ticks over the growth: the first pays half the crop's reward, the most one tick
         // can show.
         GConfig::Get().landCD = std::vector<int>(9, 2);
         GConfig::Get().landGrow = std::vector<float>(9, 1.f);
         LandInfoBean crop;
         crop.timestamp = crop.grow_ts = API::Get()->GetServerTime();
         crop.grow_reward = kMaxInt;
         eng::Node* plot = t.find("Land1");
         plot->getComponent<LandAttr>()->SetData(crop);
         eng::Text* amount = plot->find("reward/text_amount")->getComponent<eng::Text>();
         EXPECT_TRUE(t.pumpUntil([&] { return !amount->text().empty(); }, 5));
       },
       {{"Land1/reward/text_amount", "+1073741823", {"Land2"}}}},
      {"harvest result balance",
       [](TextBounds& t) {
         Player::Get().SetBalance(balanceOf(kMaxInt));
         open<RedBagRewardPanel>(t)->Init(false, kMaxInt, nullptr, 0, VegType::FanQie);
         t.run(1);  // the reward card slides up into its place
       },
       {{"RedBagRewardPanel/Bg/reward_bg/text_ye", "214748"}}},
      {"commission home",
       [](TextBounds& t) {
         open<InviteNewPanel>(t);
         giveInvites(t);
       },
       {{"InviteNewPanel/Content/mid/text_tcj", "2,147,483", {"InviteNewPanel/Content/mid/coin"}},
        {"InviteNewPanel/Content/mid/text_rmb", "214748"}}},
      {"commission withdrawal",
       [](TextBounds& t) {
         giveInvites(t);
         open<InviteRedeemPanel>(t);
       },
       {{"InviteRedeemPanel/Bg/top/text_money", "21474835"},
        {"InviteRedeemPanel/Bg/top/text_rmb", "214748"},
        {"InviteRedeemPanel/Bg/mid/Items/item_1/text_amount", "214748"}}},
      {"commission withdrawn",
       [](TextBounds& t) { open<InviteRSuccessPanel>(t, kMaxYuan); },
       {{"InviteRSuccessPanel/Bg/text_amount", "214748"}}},
      {"commission withdrawals",
       [](TextBounds& t) {
         giveInvites(t);
         InviteRHistoryBean history;
         history.custom_invite_redeem_history = {{1, 1, kMaxYuan, kLongestDate, kLongestDate}};
         InviteController::Instance()->redeemHistory = history;
         open<InviteRHistoryPanel>(t, true);
       },
       {{"InviteRHistoryPanel/Bg/list_bg/redeem_list/total/text_total", "214748"},
        {kRedeemRow + "text_name", "214748"},
        {kRedeemRow + "text_time", "20"},
        {kRedeemRow + "amount/text_amount", "-21474835", {kRedeemRow + "text_name"}}}},
      {"commission records",
       [](TextBounds& t) {
         giveInvites(t);
         InviteCHistoryBean history;
         history.custom_invite_cash_history = {{"ad", "friend-1", kMaxYuan, kLongestDate}};
         InviteController::Instance()->cashHistory = history;
         open<InviteRHistoryPanel>(t, false);
       },
       {{"InviteRHistoryPanel/Bg/list_bg/pay_list/total/text_total", "21474835"},
        {kPayRow + "text_time", "20"},
        {kPayRow + "text_name", "…"},
        {kPayRow + "today/text_amount", "+21474835", {kPayRow + "text_name", kPayRow + "text_time"}}}},
      {"friend records",
       [](TextBounds& t) {
         giveInvites(t);
         open<InviteRecordPanel>(t, true);
       },
       {{"InviteRecordPanel/Bg/list_bg/success_list/text_total", "人"},
        {kSuccessRow + "text_times", "2147483647次"},
        {kSuccessRow + "today/label", "今日", {kSuccessRow + "text_name"}},
        {kSuccessRow + "today/text_amount", "2,147,483", {kSuccessRow + "text_name"}},
        {kSuccessRow + "total/text_amount", "2,147,483", {kSuccessRow + "text_times"}}}},
      {"task home",
       [](TextBounds& t) {
         open<InvitePanel>(t);
         giveInvites(t);
         auto* panel = t.world().findFirst<InvitePanel>();
         InviteInfoBean info;
         info.custom_invite = richestInvite();
         panel->OnFetchInfo(info);
       },
       {{"InvitePanel/mid/text_money", "2,147,483"},
        {"InvitePanel/mid/text_rmb", "214748"},
        {"InvitePanel/top/large_task/text_reward", "214748"},
        {"InvitePanel/top/large_task/text_invite_process", "999999/999999"},
        {"InvitePanel/bottom/list_yqtx/Item_1/text_title", "999,999"},
        {"InvitePanel/bottom/list_yqtx/Item_1/text_amount", "214748"}}},
      {"task home friends",
       [](TextBounds& t) {
         open<InvitePanel>(t);
         giveInvites(t);
         InviteInfoBean info;
         info.custom_invite = richestInvite();
         InviteFriendsBean waiting = info.custom_invite->invites.front();
         waiting.user_id = "friend-3";
         waiting.active = 0;
         info.custom_invite->invites.push_back(waiting);
         auto* panel = t.world().findFirst<InvitePanel>();
         panel->OnFetchInfo(info);
         panel->OnClickTab(false);
       },
       {{kFriendRow + "text_name", "…"}, {kFriendRow + "obj_active/text_txj", "214748"},
        {kFriendRow + "obj_active/text_ljtx", "2147483647次"}}},
      {"pending friends",
       [](TextBounds& t) {
         giveInvites(t);
         open<InviteRecordPanel>(t, false);
       },
       {{"InviteRecordPanel/Bg/list_bg/ing_list/text_total", "人"},
        {kIngRow + "text_name", "…", {kIngRow + "text_status"}},
        {kIngRow + "text_times", kLongestDate}}},
      {"ranking board",
       [](TextBounds& t) {
         InviteRankConfig config;
         config.invite = {{{1, 1}, 20}, {{51, 100}, 0.5}};
         config.point = config.invite;
         InviteRankApi::config_data() = config;
         InviteRankList page;
         page.total = kMaxInt;
         page.page = 1;
         page.expire_timestamp = "4102444799";
         page.list = std::vector<InviteRankItemModel>{{double(kMaxInt), "1", kLongNickname, ""},
                                                      {double(kMaxInt), "300", kLongNickname, ""}};
         InviteRankPanel::Data().score_data_source.Set(1, page);
         InviteRankPanel::Data().lucky_data_source.Set(1, page);
         InviteRankDay today{InviteRankItemModel{double(kMaxInt), "301", std::nullopt, std::nullopt},
                             InviteRankItemModel{double(kMaxInt), "301", std::nullopt, std::nullopt}};
         InviteRankPanel::Data().mine_data = InviteRankInfo{InviteRankMine{today, today}};
         WxInfoBean wx;
         wx.nickname = kLongNickname;
         Player::Get().SetWxInfo(wx);
         open<InviteRankPanel>(t);
       },
       {{"InviteRankPanel/bottom/Text", "1/21474837"},
        {"InviteRankPanel/content/mine/name_txt", "…"},
        {"InviteRankPanel/content/mine/desc_txt", "2147483647"},
        {"InviteRankPanel/content/mine/rank", "300+"},
        {kRankRow + "name_txt", "…"},
        {kRankRow + "desc_txt", "2147483647"},
        {kRankRow + "reward", "20元"}}},
      {"ranking prizes",
       [](TextBounds& t) {
         InviteRankConfig config;
         config.invite = {{{1, 1}, 20}, {{2, 3}, 10}, {{51, 100}, 0.5}};
         config.point = config.invite;
         InviteRankApi::config_data() = config;
         open<InviteRankRewardPanel>(t, 0);
       },
       {}},
      {"yesterday's prize",
       [](TextBounds& t) { open<InviteRankTipsPanel>(t, std::string("+300,000")); },
       {{"InviteRankTipsPanel/img_bg/reward", "+300,000"}}},
      {"redemption toast: the videos still to watch",
       [](TextBounds& t) {
         RedeemRules::Tier tier{1, true, true, RedeemItemBean{1, kMaxInt, kMaxYuan}, RedeemLimitBean{1, "ad", kMaxInt}};
         showToast(t, RedeemRules::Check(tier, kMaxInt, 0, 1));
       },
       {{"Toast/bg/text", "观看2147483647个"}}},
      {"redemption toast: the special tier's daily cap",
       [](TextBounds& t) {
         RedeemRules::Tier tier{RedeemRules::kNeverSentOrder, true, true,
                                RedeemItemBean{RedeemRules::kNeverSentOrder, 0, kMaxYuan},
                                RedeemLimitBean{RedeemRules::kNeverSentOrder, "ad", 0}};
         showToast(t, RedeemRules::Check(tier, kMaxInt, kMaxInt, 2));
       },
       {{"Toast/bg/text", "214748"}}},
      {"settings account",
       [](TextBounds& t) {
         // A nickname of the 256 bytes the server keeps, and an id of its 64-bit counter.
         WxInfoBean wx;
         for (int i = 0; i < 85; ++i) wx.nickname += "名";
         Player::Get().SetWxInfo(wx);
         Player::Get().GetAccount().SetUserId("9223372036854775807");
         open<SettingPanel>(t);
       },
       {{"SettingPanel/Bg/text_username", "名"}, {"SettingPanel/Bg/text_id", "ID:9223372036854775807"}}},
      {"invite link",
       [](TextBounds& t) {
         // The link names the host the request came to, which the server takes up to 255 bytes.
         giveInvites(t);
         CustomInviteBean& invite = *InviteController::Instance()->data->custom_invite;
         invite.invite_url = "http://" + std::string(249, 'h') + ":65535/invite/FM9223372036854775807";
         open<InviteSharePanel>(t)->OnClickChanel(3);
       },
       {{"InviteSharePanel/Content/share_url/text_url", "/invite/FM"}}},
  };
  return cases;
}

TEST_F(TextBounds, EveryTextTheServerFillsFitsItsBoxAtItsLongestValue) {
  for (const Case& c : everyServerText()) {
    SCOPED_TRACE(c.what);
    UICenter::HideAll();
    c.fill(*this);
    frames(2);
    for (const Shown& s : c.texts) {
      eng::Node* n = find(s.path);
      eng::Text* label = n ? n->getComponent<eng::Text>() : nullptr;
      ASSERT_NE(label, nullptr) << s.path;
      EXPECT_NE(label->text().find(s.shows), std::string::npos) << s.path << " shows \"" << label->text() << "\"";
      ExpectFits(label, s.path);
      ExpectOnItsPicture(label, s.path);
      for (const std::string& other : s.clearOf) ExpectClearOf(label, find(other), s.path);
    }
    // And whatever else shows with it, the texts of rows made from templates included.
    for (eng::Text* label : world().findAll<eng::Text>())
      if (label->node()->activeInHierarchy() && !label->text().empty()) ExpectFits(label, label->node()->name());
    shoot(c.what);
  }
}

}  // namespace
}  // namespace farm::testing
