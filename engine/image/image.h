#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/result.h"

namespace eng {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(Rgba8, Rgba8) = default;
  // Rounds to the nearest step; components outside [0, 1] are clamped.
  static Rgba8 fromColor(Color c);
  Color toColor() const { return Color::rgba8(r, g, b, a); }
};

// Hue, saturation and value, each in [0, 1]; hue 0 for greys.
struct Hsv {
  float h = 0, s = 0, v = 0;
};
Hsv rgbToHsv(Color c);

// What one decode may cost, checked from the file's header before any pixel is allocated.
struct DecodeLimits {
  int maxSide = 16384;
  int64_t maxPixels = int64_t(16384) * 16384;
};

// An RGBA8 picture with a bottom-left origin: (0, 0) is the bottom-left pixel, rows run
// upwards in memory. Files store rows top-down; decode and encode flip them.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, Rgba8 fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  // width * height * 4 bytes, bottom row first.
  const uint8_t* data() const { return pixels_.data(); }
  uint8_t* data() { return pixels_.data(); }

  // Outside the image reads transparent black and writes are ignored.
  Rgba8 getPixel(int x, int y) const;
  void setPixel(int x, int y, Rgba8 c);

  // The w x h block at (x, y); parts beyond the image come back transparent black.
  Bitmap crop(int x, int y, int w, int h) const;
  // Copies `src` with its bottom-left at (x, y), replacing every channel including alpha.
  // Only the part that overlaps this image is written.
  void blit(const Bitmap& src, int x, int y);
  // Bilinear filter at normalised (u, v): texel centres sit at ((i + 0.5) / w, (j + 0.5) / h)
  // and coordinates beyond the outer centres clamp to the edge texels (no wrap).
  Color sampleBilinear(float u, float v) const;

  // PNG or JPEG, told apart by their signatures. Corrupt or truncated data is an error, and so
  // is a header over `limits` or a PNG whose compressed data is too short to hold the pixels
  // its header announces: both are refused before the bitmap is allocated.
  static Result<Bitmap> decode(std::string_view bytes, std::string_view source = "image",
                               const DecodeLimits& limits = {});
  static Result<Bitmap> load(const std::string& path);
  Result<std::string> encodePng() const;
  Status savePng(const std::string& path) const;

  // Largest accepted width or height; bigger headers are refused before any allocation.
  static constexpr int kMaxSide = 16384;
  static_assert(DecodeLimits{}.maxSide == kMaxSide);

 private:
  void blitAt(const Bitmap& src, int64_t x, int64_t y);
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

// Writes straight RGBA rows, top row first and `stride` bytes apart, as a PNG file: a frame
// saved where it was drawn, without a copy. `fast`: rows unfiltered and lightly compressed, a
// larger file that decodes several times faster (pictures read at start-up).
Status savePngRows(const std::string& path, const uint8_t* rgba, int width, int height, int stride,
                   bool fast = false);
// A PNG file as straight RGBA rows, top row first (the order files and textures keep).
Status loadPngRows(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height);

}  // namespace eng
