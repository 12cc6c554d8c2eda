#pragma once
#include <cstddef>
#include <vector>

namespace eng {

// Output pixels, x right and y down from the top-left corner.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  long long area() const { return empty() ? 0 : (long long)w * h; }
  PixelRect intersect(const PixelRect& o) const;
  // The smallest rect holding both (an empty one adds nothing).
  PixelRect unite(const PixelRect& o) const;
  bool overlaps(const PixelRect& o) const { return !intersect(o).empty(); }
  bool contains(const PixelRect& o) const {
    return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The rectangles of one frame that need drawing again, inside the output: overlapping ones
// merge, and past a handful the pair that grows least merges, so drawing and uploading them
// stays a few calls. Once they cover most of the output it is one rectangle, the output.
class DamageRegion {
 public:
  static constexpr int kMaxRects = 12;
  void reset(int width, int height);
  void add(PixelRect r);
  void addAll();
  bool empty() const { return rects_.empty(); }
  bool all() const { return all_; }
  const std::vector<PixelRect>& rects() const { return rects_; }
  long long area() const;

 private:
  void mergeOverlaps(size_t from);
  PixelRect output_;
  bool all_ = false;
  std::vector<PixelRect> rects_;
};

}  // namespace eng
