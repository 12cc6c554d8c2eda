/*
 * Tests images, text and buttons together with the services they look up through their world,
 * namely sprite facts and a text measurer. Small fakes with fixed answers stand in for these
 * services, installed through a context that the world only points to. The button tests click both
 * from code and through a pointer dispatcher, and watch call logs, counters and the tint of the
 * image.
 */
#include <gtest/gtest.h>

#include <map>

#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

struct FakeSprites : SpriteInfo {
  // The transparent comparator lets find() take a string_view without building a string first.
  std::map<std::string, SpriteMeta, std::less<>> known;
  std::optional<SpriteMeta> sprite(std::string_view name) override {
    auto it = known.find(name);
    if (it == known.end()) return std::nullopt;
    return it->second;
  }
};

// Ignores glyph and font size, so its results cannot be mistaken for those of the fallback
// measurer.
struct FixedMeasurer : TextMeasurer {
  float advance(char32_t, float) const override { return 7; }
  float lineHeight(float) const override { return 9; }
};

}  // namespace

TEST(ImageNativeSize, TakesThePixelSizeFromTheInstalledSpriteInfo) {
  World w;
  Node* n = imageBox(canvasRoot(w, "Canvas"), "Icon", {0, 0, 10, 10});
  auto* img = n->getComponent<Image>();
  img->setSprite("icon");
  EXPECT_FALSE(img->setNativeSize());  // no context installed

  FakeSprites sprites;
  sprites.known["icon"] = {{64, 32}, {}, {0.5f, 0.5f}};
  sprites.known["panel"] = {{90, 90}, {10, 12, 14, 16}, {0.5f, 0.5f}};
  UiContext ctx;
  ctx.setSpriteInfo(&sprites);
  w.provide(&ctx);
  struct Case {
    const char* sprite;
    bool ok;
    Vec2 size;
  } cases[] = {{"", false, {10, 10}}, {"missing", false, {10, 10}}, {"icon", true, {64, 32}}, {"panel", true, {90, 90}}};
  for (auto& c : cases) {
    // Starting each row from 10 by 10 shows that a failed call leaves the size alone, and keeps
    // one row's result out of the next.
    n->setSize({10, 10});
    img->setSprite(c.sprite);
    EXPECT_EQ(img->setNativeSize(), c.ok) << c.sprite;
    EXPECT_EQ(n->size(), c.size) << c.sprite;
  }

  // The sprite's own border wins over the one set on the image. The icon has an all-zero border,
  // so there the image's border of 1 applies.
  img->setBorder({1, 1, 1, 1});
  img->setSprite("panel");
  EXPECT_EQ(img->effectiveBorder(), (Border{10, 12, 14, 16}));
  img->setSprite("icon");
  EXPECT_EQ(img->effectiveBorder(), (Border{1, 1, 1, 1}));
  // The context is declared after the world and is destroyed before it, so it is withdrawn while
  // both still exist.
  w.provide<UiContext>(nullptr);
}

TEST(TextMeasuring, UsesTheInstalledMeasurerAndFallsBackWhenItIsWithdrawn) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* n = box(canvas, "Label", {0, 0, 20, 10});
  auto* t = n->addComponent<Text>();
  t->setText("abcd");
  t->setFontSize(10);
  FixedMeasurer fixed;
  UiContext ctx;
  w.provide(&ctx);
  // Four glyphs of 5.5 are 22 wide; at a rect width of 20 only three fit, so two lines of 12 give
  // 24.
  EXPECT_EQ(t->preferredSize(), (Vec2{22, 24}));  // the context's own fallback
  ctx.setTextMeasurer(&fixed);
  // Four glyphs of 7 make 28. Two take 14 and a third would reach 21, past 20, so there are two
  // lines of 9.
  EXPECT_EQ(t->preferredSize(), (Vec2{28, 18}));  // 2 glyphs a line at width 20
  n->addComponent<ContentSizeFitter>()->verticalFit = FitMode::Preferred;
  layoutPass(w);
  // Only the vertical fit is set, so the width keeps its 20 although the text would prefer 28.
  EXPECT_EQ(n->size(), (Vec2{20, 18}));
  w.provide<UiContext>(nullptr);
  EXPECT_EQ(t->preferredSize(), (Vec2{22, 24}));
}

TEST(ButtonListeners, RunInOrderAreReplacedAndDropDeadOwners) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  auto* b = imageBox(canvas, "Btn", {0, 0, 100, 100})->addComponent<Button>();
  Node* owner = canvas->createChild("Owner");
  std::vector<std::string> calls;
  b->addListener([&] { calls.push_back("handler"); });
  b->addListener([&] { calls.push_back("sound"); });
  // The watch ties this listener to a node: once the owner is destroyed the button skips it, while
  // the two listeners without an owner still run.
  b->addListener([&] { calls.push_back("owned"); }, owner->watch());
  b->invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"handler", "sound", "owned"}));
  w.destroy(owner);
  calls.clear();
  b->invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"handler", "sound"}));

  // Added during a click: runs from the next click.
  b->removeAllListeners();
  calls.clear();
  b->addListener([&] {
    calls.push_back("first");
    b->addListener([&] { calls.push_back("late"); });
  });
  // The list grows while it is being run, yet this call must not reach the new entry.
  b->invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  b->removeAllListeners();
  EXPECT_EQ(b->listenerCount(), 0u);
}

TEST(ButtonState, NotInteractableSwallowsClicksAndTintsTheTarget) {
  World w;
  PointerDispatcher input(w);
  Node* canvas = canvasRoot(w, "Canvas");
  Node* n = imageBox(canvas, "Btn", {0, 0, 100, 100});
  auto* b = n->addComponent<Button>();
  auto* img = n->getComponent<Image>();
  int clicks = 0;
  b->addListener([&] { ++clicks; });

  input.press({50, 50});
  EXPECT_EQ(img->tint(), b->pressedColor);
  input.release({50, 50});
  EXPECT_EQ(img->tint(), b->normalColor);
  EXPECT_EQ(clicks, 1);

  b->setInteractable(false);
  EXPECT_EQ(img->tint(), b->disabledColor);
  // A button that is not interactable still takes the press, but its listeners stay silent.
  input.press({50, 50});
  input.release({50, 50});
  EXPECT_EQ(clicks, 1);
  b->invoke();  // code can still click it
  EXPECT_EQ(clicks, 2);

  // A disabled button lets the event through to what handles it above.
  b->setInteractable(true);
  std::vector<std::string> log;
  canvas->addComponent<Probe>(&log, kPointerClick);
  // Interactable is switched back on first, so being disabled is the only reason the click passes
  // the button and reaches the probe on the canvas.
  b->setEnabled(false);
  input.press({50, 50});
  input.release({50, 50});
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"Canvas:click"}));
}
