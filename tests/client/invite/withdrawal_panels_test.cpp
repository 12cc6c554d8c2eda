// The commission withdrawal and its histories in the real main scene: the tier choice and the
// checks made before any request, the rows of both histories, and a refused withdrawal against
// the in-process stand-in game server, after which the panel still closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/account/player.h"
#include "client/core/local_data.h"
#include "client/invite/invite_controller.h"
#include "client/invite/invite_r_history_panel.h"
#include "client/invite/invite_redeem_panel.h"
#include "client/net/api.h"
#include "client/ui/ui_center.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/table_view.h"
#include "engine/ui/text.h"
#include "tests/client/link/link_fixture.h"
#include "tests/server/support/support.h"

namespace farm {
namespace {

// Drives the withdrawal and history panels by opening them through UICenter, tapping nodes by path
// and reading labels, sprites and toasts. State is written straight into the shared
// InviteController, so most tests need no server; the class near the end starts one and logs in
// for the single test that sends a request. The panels read that state when they open or when
// RefreshUI is called, so it has to be set before either. Tiers are keyed from 1, as the item
// nodes are.
TextMap<float> Tiers(int count) {
  TextMap<float> t;
  // Tiers 1 to 6 in yuan. The count passed in must not go past these six.
  float amounts[] = {0.3f, 1, 5, 10, 20, 50};
  for (int i = 0; i < count; ++i) t.set(std::to_string(i + 1), amounts[i]);
  return t;
}

class Withdrawal : public testing::LinkSceneTest {
 protected:
  // No server is started unless a derived class asks for one. The controller comes from the scene
  // that the base class has loaded, so it is looked up here and not created.
  explicit Withdrawal(testing::ServerScope servers = testing::ServerScope::None) : LinkSceneTest(servers) {
    controller = InviteController::Instance();
    EXPECT_NE(controller, nullptr);
  }
  // The invite state as an info answer leaves it: `cash` yuan, the chances per tier.
  void SetState(float cash, std::vector<int> chances, int tiers = 6) {
    // Replaces the configuration and the info as a whole, so nothing from an earlier case remains.
    // No panel is told; one that is already open shows the change after RefreshUI.
    InviteConfigBean config;
    config.redeem = Tiers(tiers);
    controller->config = config;
    CustomInviteBean invite;
    invite.invite_cash = cash;
    // A list shorter than the tiers leaves the later ones with no entry at all, which is not the
    // same as an entry of 0.
    for (size_t i = 0; i < chances.size(); ++i) invite.redeem_chance.set(std::to_string(i + 1), chances[i]);
    InviteInfoBean info;
    info.custom_invite = invite;
    controller->data = info;
  }
  eng::Text* Label(const std::string& path) {
    eng::Node* n = find(path);
    return n ? n->getComponent<eng::Text>() : nullptr;
  }
  std::string SpriteOf(const std::string& path) {
    eng::Node* n = find(path);
    auto* i = n ? n->getComponent<eng::Image>() : nullptr;
    // Naming the path in the result makes a wrong path show up in the failure message.
    return i ? i->sprite() : "<no image " + path + ">";
  }
  // Shows a toast-free screen: the previous toast has gone.
  void ClearToast() { run(3); }

  InviteController* controller = nullptr;
};

// --- the withdrawal panel ---

TEST_F(Withdrawal, TheFirstOpeningSelectsTierOneAndClickingItAgainDeselectsIt) {
  // Set before the panel is shown, so that the first drawing already has the amounts.
  SetState(2, {1, 1, 1, 1, 1, 1});
  UICenter::ShowPanel("InviteRedeemPanel", {});
  frames(2);
  auto* panel = UICenter::Get<InviteRedeemPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->selectItem, 1);
  EXPECT_EQ(SpriteOf("InviteRedeemPanel/Bg/mid/Items/item_1"), "invite_tier_on");
  eng::Text* amount = Label("InviteRedeemPanel/Bg/mid/Items/item_1/text_amount");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->text(), "0.3元");
  EXPECT_EQ(amount->color(), (eng::Color{1, 1, 1, 1}));
  EXPECT_TRUE(amount->outline().enabled);
  // Commission is shown in coins at 10,000 to the yuan, so 2 yuan is 20000, with the yuan value
  // beside it to three decimals.
  EXPECT_EQ(textOf("InviteRedeemPanel/Bg/top/text_money"), "20000");
  EXPECT_EQ(textOf("InviteRedeemPanel/Bg/top/text_rmb"), "≈2.000元");

  tap("InviteRedeemPanel/Bg/mid/Items/item_1");
  // -1 means that no tier is chosen. The item returns to its normal sprite and colour, and the
  // redeem button then asks for an amount.
  EXPECT_EQ(panel->selectItem, -1);
  EXPECT_EQ(SpriteOf("InviteRedeemPanel/Bg/mid/Items/item_1"), "invite_tier");
  EXPECT_EQ(amount->color(), InviteRedeemPanel::normalColor);
  EXPECT_FALSE(amount->outline().enabled);
  tap("InviteRedeemPanel/Bg/btn_redeem");
  EXPECT_EQ(toastText(), "请选择提现金额");

  // Another tier moves the selection; a later opening keeps it.
  tap("InviteRedeemPanel/Bg/mid/Items/item_3");
  EXPECT_EQ(panel->selectItem, 3);
  tap("InviteRedeemPanel/Bg/btn_close");
  // Closing takes a moment, so time has to pass before the panel counts as closed.
  run(1);
  EXPECT_FALSE(panelOpen("InviteRedeemPanel"));
  UICenter::ShowPanel("InviteRedeemPanel", {});
  frames(2);
  // The same panel object is used again, so the choice of tier 3 survives, and the default of tier
  // 1 applies to the first opening alone.
  EXPECT_EQ(panel->selectItem, 3);
  EXPECT_EQ(SpriteOf("InviteRedeemPanel/Bg/mid/Items/item_1"), "invite_tier");
}

TEST_F(Withdrawal, RefusalsMadeBeforeAnyRequestEachSayWhy) {
  struct Case {
    const char* what;
    float cash;
    std::vector<int> chances;
    int tier;
    const char* toast;
  } cases[] = {
      {"too little commission", 0.5f, {1, 1, 1, 1, 1, 1}, 2, "提成金不足，\n请和好友多多努力"},
      {"tier 5 used up today", 100, {1, 1, 1, 1, 0, 1}, 5, "今日20块提现已达上限"},
      {"tier 2 used up today", 100, {1, 0, 1, 1, 1, 1}, 2, "已达当日最大提现次数，\n请明日再来提现"},
      {"no chance listed for the tier", 100, {1}, 4, "今日10块提现已达上限"},
  };
  UICenter::ShowPanel("InviteRedeemPanel", {});
  frames(2);
  auto* panel = UICenter::Get<InviteRedeemPanel>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetState(c.cash, c.chances);
    panel->RefreshUI();
    tap("InviteRedeemPanel/Bg/mid/Items/item_" + std::to_string(c.tier));
    ASSERT_EQ(panel->selectItem, c.tier);
    tap("InviteRedeemPanel/Bg/btn_redeem");
    EXPECT_EQ(toastText(), c.toast);
    EXPECT_FALSE(panel->loading);
    // The request count confirms that the refusal was made locally; without an API object it is
    // taken as 0.
    EXPECT_EQ(API::Get() ? API::Get()->PendingRequests() : 0, 0u);
    // The old toast has to go first, or the next case could read it in place of its own.
    ClearToast();
  }
}

TEST_F(Withdrawal, TiersFollowTheConfigurationAndAMissingOneIsHidden) {
  struct Case {
    int tiers;
    bool configured;
  } cases[] = {{4, true}, {6, true}, {0, false}};
  // The panel stays open through the cases, so going from 4 tiers to 6 also checks that hidden
  // items come back.
  UICenter::ShowPanel("InviteRedeemPanel", {});
  auto* panel = UICenter::Get<InviteRedeemPanel>();
  for (const Case& c : cases) {
    SetState(1, {1, 1, 1, 1, 1, 1}, c.tiers);
    // With no configuration the panel must hide the six items and cope with the missing value.
    if (!c.configured) controller->config.reset();
    panel->RefreshUI();
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(active("InviteRedeemPanel/Bg/mid/Items/item_" + std::to_string(i)), i <= c.tiers)
          << c.tiers << " tiers, item " << i;
  }
}

// --- the histories ---

TEST_F(Withdrawal, WithdrawalRowsShowTheirStatusInItsColourAndAllCountInTheTotal) {
  InviteRHistoryBean history;
  // The second number is the status that picks text and colour: 3 has arrived (已到账), 4 has failed
  // (提现失败) and 1 is under way (提现中).
  history.custom_invite_redeem_history = {{1, 3, 0.3f, "2026-12-20 08:00:00", ""},
                                          {2, 4, 1, "2026-12-21 08:00:00", ""},
                                          {3, 1, 5, "2026-12-22 08:00:00", ""}};
  controller->redeemHistory = history;
  // True opens the withdrawal list, which is tab 2; false opens the commission list.
  UICenter::ShowPanel("InviteRHistoryPanel", MakePanelArgs(true));
  frames(2);
  EXPECT_TRUE(active("InviteRHistoryPanel/Bg/list_bg/redeem_list"));
  EXPECT_FALSE(active("InviteRHistoryPanel/Bg/list_bg/pay_list"));
  EXPECT_EQ(SpriteOf("InviteRHistoryPanel/Bg/list_bg/tab2"), "invite_tab_on");
  EXPECT_FALSE(active("InviteRHistoryPanel/Bg/list_bg/redeem_list/image_empty"));
  // 0.3 + 1 + 5 = 6.3, so the failed yuan is counted as well.
  EXPECT_EQ(textOf("InviteRHistoryPanel/Bg/list_bg/redeem_list/total/text_total"), "累计提现:<color=#FF4E18>6.3元</color>");
  auto* panel = UICenter::Get<InviteRHistoryPanel>();
  ASSERT_TRUE(panel && panel->redeem_table);
  struct Row {
    const char* name;
    const char* amount;
    const char* desc;
    // Amounts are in coins with a minus sign, since the money leaves the balance: 0.3 × 10,000 is
    // shown as -3000.
    eng::Color colour;
  } rows[] = {{"0.3元-提现至微信", "-3000", "已到账", InviteRHistoryPanel::daozhang},
              {"1元-提现至微信", "-10000", "提现失败", InviteRHistoryPanel::fail},
              {"5元-提现至微信", "-50000", "提现中", InviteRHistoryPanel::ing}};
  for (int r = 0; r < 3; ++r) {
    eng::TableViewCell* cell = panel->redeem_table->cellForRow(r);
    ASSERT_NE(cell, nullptr) << r;
    eng::Node* row = cell->node();
    EXPECT_EQ(row->findComponent<eng::Text>("text_name")->text(), rows[r].name);
    EXPECT_EQ(row->findComponent<eng::Text>("amount/text_amount")->text(), rows[r].amount);
    EXPECT_EQ(row->findComponent<eng::Text>("text_desc")->text(), rows[r].desc);
    EXPECT_EQ(row->findComponent<eng::Text>("text_desc")->color(), rows[r].colour);
    EXPECT_FALSE(row->findComponent<eng::Text>("text_time")->text().empty());
  }
  // One past the last row gives null, which shows that no extra row was made.
  EXPECT_EQ(panel->redeem_table->cellForRow(3), nullptr);
}

TEST_F(Withdrawal, CommissionRowsListOnlyVideoRecordsWithTheAmountWithoutItsSign) {
  InviteCHistoryBean cash;
  // Of these four records the one of kind invite is left out, so three rows remain and the later
  // ones move up: row 1 is the record of nobody, not of u2.
  cash.custom_invite_cash_history = {{"ad", "u1", -0.5f, "2026-12-20 08:00:00"},
                                     {"invite", "u2", 1, "2026-12-20 09:00:00"},
                                     {"ad", "nobody", 0.02f, "2026-12-20 10:00:00"},
                                     {"ad", "u1", 0.09f, "2026-12-20 11:00:00"}};
  controller->cashHistory = cash;
  InviteFriendsBean friendBean;
  friendBean.user_id = "u1";
  friendBean.nickname = "小麦";
  CustomInviteBean invite;
  // The row's name is found by matching the record's user id with this list. The id nobody has no
  // match and becomes 匿名用户, an anonymous user.
  invite.invites = {friendBean};
  invite.invite_cash_today = 0.25f;
  InviteInfoBean info;
  info.custom_invite = invite;
  controller->OnFetchInfo(info);
  // The second opening uses the same panel again and must show the same three rows, not six.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening + 1));
    UICenter::ShowPanel("InviteRHistoryPanel", MakePanelArgs(false));
    frames(2);
    EXPECT_TRUE(active("InviteRHistoryPanel/Bg/list_bg/pay_list"));
    auto* panel = UICenter::Get<InviteRHistoryPanel>();
    ASSERT_TRUE(panel && panel->cash_table);
    EXPECT_EQ(panel->cash_table->rowCount(), 3);
    eng::TableViewCell* first = panel->cash_table->cellForRow(0);
    eng::TableViewCell* second = panel->cash_table->cellForRow(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->node()->findComponent<eng::Text>("text_name")->text(), "小麦");
    // The record holds -0.5, and its size alone counts: 0.5 × 10,000 with a plus sign.
    EXPECT_EQ(first->node()->findComponent<eng::Text>("today/text_amount")->text(), "+5000");
    EXPECT_EQ(second->node()->findComponent<eng::Text>("text_name")->text(), "匿名用户");
    EXPECT_EQ(second->node()->findComponent<eng::Text>("today/text_amount")->text(), "+200");
    // Whole coins, without the float's noise (0.09 × 10000 is 900.00006 in float).
    ASSERT_TRUE(panel->cash_table->cellForRow(2));
    EXPECT_EQ(panel->cash_table->cellForRow(2)->node()->findComponent<eng::Text>("today/text_amount")->text(), "+900");
    // The total is today's commission, 0.25 × 10,000 = 2500. It is not the sum of the rows, which
    // would be 6100.
    EXPECT_EQ(textOf("InviteRHistoryPanel/Bg/list_bg/pay_list/total/text_total"), "2500");
    EXPECT_FALSE(active("InviteRHistoryPanel/Bg/list_bg/pay_list/image_empty"));
    tap("InviteRHistoryPanel/Bg/top/btn_close");
    run(1);
  }
}

TEST_F(Withdrawal, HistoriesNeverFetchedShowTheEmptyPictureInBothTabs) {
  // An absent history is different from an empty one; the panel must treat it as no rows and a
  // total of 0.
  controller->redeemHistory.reset();
  controller->cashHistory.reset();
  UICenter::ShowPanel("InviteRHistoryPanel", MakePanelArgs(true));
  frames(2);
  EXPECT_TRUE(active("InviteRHistoryPanel/Bg/list_bg/redeem_list/image_empty"));
  EXPECT_EQ(textOf("InviteRHistoryPanel/Bg/list_bg/redeem_list/total/text_total"), "累计提现:<color=#FF4E18>0元</color>");
  // Changing tabs moves the highlight, so both sprites are checked to catch two tabs being lit at
  // once.
  tap("InviteRHistoryPanel/Bg/list_bg/tab1");
  EXPECT_TRUE(active("InviteRHistoryPanel/Bg/list_bg/pay_list/image_empty"));
  EXPECT_EQ(SpriteOf("InviteRHistoryPanel/Bg/list_bg/tab1"), "invite_tab_on");
  EXPECT_EQ(SpriteOf("InviteRHistoryPanel/Bg/list_bg/tab2"), "invite_tab_off");
}

// --- against the stand-in server ---

class WithdrawalOnServer : public Withdrawal {
 protected:
  // The base class starts the server first, so the login and the player lookup can use it here.
  // The player record is read back from the server and handed to Player, so that both sides hold
  // the same account.
  WithdrawalOnServer() : Withdrawal(testing::ServerScope::PerTest) {
    std::string user = guestLogin();
    Player::OnLoinSuccess(FromJson<LoginInfoBean>(servers().controlGet("player?user=" + user)));
  }
};

TEST_F(WithdrawalOnServer, ARefusedWithdrawalShowsTheToastAndThePanelStillCloses) {
  // 5 yuan and a chance for tier 1, which the first opening selects by itself, pass the local
  // checks, so the tap does send a request.
  SetState(5, {1, 1, 1, 1, 1, 1});
  // The delay of 800 ms keeps the request open long enough to tap the close button while it is
  // still waiting.
  servers().controlPost("fault", {{"path", "custom_invite/redeem"}, {"code", 6003}, {"delay_ms", 800}});
  UICenter::ShowPanel("InviteRedeemPanel", {});
  frames(2);
  auto* panel = UICenter::Get<InviteRedeemPanel>();
  tap("InviteRedeemPanel/Bg/btn_redeem");
  EXPECT_TRUE(panel->loading);
  tap("InviteRedeemPanel/Bg/btn_close");  // busy: ignored while the request is out
  EXPECT_TRUE(panelOpen("InviteRedeemPanel"));
  // Waits for the delayed answer. Before it, loading blocks the close button; after it, the flag
  // must be cleared on failure too, or the player could not leave the panel.
  ASSERT_TRUE(settle());
  EXPECT_EQ(toastText(), "Server Error.");
  EXPECT_FALSE(panel->loading);
  // A refusal must not open the success panel.
  EXPECT_FALSE(panelOpen("InviteRSuccessPanel"));
  // The same tap that was ignored while loading now closes the panel.
  tap("InviteRedeemPanel/Bg/btn_close");
  run(1);
  EXPECT_FALSE(panelOpen("InviteRedeemPanel"));
}

}  // namespace
}  // namespace farm
