/*
 * Builds UI nodes from JSON text through SceneLoader and checks the loaded components, then checks
 * the errors for bad fields. The fixture registers the UI component classes before each test, and
 * its build helper parses the text and hands the document to the loader. Good input is read back
 * through node paths relative to the built root, while bad input must fail with a message that
 * names the node.
 */
#include <gtest/gtest.h>

#include "engine/json/json.h"
#include "engine/scene/scene_loader.h"
#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

struct SceneFixture : ::testing::Test {
  ComponentRegistry registry;
  World world;
  // Takes the registry, so that member has to come first. The UI classes are registered later, in
  // SetUp, and the loader still finds them when build runs.
  SceneLoader loader{registry, FARM_SOURCE_DIR};
  void SetUp() override { registerUiComponents(registry); }
  // A parse failure is reported as a failed expectation, because the JSON in these tests is meant
  // to be well formed. What the loader says comes back as the Result, so a test can ask for
  // success or for a certain error.
  Result<std::vector<Node*>> build(const std::string& text) {
    auto doc = parseJson(text, "test.json");
    EXPECT_TRUE(doc.ok());
    return loader.build(world, *doc, "test.json", nullptr);
  }
};

}  // namespace

// One scene covers the component classes, mostly with values that differ from the defaults, so a
// field that was ignored on loading shows up below.
TEST_F(SceneFixture, LoadsEveryUiComponentWithItsFields) {
  auto built = build(R"({"nodes": [
    {"name": "Toast", "anchor": "stretch", "components": [{"class": "Canvas", "sortingOrder": 1000}],
     "children": [
      {"name": "Bar", "size": [400, 30], "components": [{"class": "Image", "sprite": "bar", "type": "filled",
        "fillMethod": "horizontal", "fillOrigin": 0, "fillAmount": 3, "color": "#FF000080",
        "border": [1, 2, 3, 4], "raycastTarget": false, "preserveAspect": true}]},
      {"name": "Label", "components": [{"class": "Text", "text": "你好", "fontSize": 40, "alignment": "middleCenter",
        "horizontalOverflow": "overflow", "lineSpacing": 1.5, "richText": false, "outline": true,
        "outlineColor": "#000000", "outlineWidth": 2},
        {"class": "ContentSizeFitter", "horizontalFit": "preferred", "verticalFit": "preferred"}]},
      {"name": "Figure", "components": [{"class": "Text", "horizontalOverflow": "shrink"}]},
      {"name": "Link", "components": [{"class": "Text", "horizontalOverflow": "wrapShrink"}]},
      {"name": "Btn", "components": [{"class": "Image"}, {"class": "Button", "transition": "none"}]},
      {"name": "View", "components": [{"class": "Image"}, {"class": "Mask", "showMaskGraphic": false},
        {"class": "ScrollRect", "content": "./Content", "horizontal": false, "movementType": "clamped",
         "elasticity": 0.2, "inertia": false, "decelerationRate": 0.5, "scrollSensitivity": 20}],
       "children": [{"name": "Content", "components": [
         {"class": "VerticalLayoutGroup", "padding": [1, 2, 3, 4], "spacing": 10, "childAlignment": "upperCenter",
          "controlChildHeight": false, "childForceExpandHeight": false},
         {"class": "LayoutElement", "preferredHeight": 120, "ignoreLayout": true}]}]}
    ]}]})");
  ASSERT_TRUE(built.ok()) << built.error().message;
  Node* root = built->front();
  EXPECT_EQ(root->getComponent<Canvas>()->sortingOrder(), 1000);

  auto* bar = root->findComponent<Image>("Bar");
  EXPECT_EQ(bar->sprite(), "bar");
  EXPECT_EQ(bar->type(), ImageType::Filled);
  // The scene says 3; the setter's range of 0 to 1 holds for loaded values too.
  EXPECT_FLOAT_EQ(bar->fillAmount(), 1);
  EXPECT_EQ(bar->border(), (Border{1, 2, 3, 4}));
  EXPECT_FALSE(bar->raycastTarget());
  EXPECT_TRUE(bar->preserveAspect());
  // The last two hex digits are the alpha: 80 is 128 of 255.
  EXPECT_NEAR(bar->color().a, 128 / 255.f, 1e-6);

  auto* label = root->findComponent<Text>("Label");
  EXPECT_EQ(label->text(), "你好");
  EXPECT_EQ(label->alignment(), Alignment::MiddleCenter);
  // The one horizontalOverflow field sets two flags. "overflow" turns both off, "shrink" turns on
  // shrinking without wrapping, and "wrapShrink" turns on both.
  EXPECT_FALSE(label->wrap());
  EXPECT_FALSE(label->richText());
  EXPECT_TRUE(label->outline().enabled);
  EXPECT_FLOAT_EQ(label->outline().width, 2);
  // The fitter sets the label's size during a layout pass, so without this call the size would not
  // be ready. Two characters at 40 are 80 wide and one line is 48 high; the line spacing of 1.5
  // adds nothing to a first line.
  layoutPass(world);
  EXPECT_EQ(label->node()->size(), (Vec2{80, 48}));
  auto* figure = root->findComponent<Text>("Figure");
  EXPECT_TRUE(figure->shrink());
  EXPECT_FALSE(figure->wrap());
  EXPECT_FALSE(label->shrink());
  auto* link = root->findComponent<Text>("Link");
  EXPECT_TRUE(link->shrink());
  EXPECT_TRUE(link->wrap());

  EXPECT_EQ(root->findComponent<Button>("Btn")->transition(), ButtonTransition::None);

  auto* scroll = root->findComponent<ScrollRect>("View");
  // "./Content" starts from the node that holds the ScrollRect, here View, and names a child
  // listed after the component. No viewport is given in the scene, so it falls back to that same
  // node.
  EXPECT_EQ(scroll->content(), root->find("View/Content"));
  EXPECT_EQ(scroll->viewport(), root->find("View"));
  EXPECT_FALSE(scroll->horizontal);
  EXPECT_EQ(scroll->movementType, MovementType::Clamped);
  EXPECT_FLOAT_EQ(scroll->scrollSensitivity, 20);
  EXPECT_FALSE(root->findComponent<Mask>("View")->showMaskGraphic());

  auto* group = root->findComponent<VerticalLayoutGroup>("View/Content");
  // Padding ends with the bottom value, unlike an image border, whose order is left, bottom,
  // right, top.
  EXPECT_FLOAT_EQ(group->padding.bottom, 4);
  EXPECT_EQ(group->childAlignment, Alignment::UpperCenter);
  EXPECT_FALSE(group->controlChildHeight);
  // Not given in the scene: switching off the height must leave the width at its default.
  EXPECT_TRUE(group->controlChildWidth);
  EXPECT_TRUE(root->findComponent<LayoutElement>("View/Content")->ignoreLayout);
}

// Each component is wrong in one field. The message needs both the node path, so an author can
// find the place, and the offending value, key or expected form. A misspelt key such as "colour"
// is an error, not something to skip.
TEST_F(SceneFixture, BadUiFieldsFailNamingTheNode) {
  struct Case {
    const char* component;
    const char* message;
  } cases[] = {
      {R"({"class": "Image", "type": "tiled"})", "unknown value 'tiled'"},
      {R"({"class": "Image", "border": [1, 2]})", "expected [left, bottom, right, top]"},
      {R"({"class": "Text", "alignment": "centre"})", "unknown value 'centre'"},
      {R"({"class": "Text", "fontSize": 0})", "fontSize"},
      {R"({"class": "ScrollRect", "content": "Root/Nope"})", "Nope"},
      {R"({"class": "HorizontalLayoutGroup", "padding": [1]})", "padding"},
      {R"({"class": "ContentSizeFitter", "verticalFit": "min"})", "unknown value 'min'"},
      {R"({"class": "Button", "colour": "#FFFFFF"})", "colour"},
  };
  for (auto& c : cases) {
    // The case's component goes into Leaf, a child of Root, so that the expected path has more
    // than one part. The closing brackets end the component list, Leaf, the children, Root, the
    // node list and the document.
    auto built = build(std::string(R"({"nodes": [{"name": "Root", "children": [{"name": "Leaf", "components": [)") +
                       c.component + "]}]}]}");
    // Has to stop the test on success, since there would be no error to read in the next lines.
    ASSERT_FALSE(built.ok()) << c.component;
    EXPECT_NE(built.error().message.find("Root/Leaf"), std::string::npos) << built.error().message;
    EXPECT_NE(built.error().message.find(c.message), std::string::npos) << built.error().message;
  }
}
