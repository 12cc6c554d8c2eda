/*
 * Turns a UTF-8 string, with optional colour tags, into positioned lines of coloured runs, and
 * exposes that as a label component. The work flows one way through layoutText: markup becomes
 * runs, runs become measured glyphs, glyphs are cut into line ranges, and each range is trimmed,
 * aligned and merged back into runs. The component keeps no layout: its size and layout queries
 * run the whole path again from the stored text and style. Setters store a value only when it
 * differs and then report the change, while load writes the members directly.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace eng {

// Needs i < s.size(). On malformed input it moves on by just one byte, so callers' loops always
// advance and the next call can pick up at a valid lead byte.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  // The high bits of the lead byte give the sequence length: 0xE4 >> 4 is 0xE, so 3 bytes. A stray
  // continuation byte such as 0x80 matches no pattern and gets 0.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  if (len == 1) return s[i++];
  // The mask keeps the payload bits of the lead byte, and each continuation byte adds six more.
  // For E4 B8 AD: 0x4, then 0x138, then 0x4E2D.
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char b = byte(i + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leaves out untouched on failure. With six digits the alpha stays 255, so "FF8000" gives 255,
// 128, 0, 255.
bool parseHexColor(std::string_view hex, Color& out) {
  if (hex.size() != 6 && hex.size() != 8) return false;
  uint8_t v[4] = {0, 0, 0, 255};
  for (size_t k = 0; k < hex.size(); k += 2) {
    int hi = hexDigit(hex[k]), lo = hexDigit(hex[k + 1]);
    if (hi < 0 || lo < 0) return false;
    v[k / 2] = static_cast<uint8_t>(hi * 16 + lo);
  }
  out = Color::rgba8(v[0], v[1], v[2], v[3]);
  return true;
}

// The text is a view into the string given to tokenize, which must outlive the token. Tags keep
// their source text too, so that an unpaired one can be put back as written.
struct Token {
  enum Kind { Literal, Open, Close } kind;
  std::string_view text;
  Color color;
  bool paired = false;
};

// The tokens cover the input completely and in order; nothing is dropped here. An opening tag
// without '>' or with bad digits gets no token of its own and stays part of the surrounding
// literal.
std::vector<Token> tokenize(std::string_view s) {
  constexpr std::string_view kOpen = "<color=#", kClose = "</color>";
  std::vector<Token> out;
  size_t literalStart = 0;
  auto flush = [&](size_t end) {
    if (end > literalStart) out.push_back({Token::Literal, s.substr(literalStart, end - literalStart), {}});
  };
  for (size_t i = 0; i < s.size();) {
    std::string_view rest = s.substr(i);
    if (rest.starts_with(kClose)) {
      flush(i);
      out.push_back({Token::Close, rest.substr(0, kClose.size()), {}});
      i += kClose.size();
      literalStart = i;
      continue;
    }
    if (rest.starts_with(kOpen)) {
      size_t end = rest.find('>');
      Color c;
      if (end != std::string_view::npos && parseHexColor(rest.substr(kOpen.size(), end - kOpen.size()), c)) {
        flush(i);
        out.push_back({Token::Open, rest.substr(0, end + 1), c});
        i += end + 1;
        literalStart = i;
        continue;
      }
    }
    ++i;
  }
  flush(s.size());
  return out;
}

}  // namespace

// Works in two passes, because whether an opening tag counts is known only once its closing tag is
// found. "a<color=#FF0000>b</color></color>" gives "a" without colour, "b" in red, and the surplus
// "</color>" as plain text.
std::vector<TextRun> parseRichText(std::string_view text) {
  std::vector<Token> tokens = tokenize(text);
  std::vector<size_t> open;
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind == Token::Open) {
      open.push_back(k);
    } else if (tokens[k].kind == Token::Close && !open.empty()) {
      // A closing tag takes the nearest opening tag still waiting. With two opens and one close,
      // the inner pair applies and the outer tag is shown literally.
      tokens[open.back()].paired = tokens[k].paired = true;
      open.pop_back();
    }
  }
  std::vector<TextRun> runs;
  std::vector<Color> colors;
  auto append = [&](std::string_view piece) {
    std::optional<Color> c;
    if (!colors.empty()) c = colors.back();
    // Text of the same colour extends the last run, so a tag kept literally joins its neighbours
    // instead of splitting them.
    if (runs.empty() || runs.back().color != c) runs.push_back({{}, c});
    runs.back().text += piece;
  };
  // Paired tags are properly nested, so a paired close always finds its own colour on top of the
  // stack and never pops an empty one.
  for (const Token& t : tokens) {
    if (t.kind == Token::Open && t.paired)
      colors.push_back(t.color);
    else if (t.kind == Token::Close && t.paired)
      colors.pop_back();
    else
      append(t.text);
  }
  return runs;
}

namespace {

// One decoded code point. The bytes point into the string of the run at index run, so the runs
// must stay unchanged while glyphs exist.
struct Glyph {
  char32_t cp;
  std::string_view bytes;
  size_t run;
  float advance;
};

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Closing punctuation stays on the line of the character before it.
bool noBreakBefore(char32_t c) {
  static constexpr char32_t kSet[] = {U'，', U'。', U'！', U'？', U'、', U'；', U'：', U'）', U'」', U'』', U'”', U'’',
                                      U'…', U'》', U'】', U'%', U'!', U'?', U',', U'.', U';', U':', U')', U']'};
  return std::find(std::begin(kSet), std::end(kSet), c) != std::end(kSet);
}

// Opening brackets and quotes stay on the line of the character after them.
bool noBreakAfter(char32_t c) {
  static constexpr char32_t kSet[] = {U'（', U'「', U'『', U'“', U'‘', U'《', U'【', U'(', U'['};
  return std::find(std::begin(kSet), std::end(kSet), c) != std::end(kSet);
}

// Needs k >= 1. The order of the tests matters: a break never falls before a space, so spaces stay
// at the end of the line they follow, but after a space it is allowed even before closing
// punctuation.
bool canBreakBefore(const std::vector<Glyph>& g, size_t k) {
  char32_t prev = g[k - 1].cp, cur = g[k].cp;
  if (isSpace(cur)) return false;
  if (isSpace(prev)) return true;
  if (noBreakBefore(cur) || noBreakAfter(prev)) return false;
  return ApproxTextMeasurer::isWide(prev) || ApproxTextMeasurer::isWide(cur);
}

}  // namespace

// Empty text yields no lines and zero height. When wrapping is off, width no longer affects the
// breaks but still positions the lines for alignment.
TextLayout layoutText(std::string_view text, const TextStyle& style, float width, const TextMeasurer& measurer) {
  std::vector<TextRun> runs = style.richText ? parseRichText(text) : std::vector<TextRun>{{std::string(text), {}}};
  std::vector<Glyph> glyphs;
  for (size_t r = 0; r < runs.size(); ++r) {
    std::string_view s = runs[r].text;
    for (size_t i = 0; i < s.size();) {
      size_t start = i;
      char32_t cp = decodeUtf8(s, i);
      float adv = cp == '\n' ? 0.f : measurer.advance(cp, style.fontSize);
      // The original bytes are kept, so a malformed byte is measured as U+FFFD but passed on
      // unchanged.
      glyphs.push_back({cp, s.substr(start, i - start), r, adv});
    }
  }

  // [begin, end) glyph ranges, one per line.
  std::vector<std::pair<size_t, size_t>> ranges;
  // Tolerance for rounding in the summed advances, so that text exactly as wide as its box does
  // not wrap.
  constexpr float kSlack = 0.01f;
  size_t lineStart = 0;
  float lineWidth = 0;
  size_t lastBreak = 0;
  bool wrapped = false;  // the current line starts at a wrap, not at "\n"
  for (size_t k = 0; k < glyphs.size(); ++k) {
    if (wrapped && k == lineStart && isSpace(glyphs[k].cp)) {
      ++lineStart;
      continue;
    }
    const Glyph& g = glyphs[k];
    if (g.cp == '\n') {
      ranges.push_back({lineStart, k});
      lineStart = k + 1, lineWidth = 0, lastBreak = 0, wrapped = false;
      continue;
    }
    if (!style.wrap) continue;
    if (k > lineStart && canBreakBefore(glyphs, k)) lastBreak = k;
    // Spaces never trigger a wrap; they may hang past the edge and are trimmed later. With
    // advances of 1 and width 4, "ab cd" overflows at "d", the break before "c" is used, and the
    // lines are "ab" and "cd".
    if (k > lineStart && !isSpace(g.cp) && lineWidth + g.advance > width + kSlack) {
      // Without a break point on this line the word is split at k. As k > lineStart, each wrapped
      // line takes at least one glyph, so the loop ends even at width 0.
      size_t end = lastBreak > lineStart ? lastBreak : k;
      ranges.push_back({lineStart, end});
      lineStart = end, lineWidth = 0, lastBreak = 0, wrapped = true;
      k = end - 1;  // the loop's ++k resumes at the new line's first glyph
      continue;
    }
    lineWidth += g.advance;
  }
  // A final "\n" opens one more, empty line: "a\n" has two lines.
  if (lineStart < glyphs.size() || (!glyphs.empty() && glyphs.back().cp == '\n')) ranges.push_back({lineStart, glyphs.size()});

  TextLayout out;
  out.fontSize = style.fontSize;
  out.lineHeight = measurer.lineHeight(style.fontSize);
  float alignX = alignmentFactors(style.alignment).x;
  for (size_t li = 0; li < ranges.size(); ++li) {
    // Trailing spaces go before the width is summed, so they affect neither alignment nor the
    // reported width.
    auto [begin, end] = ranges[li];
    while (end > begin && isSpace(glyphs[end - 1].cp)) --end;
    TextLine line;
    line.top = static_cast<float>(li) * out.lineHeight * style.lineSpacing;
    for (size_t k = begin; k < end; ++k) line.width += glyphs[k].advance;
    float x = (width - line.width) * alignX;
    for (size_t k = begin; k < end; ++k) {
      const Glyph& g = glyphs[k];
      if (line.runs.empty() || line.runs.back().color != runs[g.run].color) {
        line.runs.push_back({{}, runs[g.run].color, x, 0});
      }
      line.runs.back().text += g.bytes;
      line.runs.back().width += g.advance;
      x += g.advance;
    }
    out.width = std::max(out.width, line.width);
    out.lines.push_back(std::move(line));
  }
  // Line spacing applies between lines only. Three lines of height 36 at spacing 1.5 take 36 + 2 ×
  // 54 = 144.
  if (!out.lines.empty())
    out.height = out.lineHeight + static_cast<float>(out.lines.size() - 1) * out.lineHeight * style.lineSpacing;
  return out;
}

// An equal value returns early and reports nothing. The node may be null, in which case only the
// look is marked.
template <typename T, typename V>
void Text::change(T& field, V&& value) {
  if (field == value) return;
  field = std::forward<V>(value);
  lookChanged();
  // Only a fitter on this node or a group above it reads the text's preferred size.
  Node* n = node();
  if (n && (n->hasKind(uikind::ContentSizeFitter) || (n->parent() && n->parent()->hasKind(uikind::LayoutGroup))))
    n->world().touchShape();
}

void Text::setText(std::string t) { change(text_, std::move(t)); }
void Text::setAlignment(Alignment a) { change(style_.alignment, a); }
void Text::setOutlineEnabled(bool on) { change(outline_.enabled, on); }
// Compares field by field because TextOutline has no operator==; a field added there must be added
// here too. The outline plays no part in layoutText, so the world's shape is not touched.
void Text::setOutline(TextOutline o) {
  if (o.enabled == outline_.enabled && o.color == outline_.color && o.width == outline_.width) return;
  outline_ = o;
  lookChanged();
}
void Text::setFont(std::string f) { change(font_, std::move(f)); }
void Text::setFontSize(float s) { change(style_.fontSize, s); }
void Text::setWrap(bool on) { change(style_.wrap, on); }
void Text::setShrink(bool on) { change(style_.shrink, on); }
void Text::setLineSpacing(float s) { change(style_.lineSpacing, s); }
void Text::setRichText(bool on) { change(style_.richText, on); }

Text::Text() : Graphic(false, uikind::Text) { setColor({0.196f, 0.196f, 0.196f, 1}); }

Status Text::load(Fields& fields) {
  loadGraphic(fields);
  fields.get("text", text_);
  fields.asset("font", "font", font_);
  fields.get("fontSize", style_.fontSize);
  getAlignment(fields, "alignment", style_.alignment);
  enum class Overflow { Wrap, Overflow, Shrink, WrapShrink };
  // One field stands for two flags. The value is seeded from the current flags, and the mapping is
  // one to one in both directions.
  Overflow overflow = style_.shrink ? (style_.wrap ? Overflow::WrapShrink : Overflow::Shrink)
                                    : (style_.wrap ? Overflow::Wrap : Overflow::Overflow);
  fields.getEnum("horizontalOverflow", overflow,
                 {{"wrap", Overflow::Wrap},
                  {"overflow", Overflow::Overflow},
                  {"shrink", Overflow::Shrink},
                  {"wrapShrink", Overflow::WrapShrink}});
  style_.wrap = overflow == Overflow::Wrap || overflow == Overflow::WrapShrink;
  style_.shrink = overflow == Overflow::Shrink || overflow == Overflow::WrapShrink;
  fields.get("lineSpacing", style_.lineSpacing);
  fields.get("richText", style_.richText);
  fields.get("outline", outline_.enabled);
  fields.get("outlineColor", outline_.color);
  fields.get("outlineWidth", outline_.width);
  if (style_.fontSize <= 0) fields.fail("field 'fontSize': must be positive");
  return {};
}

Vec2 Text::preferredSize() const { return preferredSize(textMeasurer(world())); }

// Measures at the full font size, ignoring shrink, and needs an attached node for its width. The 0
// passed for the unwrapped pass is harmless, since it only shifts x.
Vec2 Text::preferredSize(const TextMeasurer& measurer) const {
  TextStyle unwrapped = style_;
  unwrapped.wrap = false;
  float w = layoutText(text_, unwrapped, 0, measurer).width;
  float h = layoutText(text_, style_, node()->size().x, measurer).height;
  return {w, h};
}

TextLayout Text::layout() const { return layout(textMeasurer(world())); }

TextLayout Text::layout(const TextMeasurer& measurer) const {
  Vec2 box = node()->size();
  TextLayout out = layoutText(text_, style_, box.x, measurer);
  // Shrinking: lines that break only at "\n" fit the width; wrapped lines fit the height.
  auto fits = [&](const TextLayout& l) { return style_.wrap ? l.height <= box.y : l.width <= box.x; };
  // Past this line the text exceeds a positive box dimension, so neither division below can be by
  // zero.
  if (!style_.shrink || box.x <= 0 || (style_.wrap && box.y <= 0) || fits(out)) return out;
  // The proportional size first (by area when the lines wrap); advances and line breaks need
  // not scale exactly, so step down from it.
  TextStyle style = style_;
  // When lines wrap, both their number and their height grow with the font size, so the height
  // grows roughly with its square. Height 200 in a box of 50 gives 0.5, taking size 30 to 15.
  float ratio = style_.wrap ? std::sqrt(box.y / out.height) : box.x / out.width;
  style.fontSize = std::max(1.f, std::floor(style_.fontSize * ratio));
  // Steps down by 1 and never up, and stops at size 1 even if the text still does not fit.
  for (out = layoutText(text_, style, box.x, measurer); !fits(out) && style.fontSize > 1;
       out = layoutText(text_, style, box.x, measurer))
    style.fontSize = std::max(1.f, style.fontSize - 1);
  return out;
}

}  // namespace eng
