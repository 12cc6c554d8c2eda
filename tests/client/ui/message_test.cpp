/*
 * Runs the message dialog from its prefab through UICenter: opening it with loosely typed
 * arguments, counting down in the button's caption and closing it with OK. The fixture puts the
 * prefab under a container listed in UIList and then gets the panel from UICenter. One panel
 * serves all the calls of a test, so the looping tests close it with a tap before opening it
 * again.
 */
#include <any>
#include <string>
#include <vector>

#include "client/ui/message_panel.h"
#include "client/ui/ui_center.h"
#include "client/ui/zb_sound2d.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "fixture.h"

namespace farm::testing {
namespace {

// The dialog as the scene holds it, under a UICenter container.
class MessageTest : public UiTest {
 protected:
  MessagePanel* panel = nullptr;
  MessageTest() {
    world().beginBatch();
    eng::Node* canvas = world().createRoot("Canvas");
    canvas->addComponent<eng::Canvas>();
    eng::Node* ui = canvas->createChild("UI");
    auto built = app().scenes().loadPrefab(world(), "Panels/MessagePanel", nullptr);
    EXPECT_TRUE(built) << built.error().message;
    if (built) (*built)->setParent(ui);
    eng::Node* systems = world().createRoot("Systems");
    systems->addComponent<ZBSound2D>();
    systems->addComponent<UICenter>()->UIList = {eng::Ref<eng::Node>(ui)};
    world().endBatch();
    panel = UICenter::Get<MessagePanel>();
  }
  std::string caption() { return panel->text_btn->text(); }
};

TEST_F(MessageTest, BindsItsNodes) {
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(panel->img_bg, nullptr);
  EXPECT_NE(panel->btn_ok, nullptr);
  EXPECT_NE(panel->text_content, nullptr);
  ASSERT_NE(panel->text_btn, nullptr);
  EXPECT_FALSE(panel->node()->activeSelf());
  EXPECT_NE(panel->node()->find("native"), nullptr);
}

TEST_F(MessageTest, CountdownCaptions) {
  struct Case {
    // The text comes first, then an optional countdown in seconds, given as a whole number or as
    // text holding one. Without it the caption carries no figure.
    std::vector<std::any> args;
    std::string atShow;                 // inside the call
    std::vector<std::string> perSecond; // after the first frame, then one second apart
  };
  const Case cases[] = {
      {{std::string("视频冷却中，请稍后再试"), 5}, "确定(5)s",
       {"确定(4)s", "确定(3)s", "确定(2)s", "确定(1)s", "确定(0)s", "确定", "确定"}},
      {{std::string("当前无可收获作物"), 0}, "确定(0)s", {"确定", "确定"}},
      {{std::string("还有任务没有完成")}, "确定", {"确定", "确定"}},
      {{std::string("text"), std::string("3")}, "确定(3)s", {"确定(2)s", "确定(1)s"}},
      // A countdown that is not a whole number counts from 0 instead of failing.
      {{std::string("text"), std::string("abc")}, "确定(0)s", {"确定"}},
      {{std::string("text"), 2.5}, "确定(0)s", {"确定"}},
      {{}, "确定", {"确定"}},
  };
  for (const Case& c : cases) {
    UICenter::ShowPanel("MessagePanel", c.args);
    EXPECT_EQ(caption(), c.atShow);
    frames();
    // The first frame already takes one off, so a countdown of 5 reads 4 at index 0. Later entries
    // are read a second apart, and 0 keeps its own second before the plain caption returns.
    for (size_t i = 0; i < c.perSecond.size(); ++i) {
      if (i > 0) run(1);
      EXPECT_EQ(caption(), c.perSecond[i]) << c.atShow << " second " << i;
    }
    EXPECT_TRUE(panel->node()->activeSelf()) << "only OK closes it";
    EXPECT_EQ(panel->text_content->text(), c.args.empty() ? "" : PanelArgText(c.args[0]));
    tap(panel->btn_ok->node());
    run(0.1);
  }
}

TEST_F(MessageTest, OkClosesDuringTheCountdownAndStopsIt) {
  Message::Show("视频冷却中，请稍后再试", 5);
  run(1.5);
  // Shown as 5, then 4 on the first frame and 3 one second later.
  EXPECT_EQ(caption(), "确定(3)s");
  EXPECT_EQ(UICenter::openPanels(), 1);
  tap(panel->btn_ok->node());
  EXPECT_FALSE(panel->node()->activeSelf());
  EXPECT_EQ(UICenter::openPanels(), 0);
  EXPECT_EQ(ZBSound2D::Instance()->OneShots().size(), 1u) << "the click sound";
  run(3);
  // The caption still reads as it did at the tap, which shows that closing ended the countdown.
  EXPECT_EQ(caption(), "确定(3)s");
}

TEST_F(MessageTest, BackgroundFollowsTheTextHeight) {
  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "请耐心等待倒计时结束，即可领取红包";
  float heights[2];
  int k = 0;
  for (const std::string& text : {std::string("钥匙不足,请先完成订单"), longText}) {
    Message::Show(text, 0);
    frames();
    eng::Vec2 bg = panel->img_bg->node()->size();
    float textHeight = panel->text_content->node()->size().y;
    EXPECT_FLOAT_EQ(bg.x, 939);
    // The width is fixed while the height is the text's own plus 500, so the frames above are
    // needed to lay the new text out first.
    EXPECT_FLOAT_EQ(bg.y, textHeight + 500);
    heights[k++] = textHeight;
    tap(panel->btn_ok->node());
  }
  EXPECT_GT(heights[1], heights[0] * 3) << "the long text wraps over several lines";
}

}  // namespace
}  // namespace farm::testing
