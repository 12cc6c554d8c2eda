#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

const Color kRed = Color::rgba8(0xFF, 0, 0);

// Writes a run as "[text]", or as "[FF0000FF:text]" when it has a colour. The brackets show where
// one run ends, so two runs that should have been one do not pass unnoticed.
std::string describe(const std::vector<TextRun>& runs) {
  std::string out;
  for (auto& r : runs) {
    out += "[";
    if (r.color) {
      char buf[32];
      // Channels are floats from 0 to 1. Rounding matters, because a product just under 128 would
      // otherwise be cut to 127 and print 7F for 80.
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X:", int(std::lround(r.color->r * 255)), int(std::lround(r.color->g * 255)),
                    int(std::lround(r.color->b * 255)), int(std::lround(r.color->a * 255)));
      out += buf;
    }
    out += r.text + "]";
  }
  return out;
}

// Joins the runs of a line and drops their colours, so wrapping can be checked on its own.
std::vector<std::string> lineTexts(const TextLayout& l) {
  std::vector<std::string> out;
  for (auto& line : l.lines) {
    std::string s;
    for (auto& r : line.runs) s += r.text;
    out.push_back(s);
  }
  return out;
}

}  // namespace

// Six digits get an alpha of FF, eight carry their own. A tag counts only with valid hex and a
// partner; otherwise it stays in the text. A closing tag belongs to the innermost open one, so
// with two opened and one closed the outer tag is left literal and joins the text after it. After
// a nested colour ends, the outer one resumes. A pair around nothing gives no run.
TEST(RichText, SplitsColourTagsAndKeepsMalformedOnesLiteral) {
  struct Case {
    const char* text;
    const char* runs;
  } cases[] = {
      {"", ""},
      {"plain 文本", "[plain 文本]"},
      {"获得<color=#F24912>100</color>金币", "[获得][F24912FF:100][金币]"},
      {"<color=#FFF700FF>8位</color>", "[FFF700FF:8位]"},
      {"<color=#ff4e1880>lower</color>", "[FF4E1880:lower]"},
      {"a<color=#FF0000>unclosed", "[a<color=#FF0000>unclosed]"},
      {"stray</color>end", "[stray</color>end]"},
      {"<color=#FF00>short</color>", "[<color=#FF00>short</color>]"},
      {"<color=#GG0000>bad hex</color>", "[<color=#GG0000>bad hex</color>]"},
      {"<color=red>named</color>", "[<color=red>named</color>]"},
      {"<color=#FF0000", "[<color=#FF0000]"},
      {"<b>bold</b>", "[<b>bold</b>]"},
      {"<color=#FF0000>a<color=#00FF00>b</color>c</color>", "[FF0000FF:a][00FF00FF:b][FF0000FF:c]"},
      {"<color=#FF0000>x<color=#00FF00>y</color>", "[<color=#FF0000>x][00FF00FF:y]"},
      {"已保存到本地\n扫描二维码", "[已保存到本地\n扫描二维码]"},
      {"<color=#FF0000></color>", ""},
  };
  for (auto& c : cases) EXPECT_EQ(describe(parseRichText(c.text)), c.runs) << c.text;
}

// A width that is met exactly still fits: four Latin letters are 22 wide, so "abcdefghij" breaks
// after each fourth. The full-width comma may not begin a line and takes the character before it
// along, giving "你" and "好，". Spaces at a break are dropped. A newline at the end opens one more,
// empty line, while empty text has no lines at all.
TEST(TextLayout, WrapsAtSpacesAndAroundCjkWithTheDefaultMeasurer) {
  ApproxTextMeasurer m;  // font 10: Latin 5.5, CJK 10, line 12
  struct Case {
    const char* text;
    float width;
    bool wrap;
    std::vector<std::string> lines;
  } cases[] = {
      {"hello world", 40, true, {"hello", "world"}},
      {"hello world", 100, true, {"hello world"}},
      {"hello world", 10, false, {"hello world"}},
      {"你好世界", 25, true, {"你好", "世界"}},
      {"你好，世界", 25, true, {"你", "好，", "世界"}},
      {"abcdefghij", 22, true, {"abcd", "efgh", "ij"}},
      {"a\nb", 100, true, {"a", "b"}},
      {"a\n", 100, false, {"a", ""}},
      {"\n\n", 100, true, {"", "", ""}},
      {"ab   cd", 15, true, {"ab", "cd"}},
      {"", 100, true, {}},
  };
  for (auto& c : cases) {
    TextStyle style;
    style.fontSize = 10;
    style.wrap = c.wrap;
    EXPECT_EQ(lineTexts(layoutText(c.text, style, c.width, m)), c.lines) << c.text << " @" << c.width;
  }
}

TEST(TextLayout, RunsKeepTheirColoursAcrossLinesAndCarryAlignedOffsets) {
  ApproxTextMeasurer m;
  TextStyle style;
  style.fontSize = 10;
  style.alignment = Alignment::UpperCenter;
  TextLayout l = layoutText("<color=#FF0000>红色</color>文字", style, 25, m);
  ASSERT_EQ(l.lines.size(), 2u);
  ASSERT_EQ(l.lines[0].runs.size(), 1u);
  EXPECT_EQ(l.lines[0].runs[0].color, kRed);
  // The line is 20 wide in a rect of 25, and half of the 5 left over goes before it.
  EXPECT_FLOAT_EQ(l.lines[0].runs[0].x, 2.5f);
  EXPECT_FALSE(l.lines[1].runs[0].color.has_value());
  EXPECT_FLOAT_EQ(l.lines[1].top, 12);
  EXPECT_FLOAT_EQ(l.height, 24);

  style.alignment = Alignment::UpperRight;
  l = layoutText("ab<color=#FF0000>cd</color>", style, 100, m);
  ASSERT_EQ(l.lines[0].runs.size(), 2u);
  EXPECT_FLOAT_EQ(l.lines[0].runs[0].x, 100 - 22);
  // A run's offset counts from the left edge of the rect, not from the run before it: the line of
  // 22 starts at 78 and its second half at 89.
  EXPECT_FLOAT_EQ(l.lines[0].runs[1].x, 100 - 11);
  EXPECT_FLOAT_EQ(l.lines[0].runs[1].width, 11);
}

TEST(TextLayout, RichTextOffShowsTagsAsWritten) {
  ApproxTextMeasurer m;
  TextStyle style;
  style.richText = false;
  style.wrap = false;
  // The width is 0, which must not matter with wrapping off.
  TextLayout l = layoutText("<color=#FF0000>x</color>", style, 0, m);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].runs[0].text, "<color=#FF0000>x</color>");
}

TEST(TextLayout, MalformedUtf8DoesNotStopTheLayout) {
  ApproxTextMeasurer m;
  TextStyle style;
  style.fontSize = 10;
  std::string bad = "a\xE4\xBD";  // truncated three-byte sequence
  TextLayout l = layoutText(bad, style, 100, m);
  ASSERT_EQ(l.lines.size(), 1u);
  // Each of the two stray bytes is measured like one Latin character, so they add to the width of
  // the "a" and nothing is dropped.
  EXPECT_FLOAT_EQ(l.width, 3 * 5.5f);
}

// The two numbers come from different layouts. "你好世界" at 10 in a rect 25 wide is 40 wide
// unwrapped, but 24 high because it wraps to two lines. Line spacing applies from the second line
// on, so at 1.5 the height is 12 + 18.
TEST(TextPreferredSize, IsTheUnwrappedWidthAndTheHeightWrappedAtTheRectWidth) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  struct Case {
    const char* text;
    float fontSize, rectWidth, lineSpacing;
    Vec2 expected;
  } cases[] = {
      {"你好", 20, 500, 1, {40, 24}},
      {"ab\ncd", 10, 500, 1, {11, 24}},
      {"你好世界", 10, 25, 1, {40, 24}},
      {"你好世界", 10, 25, 1.5f, {40, 12 + 18}},
      {"链接复制成功\n快发给你的微信好友吧！", 40, 1000, 1, {11 * 40, 2 * 48}},
      {"", 30, 100, 1, {0, 0}},
  };
  for (auto& c : cases) {
    Node* n = box(canvas, "t", {0, 0, c.rectWidth, 50});
    Text* t = n->addComponent<Text>();
    t->setText(c.text);
    t->setFontSize(c.fontSize);
    t->setLineSpacing(c.lineSpacing);
    EXPECT_EQ(t->preferredSize(), c.expected) << c.text;
  }
}

TEST(TextShrink, ALineWiderThanItsRectIsLaidOutSmallerOnOneLineAndAShortOneKeepsItsSize) {
  // The approximate measurer: a CJK character is one font size wide, a digit 0.55 of it.
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  struct Case {
    const char* text;
    float rectWidth, expectedSize;
  } cases[] = {
      {"你好", 200, 40},          // 80 wide: fits at its own size
      {"你好世界你好世界", 200, 25},  // 320 at 40: 200 / 320 of it
      {"2147483647", 100, 18},    // 220 at 40: 18.18 rounded down
      {"你好\n你好世界你好世界", 200, 25},  // the widest line decides
      {"你好世界", 0, 40},         // no width to fit: drawn as it is
  };
  for (auto& c : cases) {
    Node* n = box(canvas, "t", {0, 0, c.rectWidth, 50});
    Text* t = n->addComponent<Text>();
    t->setText(c.text);
    t->setFontSize(40);
    t->setWrap(false);
    t->setShrink(true);
    TextLayout drawn = t->layout();
    EXPECT_FLOAT_EQ(drawn.fontSize, c.expectedSize) << c.text;
    // With no width to fit, the text stays at 40 and is wider than the rect, so the check would
    // not hold.
    if (c.rectWidth > 0) {
      EXPECT_LE(drawn.width, c.rectWidth) << c.text;
    }
    // Shrinking must not add breaks: the lines are those the newlines in the text ask for.
    EXPECT_EQ(drawn.lines.size(), std::string_view(c.text).find('\n') == std::string_view::npos ? 1u : 2u) << c.text;
    EXPECT_FLOAT_EQ(t->fontSize(), 40) << "the label keeps its own size for a shorter text";
  }
}

// The rect is 160 wide, four CJK characters at 40. Twenty-four of them make six lines of 48, far
// over 100. At size 20 eight fit on a line, giving three lines of 24, or 72. Size and line count
// depend on each other, so only the bounds are checked, not an exact size.
TEST(TextShrink, WrappedLinesTooTallForTheirRectAreLaidOutSmallerUntilTheyFitItsHeight) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  struct Case {
    const char* text;
    float rectHeight;
    bool shrunk;
  } cases[] = {
      {"你好世界你好世界", 100, false},  // two lines of 48 at 40
      {"你好世界你好世界你好世界你好世界你好世界你好世界", 100, true},  // six lines at 40
      {"http://hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh/invite", 60, true},  // split inside the word
  };
  for (auto& c : cases) {
    Node* n = box(canvas, "t", {0, 0, 160, c.rectHeight});
    Text* t = n->addComponent<Text>();
    t->setText(c.text);
    t->setFontSize(40);
    // setWrap is not called here: a Text wraps by default, and with shrinking on the height
    // becomes the limit.
    t->setShrink(true);
    TextLayout drawn = t->layout();
    EXPECT_LE(drawn.height, c.rectHeight) << c.text;
    EXPECT_LE(drawn.width, 160) << c.text;
    EXPECT_EQ(drawn.fontSize < 40, c.shrunk) << c.text << " at " << drawn.fontSize;
  }
}

TEST(TextComponent, IsNoRaycastTargetByDefaultAndItsOutlineSwitches) {
  World w;
  Text* t = canvasRoot(w, "Canvas")->addComponent<Text>();
  EXPECT_FALSE(t->raycastTarget());
  EXPECT_FALSE(t->outline().enabled);
  t->setOutlineEnabled(true);
  EXPECT_TRUE(t->outline().enabled);
  // Switching the outline on without choosing a colour gives an opaque white one.
  EXPECT_EQ(t->outline().color, (Color{1, 1, 1, 1}));
}

// NaN needs its own handling, since comparisons with it are false and a plain clamp would let it
// through. It has to end as 0, and infinity as 1.
TEST(ImageFill, AmountIsClampedToZeroOne) {
  World w;
  Image* img = canvasRoot(w, "Canvas")->addComponent<Image>();
  struct Case {
    float in, out;
  } cases[] = {{-0.5f, 0}, {0, 0}, {0.3f, 0.3f}, {1, 1}, {2, 1}, {NAN, 0}, {INFINITY, 1}};
  for (auto& c : cases) {
    img->setFillAmount(c.in);
    EXPECT_FLOAT_EQ(img->fillAmount(), c.out) << c.in;
  }
}
