/*
 * Checks how UICenter registers panels and how it opens, animates, counts and closes them, using
 * probe panels that write their hook calls to one shared log. The fixture fills two containers
 * with panels of different animation kinds, hands both to the manager through UIList and then ends
 * the batch. Tests show and hide panels, move time on with run(), and empty the log with take() so
 * that the next comparison sees new entries only. Hooks, node state and the open count are
 * compared at separate moments, because an animated panel finishes hiding later than the call that
 * hides it.
 */
#include <string>
#include <vector>

#include "client/ui/base_panel.h"
#include "client/ui/ui_center.h"
#include "fixture.h"
#include "engine/ui/graphic.h"

namespace farm::testing {
namespace {

// Records its hooks as "Name.Hook" lines; OnShow adds the arguments it got.
class ProbePanel : public BasePanel {
 public:
  // Points to the fixture's vector. It is null until add() sets it, and note() writes nothing
  // while it is null.
  std::vector<std::string>* log = nullptr;
  void BeforeShow(const PanelArgs& args) override {
    BasePanel::BeforeShow(args);
    note("BeforeShow(" + std::to_string(args.size()) + ")");
  }
  void OnShow(const PanelArgs& args) override {
    BasePanel::OnShow(args);
    std::string text;
    for (auto& a : args) text += (text.empty() ? "" : ",") + PanelArgText(a);
    note("OnShow(" + text + ")");
  }
  void OnShowAnimationEnd() override { note("ShowEnd"); }
  // The suffix records that the node was already inactive when the hook ran, which tells a panel
  // hidden at once from one that is still on screen.
  void BeforeHide() override { note(std::string("BeforeHide") + (node()->activeSelf() ? "" : "-inactive")); }

 private:
  void note(const std::string& s) {
    if (log) log->push_back(node()->name() + "." + s);
  }
};
// These types differ in name only. The typed calls take a class and no other key, so each panel in
// the scene needs its own; UnknownPanel is never added to a container.
class PlainPanel : public ProbePanel {};
class ScalePanel : public ProbePanel {};
class LeftPanel : public ProbePanel {};
class LonePanel : public ProbePanel {};
class UnknownPanel : public ProbePanel {};

class UICenterTest : public UiTest {
 protected:
  std::vector<std::string> log;
  eng::Node* ui = nullptr;
  eng::Node* ui2 = nullptr;
  eng::Node* leftContent = nullptr;

  UICenterTest() {
    // The animation type, singleton and init_hide are set after addComponent has returned, so the
    // batch stays open until the panels and UIList are complete.
    world().beginBatch();
    eng::Node* canvas = world().createRoot("Canvas");
    canvas->addComponent<eng::Canvas>();
    ui = canvas->createChild("UI");
    ui2 = canvas->createChild("UI2");
    ui->createChild("TopBar");  // no panel: skipped
    add<PlainPanel>(ui, "PlainPanel");
    add<ScalePanel>(ui, "ScalePanel")->animationType = AnimationType::Scale;
    auto* left = add<LeftPanel>(ui, "LeftPanel");
    left->animationType = AnimationType::Left;
    leftContent = left->node()->createChild("Content");
    leftContent->setSizeDelta({600, 400});
    leftContent->setPivot({0.25f, 0.5f});
    left->aniamtion_transform = eng::Ref<eng::Node>(leftContent);
    auto* lone = add<LonePanel>(ui2, "LonePanel");
    lone->singleton = true;
    add<PlainPanel>(ui2, "PlainPanel")->init_hide = false;  // same name: never registered
    auto* center = world().createRoot("Systems")->addComponent<UICenter>();
    center->UIList = {eng::Ref<eng::Node>(ui), eng::Ref<eng::Node>(ui2)};
    world().endBatch();
  }

  template <typename T>
  T* add(eng::Node* container, const std::string& name) {
    T* p = container->createChild(name)->addComponent<T>();
    p->log = &log;
    return p;
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

TEST_F(UICenterTest, RegistersFirstPanelOfANameAndAppliesInitHide) {
  UICenter* center = UICenter::Instance();
  ASSERT_NE(center, nullptr);
  std::vector<std::string> names;
  for (auto& [name, panel] : center->Panels()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"PlainPanel", "ScalePanel", "LeftPanel", "LonePanel"}));
  // Four names but five panels: the duplicate is missing from the named list and still present in
  // this one.
  EXPECT_EQ(center->UIPanels.size(), 5u);
  // ui comes before ui2 in UIList, so its PlainPanel is the one that holds the name.
  EXPECT_EQ(UICenter::Get<PlainPanel>()->node()->parent(), ui);
  for (auto& [name, panel] : center->Panels()) EXPECT_FALSE(panel->node()->activeSelf()) << name;
  // The duplicate keeps the state the scene gave it.
  EXPECT_TRUE(ui2->find("PlainPanel")->activeSelf());
}

TEST_F(UICenterTest, ShowRunsHooksInOrderAndOnlyOnShowGetsTheArguments) {
  auto* p = UICenter::Show<PlainPanel>(std::string("hello"), 5);
  ASSERT_NE(p, nullptr);
  // Without an animation the end hook runs inside the call and ahead of OnShow. BeforeShow gets an
  // empty list, hence the 0, although two arguments were passed.
  EXPECT_EQ(take(), (std::vector<std::string>{"PlainPanel.BeforeShow(0)", "PlainPanel.ShowEnd", "PlainPanel.OnShow(hello,5)"}));
  EXPECT_TRUE(p->node()->activeSelf());
  EXPECT_EQ(p->node()->siblingIndex(), ui->childCount() - 1) << "show_top raises the panel";
  EXPECT_EQ(UICenter::openPanels(), 1);

  // A scale other than one is set here so that the check after hiding can show it being restored.
  p->node()->setLocalScale(0.5f);
  p->Hide();
  EXPECT_EQ(take(), (std::vector<std::string>{"PlainPanel.BeforeHide-inactive"}))
      << "a panel without animation is deactivated by its hide animation, before BeforeHide";
  EXPECT_FALSE(p->node()->activeSelf());
  EXPECT_EQ(p->node()->localScale(), (eng::Vec3{1, 1, 1}));
  EXPECT_EQ(UICenter::openPanels(), 0);
}

TEST_F(UICenterTest, ScalePanelShownTwiceIsCountedTwiceAndAnimatesOnce) {
  auto* p = UICenter::Show<ScalePanel>();
  EXPECT_EQ(p->node()->localScale().x, 0);
  run(0.2);
  // The second call lands while the first animation is still growing the panel. BeforeShow and
  // OnShow run again, but the log ends up with a single ShowEnd.
  UICenter::Show<ScalePanel>(7);
  run(0.3);
  EXPECT_EQ(take(), (std::vector<std::string>{"ScalePanel.BeforeShow(0)", "ScalePanel.OnShow()", "ScalePanel.BeforeShow(0)",
                                              "ScalePanel.OnShow(7)", "ScalePanel.ShowEnd"}));
  EXPECT_FLOAT_EQ(p->node()->localScale().x, 1);
  EXPECT_EQ(UICenter::openPanels(), 2);

  p->Hide();
  // At 0.15 s the panel is still on its way down; the further 0.2 s takes it past the end, where
  // the node is deactivated and its scale put back to one.
  run(0.15);
  EXPECT_TRUE(p->node()->activeSelf()) << "still shrinking";
  EXPECT_LT(p->node()->localScale().x, 1);
  run(0.2);
  EXPECT_EQ(take(), (std::vector<std::string>{"ScalePanel.BeforeHide"}));
  EXPECT_FALSE(p->node()->activeSelf());
  EXPECT_EQ(p->node()->localScale(), (eng::Vec3{1, 1, 1}));
  // One hide takes back one showing, 2 − 1 = 1, even though the panel is no longer visible.
  EXPECT_EQ(UICenter::openPanels(), 1);

  p->Hide();  // already hidden: a Scale panel runs nothing
  run(0.5);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(UICenter::openPanels(), 1);
}

TEST_F(UICenterTest, LeftPanelSlidesInFromOneWidthLeftAndClosesBackToZero) {
  // w = 600, rest = 600 × (0.25 − 0.5) = −150.
  auto* p = UICenter::Show<LeftPanel>();
  // The slide starts a full width left of the rest position: −150 − 600 = −750.
  EXPECT_FLOAT_EQ(leftContent->localPosition().x, -750);
  run(0.35);
  EXPECT_FLOAT_EQ(leftContent->localPosition().x, -150);
  EXPECT_EQ(take().back(), "LeftPanel.ShowEnd");

  p->Hide();
  run(0.15);
  EXPECT_LT(leftContent->localPosition().x, -150);
  EXPECT_TRUE(p->node()->activeSelf());
  run(0.2);
  EXPECT_EQ(take(), (std::vector<std::string>{"LeftPanel.BeforeHide"}));
  EXPECT_FALSE(leftContent->activeSelf());
  // The content ends at 0, not at its rest position of −150, and it is deactivated along with the
  // panel.
  EXPECT_FLOAT_EQ(leftContent->localPosition().x, 0);
  EXPECT_FALSE(p->node()->activeSelf());
  EXPECT_EQ(UICenter::openPanels(), 0);
}

TEST_F(UICenterTest, SingletonPanelClosesTheOthersFirst) {
  UICenter::Show<PlainPanel>();
  UICenter::Show<ScalePanel>();
  run(0.5);
  EXPECT_EQ(UICenter::openPanels(), 2);
  // Drops the entries of the two showings.
  take();
  UICenter::Show<LonePanel>();
  // Every registered panel is hidden, the singleton itself included (its completion finds the
  // count at 1 and leaves 0); then it counts itself.
  EXPECT_FALSE(UICenter::Get<PlainPanel>()->node()->activeSelf());
  // The count goes 2 − 1 for PlainPanel, − 1 for the singleton's own completion, + 1 for its
  // showing, which makes 1. ScalePanel is still shrinking and has not been subtracted yet.
  EXPECT_EQ(UICenter::openPanels(), 1);
  run(0.4);
  EXPECT_FALSE(UICenter::Get<ScalePanel>()->node()->activeSelf());
  EXPECT_TRUE(UICenter::Get<LonePanel>()->node()->activeSelf());
  EXPECT_EQ(UICenter::openPanels(), 0) << "the shrinking panel's completion comes last";
}

TEST_F(UICenterTest, OpenCountNeverGoesBelowZero) {
  UICenter::HideAll();
  run(0.5);
  EXPECT_EQ(UICenter::openPanels(), 0);
  // A None panel hidden while hidden still runs its completion.
  UICenter::Instance()->Hide<PlainPanel>();
  // A direct call at 0 leaves the count at 0 as well.
  UICenter::ReduceOpenPanel();
  EXPECT_EQ(UICenter::openPanels(), 0);
}

TEST_F(UICenterTest, UnknownOrMistypedPanelsAreNeitherShownNorReturned) {
  // A class without a registered panel gives null, raises no count and runs no hook; the argument
  // is simply dropped.
  EXPECT_EQ(UICenter::Show<UnknownPanel>(1), nullptr);
  EXPECT_EQ(UICenter::Get<UnknownPanel>(), nullptr);
  UICenter::Instance()->Hide<UnknownPanel>();
  EXPECT_EQ(UICenter::openPanels(), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(UICenter::GetPanel("ScalePanel"), UICenter::Get<ScalePanel>());
  // GetPanel searches by name and returns the common base, so a caller who expects another class
  // finds out through the cast.
  EXPECT_EQ(dynamic_cast<ScalePanel*>(UICenter::GetPanel("PlainPanel")), nullptr);
}

TEST_F(UICenterTest, InstanceIsClearedWithTheManager) {
  // The manager goes with its node. Afterwards the static calls have no instance to work on, and
  // Show answers null.
  world().destroy(world().findByName("Systems"));
  EXPECT_EQ(UICenter::Instance(), nullptr);
  EXPECT_EQ(UICenter::Show<PlainPanel>(), nullptr);
}

// The text in type_info differs between compilers and may be mangled, so the plain form is checked
// for a class inside a namespace and for a built-in type without one.
TEST(SimpleClassName, DropsNamespaces) {
  EXPECT_EQ(SimpleClassName(typeid(farm::UICenter)), "UICenter");
  EXPECT_EQ(SimpleClassName(typeid(int)), "int");
}

}  // namespace
}  // namespace farm::testing
