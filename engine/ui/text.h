#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/ui_context.h"

namespace eng {

// A stretch of text in one colour; no colour means the label's own colour.
struct TextRun {
  std::string text;
  std::optional<Color> color;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits "<color=#RRGGBB>..</color>" and "<color=#RRGGBBAA>..</color>" into runs. Tags that
// do not pair up, or do not parse, stay in the text literally. Nested tags apply innermost.
std::vector<TextRun> parseRichText(std::string_view text);

struct TextStyle {
  float fontSize = 30;
  float lineSpacing = 1;
  bool richText = true;
  bool wrap = true;  // false: lines break only at "\n" and may overflow the width
  // The label draws its text smaller when it would not fit its rect, so a long figure stays
  // inside its box (TextLayout::fontSize is the size drawn): lines that break only at "\n"
  // fit the width, wrapped lines the height.
  bool shrink = false;
  Alignment alignment = Alignment::UpperLeft;
};

struct PlacedRun {
  std::string text;
  std::optional<Color> color;
  float x = 0;  // from the left edge of the layout width, alignment applied
  float width = 0;
};

struct TextLine {
  std::vector<PlacedRun> runs;
  float width = 0;
  float top = 0;  // distance from the top of the block down to the top of the line
};

struct TextLayout {
  std::vector<TextLine> lines;
  float width = 0;   // of the widest line
  float height = 0;  // first line one line height, each further one lineHeight × lineSpacing
  float lineHeight = 0;
  float fontSize = 0;  // the size the lines were measured at
};

// Breaks text into lines of runs. Wrapping breaks after spaces and around CJK characters (not
// before closing punctuation); a word longer than the width is split. Spaces at a wrap point
// are dropped. The renderer draws from this, so what it draws is what was measured.
TextLayout layoutText(std::string_view text, const TextStyle& style, float width, const TextMeasurer& measurer);

// Decodes one code point at `i` and advances it; malformed bytes read as U+FFFD.
char32_t decodeUtf8(std::string_view s, size_t& i);

struct TextOutline {
  bool enabled = false;
  Color color;  // white
  float width = 1;
};

class Text final : public Graphic {
 public:
  Text();
  Status load(Fields& fields) override;

  // Changes of what sizes the text tell a layout that reads it (World::touchShape).
  const std::string& text() const { return text_; }
  void setText(std::string t);
  const std::string& font() const { return font_; }
  void setFont(std::string f);
  float fontSize() const { return style_.fontSize; }
  void setFontSize(float s);
  Alignment alignment() const { return style_.alignment; }
  void setAlignment(Alignment a);
  bool wrap() const { return style_.wrap; }
  void setWrap(bool on);
  bool shrink() const { return style_.shrink; }
  void setShrink(bool on);
  float lineSpacing() const { return style_.lineSpacing; }
  void setLineSpacing(float s);
  bool richText() const { return style_.richText; }
  void setRichText(bool on);
  const TextStyle& style() const { return style_; }
  const TextOutline& outline() const { return outline_; }
  void setOutline(TextOutline o);
  void setOutlineEnabled(bool on);

  // The width of the unwrapped text, and the height when wrapped at the current rect width.
  Vec2 preferredSize() const;
  Vec2 preferredSize(const TextMeasurer& measurer) const;
  TextLayout layout() const;  // at the current rect width (and, shrinking, the size that fits it)
  TextLayout layout(const TextMeasurer& measurer) const;

 private:
  template <typename T, typename V>
  void change(T& field, V&& value);
  std::string text_;
  std::string font_;
  TextStyle style_;
  TextOutline outline_;
};

}  // namespace eng
