#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/result.h"

typedef struct _TTF_Font TTF_Font;

namespace eng {

// The CJK font, found through fontconfig, opened once and set to each pixel size as asked.
class FontLibrary {
 public:
  // Finds a font covering Simplified Chinese; the error names the Debian package to install.
  static Result<std::unique_ptr<FontLibrary>> open();
  ~FontLibrary();

  const std::string& file() const { return file_; }
  // The font set to that size, until the next call asks for another; nullptr only when the
  // font cannot be opened at that size.
  TTF_Font* font(int pixelSize);
  // Horizontal advance of one code point and the line height, in pixels of `pixelSize`.
  float advance(char32_t codePoint, int pixelSize);
  float lineHeight(int pixelSize);

 private:
  explicit FontLibrary(std::string file) : file_(std::move(file)) {}
  std::string file_;
  TTF_Font* font_ = nullptr;
  int size_ = 0;
  std::map<std::pair<int, char32_t>, float> advances_;
};

}  // namespace eng
