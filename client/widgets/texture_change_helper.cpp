/*
 * Lets a player rub one picture into another by editing a bitmap on the CPU and showing it through
 * the app's texture bank. Setup takes both pictures and publishes a working copy under a name
 * built from the node's path; each SetRayCheck call blends texels of that copy towards the second
 * picture and publishes it again if anything changed. Shubiao drives this every frame, turning the
 * held pointer into a chain of strokes. Drop removes the working copy, after which strokes change
 * nothing until Setup runs again.
 */
#include "client/widgets/texture_change_helper.h"

#include <algorithm>
#include <cmath>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "engine/app/app.h"
#include "engine/render/sprites.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }

// A picture of the art folder as a bitmap (rows from the bottom, straight alpha).
eng::Result<eng::Bitmap> LoadArt(const std::string& name) {
  // The bitmap counts rows from the bottom, so row y of the raster lands in row height - 1 - y.
  // Alpha is made straight first, because the strokes mix colour channels directly.
  auto px = eng::SpriteStore::rasteriseSvg(app().options().assets / "art" / (name + ".svg"));
  if (!px) return px.error();
  if (px->premultiplied) px->unpremultiply();
  eng::Bitmap b(px->width, px->height);
  for (int y = 0; y < px->height; ++y)
    for (int x = 0; x < px->width; ++x) {
      const uint8_t* s = &px->rgba[(size_t(y) * px->width + x) * 4];
      b.setPixel(x, px->height - 1 - y, {s[0], s[1], s[2], s[3]});
    }
  return b;
}

// Hue (0..1), saturation and value, as the engine's colour picker reports them.
void ToHsv(eng::Color c, float& h, float& s, float& v) {
  float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  v = mx;
  s = mx > 0 ? d / mx : 0;
  // A grey has no hue; returning 0 here also avoids dividing by a zero spread.
  if (d <= 0) {
    h = 0;
    return;
  }
  if (mx == c.r)
    h = (c.g - c.b) / d / 6;
  else if (mx == c.g)
    h = ((c.b - c.r) / d + 2) / 6;
  else
    h = ((c.r - c.g) / d + 4) / 6;
  // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, which wraps to 0.917.
  if (h < 0) h += 1;
}

eng::Color Lerp(eng::Color a, eng::Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

eng::Status TextureChangeHelper::load(eng::Fields& f) {
  // The field names are keys in the scene data, so their spelling here has to match it.
  f.asset("_beforeTextrue", "sprite", _beforeTextrue);
  f.asset("_afterTexture", "sprite", _afterTexture);
  f.ref("_renderer", _renderer);
  f.get("_radius", _radius);
  return {};
}

void TextureChangeHelper::onCreate() {
  // With either name empty nothing is loaded, and the component stays idle until Setup is called
  // with bitmaps.
  if (_beforeTextrue.empty() || _afterTexture.empty()) return;
  auto before = LoadArt(_beforeTextrue);
  auto after = LoadArt(_afterTexture);
  if (!before || !after) {
    Debuger::LogError("TextureChangeHelper: " + (before ? after.error().message : before.error().message));
    return;
  }
  Setup(std::move(*before), std::move(*after));
}

// Can be called again to start over: the counters, the working copy and its name are all replaced.
void TextureChangeHelper::Setup(eng::Bitmap before, eng::Bitmap after) {
  _width = before.width();
  _height = before.height();
  _totalPixel = int64_t(_width) * _height;
  _changePixelCount = 0;
  merged_ = std::make_shared<eng::Bitmap>(std::move(before));
  after_ = std::move(after);
  workingName_ = "TextureChangeHelper/" + node()->path();
  Publish();
}

// The bank receives a pointer to the very bitmap the strokes write to, and the sprite name is set
// again each time.
void TextureChangeHelper::Publish() {
  if (!merged_) return;
  app().textures().put(workingName_, std::shared_ptr<const eng::Bitmap>(merged_));
  if (eng::Node* n = _renderer.get())
    if (auto* img = n->getComponent<eng::Image>()) img->setSprite(workingName_);
}

float TextureChangeHelper::SetRayCheck(eng::Vec2 uv) {
  lastStrokeCount = 0;
  if (!merged_ || after_.empty()) return _dirtyTimer;
  int cx = int(uv.x * _width), cy = int(uv.y * _height);
  int r = std::max(0, _radius);
  // The range is half open, so offsets run from -r to r - 1. A radius of 0 skips both loops, which
  // also keeps the division by r below from seeing zero.
  for (int i = -r; i < r; ++i)
    for (int j = -r; j < r; ++j) {
      float distance = std::sqrt(float(i * i + j * j));
      if (distance > float(r)) continue;
      int x = cx + i, y = cy + j;
      // A touch near the edge reaches past the picture: those texels do not exist.
      if (x < 0 || y < 0 || x >= _width || y >= _height) continue;
      eng::Rgba8 old8 = merged_->getPixel(x, y);
      eng::Color old = old8.toColor();
      eng::Color target =
          after_.getPixel(std::min(x, after_.width() - 1), std::min(y, after_.height() - 1)).toColor();
      // The extra 0.2 gives the brush a solid core and a soft rim: with r = 10, texels up to 2
      // away take the target fully, at 6 they move 0.6 of the way and at 10 still 0.2.
      float t = std::clamp(1 - distance / float(r) + 0.2f, 0.f, 1.f);
      eng::Rgba8 new8 = eng::Rgba8::fromColor(Lerp(old, target, t));
      if (new8 == old8) continue;
      merged_->setPixel(x, y, new8);
      ++lastStrokeCount;
      // Progress counts visible steps only: the texel must have been unlike the target, and this
      // one blend must move it clearly. Black going to white by 0.2 shifts the value by 51 levels
      // and counts.
      if (!IsNearColor(old, target) && !IsNearColor(old, new8.toColor())) ++_changePixelCount;
    }
  if (lastStrokeCount > 0) Publish();
  // With r = 10 the limit is 10 texels, so 11 changed ones restart the timer.
  if (lastStrokeCount > 0.1f * float(r) * float(r)) {
    _dirtyTimer = 1;
    return 1;
  }
  return _dirtyTimer;
}

// Alpha plays no part in the comparison.
bool TextureChangeHelper::IsNearColor(eng::Color a, eng::Color b) {
  float ha, sa, va, hb, sb, vb;
  ToHsv(a, ha, sa, va);
  ToHsv(b, hb, sb, vb);
  return std::floor(std::fabs(ha - hb) * 360) <= 20 && std::floor(std::fabs(sa - sb) * 255) <= 50 &&
         std::floor(std::fabs(va - vb) * 255) < 50;
}

bool TextureChangeHelper::CheckIsChange(int x, int y, eng::Rgba8 colour) const {
  if (!merged_ || x < 0 || y < 0 || x >= _width || y >= _height) return false;
  return merged_->getPixel(x, y) == colour;
}

void TextureChangeHelper::onUpdate(float dt) { _dirtyTimer = std::max(0.f, _dirtyTimer - dt); }

// The image is moved to the final sprite before Drop takes the working texture out of the bank.
void TextureChangeHelper::ChangeToAfterTexture() {
  _changePixelCount = _totalPixel;
  if (eng::Node* n = _renderer.get())
    if (auto* img = n->getComponent<eng::Image>()) img->setSprite(_afterTexture);
  Drop();
}

// Safe to repeat, since the cleared name skips the removal. The context check covers destruction
// after the context is gone.
void TextureChangeHelper::Drop() {
  if (!workingName_.empty() && Context::installed()) app().textures().remove(workingName_);
  workingName_.clear();
  merged_.reset();
}

void TextureChangeHelper::onDestroy() { Drop(); }

eng::Status Shubiao::load(eng::Fields& f) {
  f.ref("helper", helper);
  return {};
}

void Shubiao::onUpdate(float) {
  TextureChangeHelper* h = helper.get();
  if (!mousedown || !h) return;
  auto& pointer = app().pointer();
  if (!pointer.held()) return;
  eng::Node* picture = h->_renderer.get();
  // Only what the pointer really touches: a picture covered by something else gets no stroke.
  eng::Node* hit = pointer.hit(pointer.position());
  // Besides the picture and its descendants, this component's own node may be under the pointer.
  // Forgetting the last point keeps a later return from painting a line across the gap.
  if (!picture || !hit || (hit != picture && !picture->isAncestorOf(hit) && hit != node())) {
    lastUv_.reset();
    return;
  }
  eng::Rect r = picture->localRect();
  if (r.w <= 0 || r.h <= 0) return;
  eng::Vec2 local = picture->worldToLocal(pointer.position());
  eng::Vec2 uv{(local.x - r.x) / r.w, (local.y - r.y) / r.h};
  if (uv.x < 0 || uv.y < 0 || uv.x > 1 || uv.y > 1) {
    lastUv_.reset();
    return;
  }
  int steps = 1;
  if (lastUv_) {
    float dx = (uv.x - lastUv_->x) * float(h->_width), dy = (uv.y - lastUv_->y) * float(h->_height);
    // With a radius of 10 the step is 5 texels, so a move of 42 texels takes 9 strokes. The cap of
    // 512 bounds the work of one frame.
    float step = std::max(1.f, float(h->_radius) / 2);
    steps = std::clamp(int(std::ceil(std::sqrt(dx * dx + dy * dy) / step)), 1, 512);
  }
  eng::Vec2 from = lastUv_.value_or(uv);
  // Starts at 1 because the previous sample was already painted; a first sample has from equal to
  // uv and makes one stroke.
  for (int k = 1; k <= steps; ++k) {
    float t = float(k) / float(steps);
    h->SetRayCheck({from.x + (uv.x - from.x) * t, from.y + (uv.y - from.y) * t});
  }
  lastUv_ = uv;
}

}  // namespace farm
