// Every text a player's data can make long, filled with its longest case through the code that
// fills it on screen: the drawn lines stay inside the label and clear of its neighbours.
#include <gtest/gtest.h>

#include <string>

#include "client/invite/invite_panels.h"
#include "client/invite/invite_rank_item.h"
#include "client/play/red_bag_panel.h"
#include "client/rewards/top_menu_bar.h"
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
 protected:
  TextBounds() : GameTest(MainScene()) {}

  // The lines the renderer draws fit the label's rect.
  void ExpectFits(eng::Text* label, const std::string& what) {
    ASSERT_NE(label, nullptr) << what;
    eng::TextLayout drawn = label->layout();
    eng::Vec2 size = label->node()->size();
    EXPECT_LE(drawn.width, size.x + 0.5f) << what << ": \"" << label->text() << "\" is wider than its label";
    EXPECT_LE(drawn.height, size.y + 0.5f) << what << ": \"" << label->text() << "\" is taller than its label";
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

}  // namespace
}  // namespace farm::testing
