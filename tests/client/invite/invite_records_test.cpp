// The friend records over the real prefab: the empty markers, the grow-only row pools and the
// pending states.
#include <gtest/gtest.h>

#include <string>

#include "client/invite/invite_controller.h"
#include "client/invite/invite_panels.h"
#include "engine/json/json.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_loader.h"
#include "engine/ui/text.h"
#include "tests/client/ui/fixture.h"

namespace farm::testing {
namespace {

class Records : public UiTest {
 protected:
  Records() {
    // The component types are registered before loadPrefab, because the panel fetched below is
    // created from the prefab by the loader.
    registerInviteComponents(app().registry());
    eng::Node* ui = world().createRoot("UI");
    // Nothing hands this controller to the panel, unlike in the task panel's fixture, so the panel
    // has to find it by itself.
    controller = ui->addComponent<InviteController>();
    auto node = app().scenes().loadPrefab(world(), "Invite/InviteRecordPanel", nullptr);
    if (!node) {
      // The fatal assertion macros return from the enclosing function and cannot be used in a
      // constructor, so the failure is recorded and the constructor left by hand.
      ADD_FAILURE() << node.error().message;
      return;
    }
    (*node)->setActive(true);
    panel = (*node)->getComponent<InviteRecordPanel>();
  }
  // Both arguments are JSON arrays spliced into the answer as text. Only the controller gets the
  // answer; the panel picks up the new lists at the next OnShow, so each test calls that
  // afterwards.
  void answer(const std::string& invites, const std::string& pending = "[]") {
    auto j = eng::parseJson(R"({"custom_invite": {"invites": )" + invites + R"(, "invites_not_register": )" + pending + "}}");
    ASSERT_TRUE(j);
    controller->OnFetchInfo(FromJson<InviteInfoBean>(*j));
  }
  eng::Node* list(const char* name) { return panel->node()->find(std::string("Bg/list_bg/") + name); }
  // Counts each row's own flag, so the result is the same whether or not the list around the rows
  // is hidden.
  int activeRows(eng::Node* content) {
    int n = 0;
    for (size_t i = 0; i < content->childCount(); ++i) n += content->child(i)->activeSelf();
    return n;
  }
  std::string text(eng::Node* n, const char* path) {
    eng::Text* t = n->findComponent<eng::Text>(path);
    return t ? t->text() : "<none>";
  }
  InviteController* controller = nullptr;
  InviteRecordPanel* panel = nullptr;
};

TEST_F(Records, WithNoFriendsBothListsShowTheirEmptyMarkerAndZero) {
  answer("[]");
  // The argument chooses which list is on view: true shows the successful friends and false the
  // pending ones.
  panel->OnShow(MakePanelArgs(true));
  EXPECT_TRUE(list("success_list")->find("image_empty")->activeSelf());
  // The pending list is hidden at this point, yet its marker and total must already be right, so
  // OnShow fills both lists whichever one it opens.
  EXPECT_TRUE(list("ing_list")->find("image_empty")->activeSelf());
  EXPECT_EQ(text(list("success_list"), "text_total"), "有效好友：<color=#FF4E18>0人</color>");
  EXPECT_EQ(text(list("ing_list"), "text_total"), "等待激活：<color=#FF4E18>0人</color>");
  EXPECT_TRUE(list("success_list")->activeSelf());
  EXPECT_FALSE(list("ing_list")->activeSelf());
}

TEST_F(Records, AShorterListLaterHidesTheSurplusRowsAndKeepsTheEmptyMarkerHidden) {
  answer(R"([{"user_id": "a", "nickname": "甲", "active": 1, "reward_money": 1.2, "daily_reward_money": 0.5},
             {"user_id": "b", "nickname": "乙", "active": 1}, {"user_id": "c", "nickname": "丙", "active": 1}])");
  panel->OnShow(MakePanelArgs(true));
  eng::Node* content = panel->list_success_content;
  ASSERT_EQ(content->childCount(), 3u);
  EXPECT_EQ(activeRows(content), 3);
  // Money is shown in units of a ten-thousandth with thousands separators: 1.2 becomes 12,000 and
  // 0.5 becomes 5,000.
  EXPECT_EQ(text(content->child(0), "total/text_amount"), "12,000");
  EXPECT_EQ(text(content->child(0), "today/text_amount"), "5,000");
  answer(R"([{"user_id": "b", "nickname": "乙", "active": 1}])");
  panel->OnShow(MakePanelArgs(true));
  EXPECT_EQ(content->childCount(), 3u) << "rows are kept";
  // The second answer has one friend, so of the three rows made earlier the first is used again
  // and the other two are only switched off. Code that walks the content node must therefore skip
  // inactive children and not rely on childCount.
  EXPECT_EQ(activeRows(content), 1);
  // Row 0 showed 甲 before, so this proves that a reused row is filled again from the new entry.
  EXPECT_EQ(text(content->child(0), "text_name"), "乙");
  EXPECT_FALSE(list("success_list")->find("image_empty")->activeSelf());
  EXPECT_EQ(text(list("success_list"), "text_total"), "有效好友：<color=#FF4E18>1人</color>");
}

TEST_F(Records, PendingFriendsSayWhetherTheyHaveRegistered) {
  // One friend is registered but not active and the other comes from the unregistered list. Both
  // belong to the pending list, with registered friends first, which fixes the row numbers used in
  // the cases below.
  answer(R"([{"user_id": "b", "nickname": "乙", "active": 0, "created_at": "2021-03-01 10:00:00"}])",
         R"([{"user_id": "d", "nickname": "丁"}])");
  panel->OnShow(MakePanelArgs(false));
  EXPECT_TRUE(list("ing_list")->activeSelf());
  eng::Node* content = panel->list_ing_content;
  ASSERT_EQ(content->childCount(), 2u);
  struct Case {
    size_t row;
    const char* status;
    eng::Color colour;
  };
  // Text and colour change together: a registered friend who is still pending reads 未提现 and an
  // unregistered one 未注册.
  for (Case c : {Case{0, "未提现", eng::Color::rgba8(198, 121, 56)}, Case{1, "未注册", eng::Color::rgba8(244, 50, 18)}}) {
    eng::Text* status = content->child(c.row)->findComponent<eng::Text>("text_status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), c.status);
    EXPECT_EQ(status->color(), c.colour);
  }
  // The total covers both kinds of pending friend, one from each array.
  EXPECT_EQ(text(list("ing_list"), "text_total"), "等待激活：<color=#FF4E18>2人</color>");
}

}  // namespace
}  // namespace farm::testing
