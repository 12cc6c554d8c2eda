#include "engine/render/damage.h"

#include <algorithm>

namespace eng {

PixelRect PixelRect::intersect(const PixelRect& o) const {
  int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::unite(const PixelRect& o) const {
  if (o.empty()) return *this;
  if (empty()) return o;
  int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  int x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

void DamageRegion::reset(int width, int height) {
  output_ = {0, 0, width, height};
  all_ = false;
  rects_.clear();
}

void DamageRegion::addAll() {
  all_ = true;
  rects_.assign(1, output_);
  if (output_.empty()) rects_.clear();
}

long long DamageRegion::area() const {
  long long a = 0;
  for (const PixelRect& r : rects_) a += r.area();
  return a;
}

// Merges rects_[from..] into any rect it overlaps, until no two overlap.
void DamageRegion::mergeOverlaps(size_t from) {
  for (size_t i = from; i < rects_.size(); ++i)
    for (size_t j = 0; j < rects_.size(); ++j) {
      if (i == j || !rects_[i].overlaps(rects_[j])) continue;
      PixelRect u = rects_[i].unite(rects_[j]);
      size_t keep = std::min(i, j), drop = std::max(i, j);
      rects_[keep] = u;
      rects_.erase(rects_.begin() + long(drop));
      i = keep;
      j = size_t(-1);  // the grown rect may now meet others
    }
}

void DamageRegion::add(PixelRect r) {
  if (all_) return;
  r = r.intersect(output_);
  if (r.empty()) return;
  for (const PixelRect& have : rects_)
    if (have.contains(r)) return;
  rects_.push_back(r);
  mergeOverlaps(rects_.size() - 1);
  while (rects_.size() > size_t(kMaxRects)) {
    // The pair whose union adds the least area.
    size_t bi = 0, bj = 1;
    long long best = -1;
    for (size_t i = 0; i < rects_.size(); ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        long long grow = rects_[i].unite(rects_[j]).area() - rects_[i].area() - rects_[j].area();
        if (best < 0 || grow < best) best = grow, bi = i, bj = j;
      }
    rects_[bi] = rects_[bi].unite(rects_[bj]);
    rects_.erase(rects_.begin() + long(bj));
    mergeOverlaps(bi);
  }
  // Past two thirds of the output, drawing it whole costs no more and needs no clipping.
  if (area() * 3 > output_.area() * 2) addAll();
}

}  // namespace eng
