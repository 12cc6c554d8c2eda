// The task-based invite home over the real prefab: the large task's progress, the capped count
// and the small tasks' claim buttons.
#include <gtest/gtest.h>

#include <string>

#include "client/invite/invite_controller.h"
#include "client/invite/invite_panels.h"
#include "engine/json/json.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_loader.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "tests/client/ui/fixture.h"

namespace farm::testing {
namespace {

// Loads the invite panel under a canvas, gives its controller a fixed configuration, and feeds it
// made-up info answers without a server. An answer passes through the controller first and then,
// from the controller's stored data, into the panel; the tests read the result back from the
// panel's nodes by path. The configuration has to be in place before the first answer, since the
// targets and rewards on screen come from it.
class TaskHome : public UiTest {
 protected:
  TaskHome() {
    // Registered before the prefab is loaded, so that the invite components named in it can be
    // created.
    registerInviteComponents(app().registry());
    controller = world().createRoot("UI")->addComponent<InviteController>();
    // Under a canvas, as in the game, so that taps reach its buttons through the hit test.
    eng::Node* canvas = world().createRoot("Canvas");
    canvas->setAnchors({0, 0}, {1, 1});
    canvas->addComponent<eng::Canvas>();
    auto node = app().scenes().loadPrefab(world(), "Invite/InvitePanel", canvas);
    if (!node) {
      // A constructor cannot use the ASSERT macros, because they return a value-less result from a
      // void function; the failure is recorded by hand.
      ADD_FAILURE() << node.error().message;
      return;
    }
    panel = (*node)->getComponent<InvitePanel>();
    panel->controller = controller;
    InviteConfigBean config;
    // The target is 10 friends and the reward 50 yuan. The small tasks below likewise pair a
    // friend count with an amount.
    config.large_task = {10, 50};
    config.small_task.set("1", {1, 1});
    config.small_task.set("2", {3, 3});
    controller->config = config;
  }
  void answer(int success, const std::string& claimed = "{}") {
    auto j = eng::parseJson(R"({"custom_invite": {"invite_success": )" + std::to_string(success) +
                            R"(, "task_claim_small": )" + claimed + "}}");
    ASSERT_TRUE(j);
    // The controller must store the answer before the panel is told, because the panel is handed
    // the stored copy.
    controller->OnFetchInfo(FromJson<InviteInfoBean>(*j));
    panel->OnFetchInfo(*controller->data);
  }
  eng::Node* at(const std::string& path) { return panel->node()->find(path); }
  std::string text(const std::string& path) {
    eng::Text* t = panel->node()->findComponent<eng::Text>(path);
    // A missing label yields a visible marker, so the comparison fails with a message and not with
    // a crash.
    return t ? t->text() : "<none>";
  }
  InviteController* controller = nullptr;
  InvitePanel* panel = nullptr;
};

TEST_F(TaskHome, TheLargeTaskShowsProgressAndCapsTheCountAtItsTarget) {
  struct Case {
    int success;
    const char* process;
    int left;
    float bar;
    bool inviteNow;
  };
  // The full bar is 420 wide, so 3 of 10 gives 420 × 3 / 10 = 126 with 7 friends left. 12 is over
  // the target and is treated as 10.
  for (Case c : {Case{3, "3/10", 7, 126, true}, Case{12, "10/10", 0, 420, false}}) {
    SCOPED_TRACE(c.success);
    answer(c.success);
    EXPECT_EQ(text("top/large_task/text_invite_process"), c.process);
    EXPECT_EQ(text("top/large_task/text_desc"),
              "再邀请<color=#FF0000>" + std::to_string(c.left) + "</color>名赚友即可获得现金奖励");
    EXPECT_FLOAT_EQ(at("top/large_task/image_bar")->size().x, c.bar);
    EXPECT_EQ(at("top/large_task/btn_invite_now")->activeSelf(), c.inviteNow);
    EXPECT_EQ(at("top/large_task/btn_redeem_now")->activeSelf(), !c.inviteNow);
    EXPECT_EQ(text("top/large_task/text_reward"), "50元");
  }
  // This reads what the last case left behind, so the case above the target has to come last.
  EXPECT_EQ(controller->data->custom_invite->invite_success, 10) << "the stored count is lowered too";
}

TEST_F(TaskHome, AClaimedSmallTaskShowsItsMarkAndAnUnreachedOneSendsNothing) {
  answer(0, R"({"1": 1})");
  EXPECT_FALSE(at("bottom/list_yqtx/Item_1/btn_redeem")->activeSelf());
  EXPECT_TRUE(at("bottom/list_yqtx/Item_1/btn_no")->activeSelf());
  // Zero friends is below the 3 needed, yet the button stays visible; the refusal comes when it is
  // tapped.
  EXPECT_TRUE(at("bottom/list_yqtx/Item_2/btn_redeem")->activeSelf());
  EXPECT_EQ(text("bottom/list_yqtx/Item_2/text_title"), "拥有赚友3人");
  EXPECT_EQ(text("bottom/list_yqtx/Item_2/text_amount"), "3.0元");
  panel->node()->setActive(true);  // on screen, as the game shows it
  frames(2);
  tap(at("bottom/list_yqtx/Item_2/btn_redeem"));
  EXPECT_EQ(toastText(), "未满足提现条件");
  EXPECT_FALSE(panel->loading) << "too few activated friends: no claim is sent";
}

}  // namespace
}  // namespace farm::testing
