/*
 * Implements colour conversion and pixel access on a flat byte array, where pixel (x, y) starts at
 * (y * width + x) * 4. Cropping and blitting share one clipped row copy, blitAt. Single-pixel
 * access checks its bounds, while sampling clamps its coordinates to the edges. An empty bitmap
 * has zero sides, so reads, writes and copies on it fall out through the same checks.
 */
#include "engine/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

Rgba8 Rgba8::fromColor(Color c) {
  auto q = [](float f) {
    // Written as a negated test so that NaN also becomes 0. Further down, 0.5 gives 127.5, which
    // lround takes to 128.
    if (!(f > 0)) return uint8_t{0};
    if (f >= 1) return uint8_t{255};
    return static_cast<uint8_t>(std::lround(f * 255.f));
  };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

Hsv rgbToHsv(Color c) {
  float mx = std::max({c.r, c.g, c.b});
  float mn = std::min({c.r, c.g, c.b});
  float d = mx - mn;
  Hsv out;
  out.v = mx;
  out.s = mx > 0 ? d / mx : 0;
  // Greys and black leave with hue 0, before the divisions by `d`.
  if (d <= 0) return out;
  float h;
  if (mx == c.r) h = (c.g - c.b) / d;
  else if (mx == c.g) h = 2 + (c.b - c.r) / d;
  else h = 4 + (c.r - c.g) / d;
  h /= 6;
  // Only the red case can go negative: (1, 0, 0.5) gives -0.5, then -0.083 after the division, and
  // wraps to 0.917.
  if (h < 0) h += 1;
  out.h = h;
  return out;
}

Bitmap::Bitmap(int width, int height, Rgba8 fill) {
  // A non-positive side leaves the bitmap empty, with both sides 0.
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  pixels_.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = fill.r;
    pixels_[i + 1] = fill.g;
    pixels_[i + 2] = fill.b;
    pixels_[i + 3] = fill.a;
  }
}

Rgba8 Bitmap::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Bitmap::setPixel(int x, int y, Rgba8 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

Bitmap Bitmap::crop(int x, int y, int w, int h) const {
  Bitmap out(w, h);
  // Reading is blitting this image into the block, shifted the other way.
  out.blitAt(*this, -int64_t{x}, -int64_t{y});
  return out;
}

void Bitmap::blit(const Bitmap& src, int x, int y) {
  // Blitting onto itself needs a copy: rows could be overwritten before they are read, and memcpy
  // forbids overlapping ranges.
  if (&src == this) {
    Bitmap copy = src;
    blitAt(copy, x, y);
  } else {
    blitAt(src, x, y);
  }
}

// 64-bit positions, so that clipping near the int limits cannot overflow.
void Bitmap::blitAt(const Bitmap& src, int64_t x, int64_t y) {
  // Clips to the target. A source 4 wide at x = -1 on a target 10 wide gives x0 = 0 and x1 = 3, so
  // source columns 1 to 3 are copied.
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(x + src.width_, width_);
  int64_t y1 = std::min<int64_t>(y + src.height_, height_);
  if (x0 >= x1 || y0 >= y1) return;
  auto rowBytes = static_cast<size_t>(x1 - x0) * 4;
  for (int64_t ty = y0; ty < y1; ++ty) {
    const uint8_t* from = &src.pixels_[static_cast<size_t>((ty - y) * src.width_ + (x0 - x)) * 4];
    uint8_t* to = &pixels_[static_cast<size_t>(ty * width_ + x0) * 4];
    std::memcpy(to, from, rowBytes);
  }
}

Color Bitmap::sampleBilinear(float u, float v) const {
  if (empty()) return {0, 0, 0, 0};
  // Texel centres lie at half steps: u = 0.5 on a width of 4 gives 1.5, an even mix of texels 1
  // and 2.
  float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
  // Clamping would let NaN through, and converting NaN to int is undefined.
  if (!std::isfinite(fx)) fx = 0;
  if (!std::isfinite(fy)) fy = 0;
  fx = std::clamp(fx, 0.f, static_cast<float>(width_ - 1));
  fy = std::clamp(fy, 0.f, static_cast<float>(height_ - 1));
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
  float tx = fx - x0, ty = fy - y0;
  auto at = [&](int x, int y, int ch) {
    return static_cast<float>(pixels_[(static_cast<size_t>(y) * width_ + x) * 4 + ch]);
  };
  float out[4];
  for (int ch = 0; ch < 4; ++ch) {
    float bottom = at(x0, y0, ch) + (at(x1, y0, ch) - at(x0, y0, ch)) * tx;
    float top = at(x0, y1, ch) + (at(x1, y1, ch) - at(x0, y1, ch)) * tx;
    out[ch] = (bottom + (top - bottom) * ty) / 255.f;
  }
  return {out[0], out[1], out[2], out[3]};
}

}  // namespace eng
