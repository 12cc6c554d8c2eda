#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/base/log.h"
#include "engine/render/prepare.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace eng {

float FontMeasurer::advance(char32_t cp, float fontSize) const {
  // Metrics at a fixed large size, scaled: layout stays independent of the output resolution.
  constexpr int kRef = 64;
  return fonts_.advance(cp, kRef) * fontSize / kRef;
}

float FontMeasurer::lineHeight(float fontSize) const {
  constexpr int kRef = 64;
  return fonts_.lineHeight(kRef) * fontSize / kRef;
}

namespace {
// 4 bytes a pixel in R, G, B order, or in B, G, R order (`swapped`), alpha or unused last.
bool frameLayout(Uint32 format, bool swapped) {
  return swapped ? format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_XRGB8888
                 : format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_XBGR8888;
}
}  // namespace

Renderer::Renderer(SDL_Renderer* r, SDL_Surface* target, SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts)
    : renderer_(r), target_(target), window_(window), sprites_(sprites), fonts_(fonts) {
  if (renderer_) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  if (target_) makeViews();
  // A window whose framebuffer keeps blue first (the X server's usual layout) gets a frame in
  // that order: every picture is kept with red and blue exchanged and every colour likewise,
  // which pixman, treating the channels alike, draws to the same result.
  if (window_ && !renderer_)
    if (SDL_Surface* shown = SDL_GetWindowSurface(window_)) swapped_ = frameLayout(shown->format->format, true);
  updateViewport();
}

Renderer::~Renderer() {
  for (auto* cache : {&sprites_cache_, &sized_, &silhouettes_})
    for (auto& [k, t] : *cache) freeTex(t);
  for (auto& [k, t] : text_cache_) freeTex(t);
  freeShadePairs();
  freeTarget();
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

void Renderer::freeTarget() {
  if (frame_) pixman_image_unref(frame_);
  if (frameSwapped_) pixman_image_unref(frameSwapped_);
  frame_ = frameSwapped_ = nullptr;
  if (target_ && ownTarget_) SDL_FreeSurface(target_);
  target_ = nullptr;
}

Status Renderer::makeTarget(int width, int height) {
  if (target_ && (!ownTarget_ || target_->w != width || target_->h != height)) freeTarget();
  ownTarget_ = true;
  if (!target_)
    target_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32,
                                             swapped_ ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888);
  if (!target_) return Error{std::string("frame surface: ") + SDL_GetError()};
  // Copied as it is into the window's framebuffer.
  SDL_SetSurfaceBlendMode(target_, SDL_BLENDMODE_NONE);
  makeViews();
  return {};
}

void Renderer::makeViews() {
  // The surface's bytes are R, G, B, A: pixman's a8b8g8r8 (or B, G, R, A, drawn as if they
  // were: swapped_). Its alpha stays 255 (the frame starts opaque), so straight and
  // premultiplied read the same.
  if (frame_) return;
  auto* bits = static_cast<uint32_t*>(target_->pixels);
  frame_ = pixman_image_create_bits(PIXMAN_a8b8g8r8, target_->w, target_->h, bits, target_->pitch);
  // The same pixels read with red and blue swapped: pixman's solid fills are only fast into
  // this order, and a solid colour is swapped as easily.
  frameSwapped_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, target_->w, target_->h, bits, target_->pitch);
}

void Renderer::attachWindow(SDL_Surface* shown) {
  if (shown == attached_ && shown->pixels == attachedPixels_ && target_ && (target_ == shown || ownTarget_) &&
      target_->w == shown->w && target_->h == shown->h)
    return;
  attached_ = shown;
  attachedPixels_ = shown->pixels;
  presentAll_ = true;
  if (frameLayout(shown->format->format, swapped_)) {
    // The window's framebuffer is the frame: no copy of it, nothing to copy on present.
    freeTarget();
    target_ = shown;
    ownTarget_ = false;
    makeViews();
    full_ = true;  // its pixels are not the last frame's
  } else if (Status made = makeTarget(shown->w, shown->h); !made) {
    log::error(made.error().message);
  }
}

namespace {
// Product of two bytes read as fractions of 255, rounded. 255 leaves the other factor unchanged,
// and 128 with 128 gives (16384 + 127) / 255 = 64.
uint8_t mul255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }
}  // namespace

Renderer::Tex Renderer::makeTex(Pixels&& px, bool smooth) {
  Tex t;
  t.smooth = smooth;
  int width = px.width, height = px.height;
  t.size = {float(width), float(height)};
  size_t n = size_t(width) * height;
  if (n == 0 || px.rgba.size() < n * 4) return t;
  if (swapped_)
    for (size_t i = 0; i < n * 4; i += 4) std::swap(px.rgba[i], px.rgba[i + 2]);
  const auto* words = reinterpret_cast<const uint32_t*>(px.rgba.data());
  uint32_t first = words[0], alphas = 0xffffffffu;
  bool uniform = true;
  for (size_t i = 0; i < n; ++i) {
    alphas &= words[i];
    uniform = uniform && words[i] == first;
  }
  t.opaque = (alphas >> 24) == 0xff;
  t.uniform = uniform;
  std::memcpy(t.pixel, px.rgba.data(), 4);
  if (t.uniform && px.premultiplied && t.pixel[3] != 0 && t.pixel[3] != 255)
    for (int k = 0; k < 3; ++k) t.pixel[k] = uint8_t(std::min(255, t.pixel[k] * 255 / t.pixel[3]));
  if (!target_) {
    px.unpremultiply();
    t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (t.texture) {
      SDL_UpdateTexture(t.texture, nullptr, px.rgba.data(), width * 4);
      SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
      if (smooth) SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    }
    return t;
  }
  if (!px.premultiplied) {
    uint8_t* d = px.rgba.data();
    for (size_t i = 0; i < n * 4; i += 4) {
      uint8_t a = d[i + 3];
      if (a == 255) continue;
      d[i] = mul255(d[i], a), d[i + 1] = mul255(d[i + 1], a), d[i + 2] = mul255(d[i + 2], a);
    }
  }
  // The picture's own buffer becomes the image's: nothing is copied.
  t.bits = std::move(px.rgba);
  t.image = pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height, reinterpret_cast<uint32_t*>(t.bits.data()),
                                     width * 4);
  return t;
}

// Drops the image before the buffer it reads, and resets the handles so that the entry can be
// filled again or freed twice. The size and the flags keep their values.
void Renderer::freeTex(Tex& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  if (t.image) pixman_image_unref(t.image);
  t.texture = nullptr;
  t.image = nullptr;
  t.bits = {};
}

// The reference renderer's texture of a picture (only text reaches here without one).
SDL_Texture* Renderer::sdlTexture(Tex& t) { return t.texture; }

Result<std::unique_ptr<Renderer>> Renderer::offscreen(int width, int height, SpriteStore& sprites,
                                                      FontLibrary& fonts) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return Error{std::string("off-screen surface: ") + SDL_GetError()};
  return std::unique_ptr<Renderer>(new Renderer(nullptr, s, nullptr, sprites, fonts));
}

Result<std::unique_ptr<Renderer>> Renderer::forWindow(SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts) {
  // The window system's own shared-memory framebuffer, not one SDL emulates with OpenGL: the
  // frame is drawn already, and a software GL would spend cores on every copy.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_Surface* shown = SDL_GetWindowSurface(window);
  if (!shown) return Error{std::string("window surface: ") + SDL_GetError()};
  auto r = std::unique_ptr<Renderer>(new Renderer(nullptr, nullptr, window, sprites, fonts));
  if (!r->target_) return Error{std::string("frame surface: ") + SDL_GetError()};
  return r;
}

Result<std::unique_ptr<Renderer>> Renderer::sdlReference(SDL_Window* window, SpriteStore& sprites,
                                                         FontLibrary& fonts) {
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return Error{std::string("renderer: ") + SDL_GetError()};
  return std::unique_ptr<Renderer>(new Renderer(r, nullptr, nullptr, sprites, fonts));
}

Vec2 Renderer::outputSize() const { return output_; }

bool Renderer::updateViewport() {
  Vec2 out = output_;
  if (window_ && !renderer_) {
    // A resized window has a new framebuffer; the frame follows it.
    if (SDL_Surface* shown = SDL_GetWindowSurface(window_)) {
      attachWindow(shown);
    } else if (!ownTarget_) {
      // SDL let the framebuffer go and could not make another: a frame of its own meanwhile.
      freeTarget();  // not the window's to free
      attached_ = nullptr;
      if (Status made = makeTarget(std::max(1, int(output_.x)), std::max(1, int(output_.y))); !made)
        log::error(made.error().message);
    }
  }
  if (target_) {
    out = {float(target_->w), float(target_->h)};
  } else {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    out = {float(w), float(h)};
  }
  bool changed = !(out == output_);
  output_ = out;
  scale_ = std::min(out.x / design_.x, out.y / design_.y);
  offset_ = {(out.x - design_.x * scale_) / 2, (out.y - design_.y * scale_) / 2};
  return changed;
}

// Canvas y grows upwards and pixel y downwards, hence the subtraction from the design height;
// toCanvas() undoes the same steps in reverse.
Vec2 Renderer::toPixel(Vec2 c) const { return {offset_.x + c.x * scale_, offset_.y + (design_.y - c.y) * scale_}; }

Vec2 Renderer::toCanvas(Vec2 p) const {
  return {(p.x - offset_.x) / scale_, design_.y - (p.y - offset_.y) / scale_};
}

void Renderer::setRuntimeTexture(const std::string& name, const Bitmap& image, bool smooth) {
  auto& t = sprites_cache_[name];
  freeTex(t);
  // Images keep a bottom-left origin; textures want the top row first.
  std::vector<uint8_t> rows(size_t(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      Rgba8 p = image.getPixel(x, image.height() - 1 - y);
      uint8_t* d = &rows[(size_t(y) * image.width() + x) * 4];
      d[0] = p.r, d[1] = p.g, d[2] = p.b, d[3] = p.a;
    }
  Pixels px;
  px.width = image.width();
  px.height = image.height();
  px.rgba = std::move(rows);
  t = makeTex(std::move(px), smooth);
  t.lastUsed = frameCount_;
  // Whatever shows the name shows other pixels now.
  full_ = true;
}

Renderer::Tex* Renderer::spriteTexture(const std::string& name, Vec2& size) {
  auto it = sprites_cache_.find(name);
  if (bank_) {
    if (const TextureBank::Entry* e = bank_->find(name)) {
      if (it == sprites_cache_.end() || it->second.generation != e->generation) {
        bool full = full_;
        setRuntimeTexture(name, *e->image, e->smooth);
        full_ = full;  // the look of the items that show it holds the generation
        it = sprites_cache_.find(name);
        it->second.generation = e->generation;
      }
    } else if (it != sprites_cache_.end() && it->second.generation != 0) {
      // The game destroyed the picture.
      freeTex(it->second);
      sprites_cache_.erase(it);
      size = {};
      return nullptr;
    }
  }
  if (it == sprites_cache_.end()) {
    Tex t;
    if (auto px = sprites_.takePixels(name)) {
      t = makeTex(std::move(*px), true);
      t.art = true;
    }
    it = sprites_cache_.emplace(name, std::move(t)).first;
  }
  it->second.lastUsed = frameCount_;
  size = it->second.size;
  return it->second.valid() ? &it->second : nullptr;
}

Renderer::Tex* Renderer::textTexture(const std::string& text, int pixelSize, Vec2& size) {
  auto key = std::make_pair(pixelSize, text);
  auto it = text_cache_.find(key);
  if (it == text_cache_.end()) {
    Tex t;
    if (TTF_Font* f = fonts_.font(pixelSize)) {
      // White glyphs, coloured per draw (in software: the coverage only).
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})) {
        t.size = {float(s->w), float(s->h)};
        if (!target_) {
          t.texture = SDL_CreateTextureFromSurface(renderer_, s);
          if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        } else if ((t.image = pixman_image_create_bits(PIXMAN_a8, s->w, s->h, nullptr, (s->w + 3) & ~3))) {
          t.coverage = true;
          t.smooth = false;
          auto* out = reinterpret_cast<uint8_t*>(pixman_image_get_data(t.image));
          int stride = pixman_image_get_stride(t.image);
          SDL_LockSurface(s);
          const SDL_PixelFormat* f = s->format;
          for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) out[size_t(y) * stride + x] = Uint8((row[x] & f->Amask) >> f->Ashift);
          }
          SDL_UnlockSurface(s);
        }
        SDL_FreeSurface(s);
      }
    }
    it = text_cache_.emplace(key, std::move(t)).first;
  }
  it->second.lastUsed = frameCount_;
  size = it->second.size;
  return it->second.valid() ? &it->second : nullptr;
}

namespace {

PixelRect boundsOf(const Vec2* p, int n) {
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (int i = 1; i < n; ++i) {
    x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
    y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
  }
  // Far outside the output is as good as the output's edge (and keeps the numbers small).
  auto clampi = [](float v) { return int(std::clamp(v, -30000.f, 30000.f)); };
  int ix0 = clampi(std::floor(x0)), iy0 = clampi(std::floor(y0));
  return {ix0, iy0, clampi(std::ceil(x1)) - ix0, clampi(std::ceil(y1)) - iy0};
}

pixman_color_t colour16(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Premultiplied 8-bit values widened so that pixman's narrowing gives them back exactly.
  return pixman_color_t{uint16_t(mul255(r, a) * 257), uint16_t(mul255(g, a) * 257), uint16_t(mul255(b, a) * 257),
                        uint16_t(a * 257)};
}

}  // namespace

// How software draws a quad: straight copies into whole pixels where the quad is axis-aligned
// (edges snapped, so neighbouring pieces of a nine-slice meet without a seam), else the
// picture mapped through the quad's affine transform.
bool Renderer::plan(const Tex& tex, const Vec2 p[4], const Vec2 uv[4], const uint8_t col[4], Plan& out) const {
  Vec2 across = p[2] - p[1], down = p[0] - p[1];
  int tw = int(tex.size.x), th = int(tex.size.y);
  float u0 = std::min(uv[1].x, uv[2].x), u1 = std::max(uv[1].x, uv[2].x);
  float v0 = std::min(uv[1].y, uv[0].y), v1 = std::max(uv[1].y, uv[0].y);
  int src[4] = {int(std::lround(u0 * tw)), int(std::lround(v0 * th)), int(std::lround((u1 - u0) * tw)),
                int(std::lround((v1 - v0) * th))};
  if (src[2] <= 0 || src[3] <= 0) return false;
  std::copy(src, src + 4, out.src);
  out.axis = std::fabs(across.y) < 1e-3f && std::fabs(down.x) < 1e-3f;
  bool straight = out.axis && across.x > 0 && down.y > 0;
  if (straight) {
    int x0 = int(std::round(p[1].x)), y0 = int(std::round(p[1].y));
    int w = int(std::round(p[2].x)) - x0, h = int(std::round(p[0].y)) - y0;
    // Within a pixel of the source size, copy 1:1: the unscaled copy is several times cheaper.
    if (std::abs(w - src[2]) <= 1 && std::abs(h - src[3]) <= 1) w = src[2], h = src[3];
    if (w <= 0 || h <= 0) return false;
    out.dest = {x0, y0, w, h};
    out.copy = composite(const_cast<Tex&>(tex), src[0], src[1], src[2], src[3], x0, y0, w, h, col, true);
    out.d[0] = {float(x0), float(y0)}, out.d[1] = {float(x0 + w), float(y0)}, out.d[2] = {float(x0), float(y0 + h)};
    out.s[0] = {0, 0}, out.s[1] = {float(src[2]), 0}, out.s[2] = {0, float(src[3])};
    return true;
  }
  out.copy = false;
  Vec2 d[4] = {p[1], p[2], p[0], p[3]};
  if (out.axis) {
    // Mirrored: snapped as well.
    for (Vec2& v : d) v = {std::round(v.x), std::round(v.y)};
  }
  out.d[0] = d[0], out.d[1] = d[1], out.d[2] = d[2];
  // The uv corners in the source rect's pixels.
  auto at = [&](Vec2 t) { return Vec2{t.x * tw - src[0], t.y * th - src[1]}; };
  out.s[0] = at(uv[1]), out.s[1] = at(uv[2]), out.s[2] = at(uv[0]);
  out.dest = boundsOf(d, 4);
  return !out.dest.empty();
}

void Renderer::quad(Tex* tex, const Vec2 canvas[4], const Vec2 uv[4], Color c) {
  auto u8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  const uint8_t col[4] = {u8(swapped_ ? c.b : c.r), u8(c.g), u8(swapped_ ? c.r : c.b), u8(c.a)};
  if (col[3] == 0 || !tex) return;
  // Corners in output pixels: bottom-left, top-left, top-right, bottom-right of the rect.
  Vec2 p[4];
  for (int i = 0; i < 4; ++i) p[i] = toPixel(canvas[i]);
  if (!target_) {
    sdlQuad(tex, p, uv, col);
    return;
  }
  Plan pl;
  if (!plan(*tex, p, uv, col, pl)) return;
  if (measuring_) {
    measured_ = measured_.unite(pl.dest);
    // A single opaque straight quad covers its pixels.
    bool opaque = col[3] == 255 && !tex->coverage && (tex->uniform ? tex->pixel[3] == 255 : tex->opaque);
    measuredCover_ = ++measuredQuads_ == 1 && opaque && pl.src[2] > 0 && (pl.copy || pl.axis) ? pl.dest : PixelRect{};
    // A single fill of one translucent colour (composite() paints it so) is a shade.
    measuredShade_ = false;
    if (measuredQuads_ == 1 && pl.copy && tex->uniform && !tex->coverage) {
      uint8_t a = mul255(tex->pixel[3], col[3]);
      measuredShade_ = a > 0 && a < 255;
      for (int k = 0; k < 3; ++k) measuredShadeColour_[k] = mul255(mul255(tex->pixel[k], col[k]), a);
      measuredShadeColour_[3] = a;
    }
    return;
  }
  softQuad(*tex, pl, col);
}

void Renderer::softQuad(Tex& tex, const Plan& pl, const uint8_t col[4]) {
  if (pl.copy) {
    composite(tex, pl.src[0], pl.src[1], pl.src[2], pl.src[3], pl.dest.x, pl.dest.y, pl.dest.w, pl.dest.h, col, false);
    return;
  }
  // The source rect as an image of its own, so that sampling stops at its edges; glyph masks
  // are always whole.
  int tw = int(tex.size.x), th = int(tex.size.y);
  bool whole = pl.src[0] == 0 && pl.src[1] == 0 && pl.src[2] == tw && pl.src[3] == th;
  pixman_image_t* src = tex.image;
  Vec2 shift;  // from the source rect's pixels to the image's
  if (!whole && !tex.coverage) {
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(tex.image));
    int stride = pixman_image_get_stride(tex.image);
    int sx = std::clamp(pl.src[0], 0, tw - 1), sy = std::clamp(pl.src[1], 0, th - 1);
    int sw = std::min(pl.src[2], tw - sx), sh = std::min(pl.src[3], th - sy);
    src = pixman_image_create_bits(PIXMAN_a8b8g8r8, sw, sh,
                                   reinterpret_cast<uint32_t*>(bits + size_t(sy) * stride + size_t(sx) * 4), stride);
  } else {
    pixman_image_ref(src);
    shift = {float(pl.src[0]), float(pl.src[1])};
  }
  // Output pixels to source pixels: the inverse of the map taking the source corners to the
  // quad's.
  double ex[2] = {pl.s[1].x - pl.s[0].x, pl.s[1].y - pl.s[0].y}, ey[2] = {pl.s[2].x - pl.s[0].x, pl.s[2].y - pl.s[0].y};
  double dx[2] = {pl.d[1].x - pl.d[0].x, pl.d[1].y - pl.d[0].y}, dy[2] = {pl.d[2].x - pl.d[0].x, pl.d[2].y - pl.d[0].y};
  double det = dx[0] * dy[1] - dy[0] * dx[1];
  if (std::fabs(det) < 1e-9) {
    pixman_image_unref(src);
    return;
  }
  // D^-1 = [dy1 -dy0; -dx1 dx0] / det (columns dx, dy), T = E D^-1 (columns ex, ey).
  double inv[2][2] = {{dy[1] / det, -dy[0] / det}, {-dx[1] / det, dx[0] / det}};
  double t00 = ex[0] * inv[0][0] + ey[0] * inv[1][0], t01 = ex[0] * inv[0][1] + ey[0] * inv[1][1];
  double t10 = ex[1] * inv[0][0] + ey[1] * inv[1][0], t11 = ex[1] * inv[0][1] + ey[1] * inv[1][1];
  pixman_f_transform ft;
  ft.m[0][0] = t00, ft.m[0][1] = t01, ft.m[0][2] = pl.s[0].x + shift.x - t00 * pl.d[0].x - t01 * pl.d[0].y;
  ft.m[1][0] = t10, ft.m[1][1] = t11, ft.m[1][2] = pl.s[0].y + shift.y - t10 * pl.d[0].x - t11 * pl.d[0].y;
  ft.m[2][0] = 0, ft.m[2][1] = 0, ft.m[2][2] = 1;
  pixman_transform_t xf;
  if (!pixman_transform_from_pixman_f_transform(&xf, &ft)) {  // shrunk past what 16.16 holds
    pixman_image_unref(src);
    return;
  }
  pixman_image_set_transform(src, &xf);
  pixman_image_set_filter(src, tex.smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  // Straight edges keep their last pixels; turned ones fade out over half a pixel.
  pixman_image_set_repeat(src, pl.axis ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
  PixelRect d = pl.dest.intersect({0, 0, target_->w, target_->h});
  bool white = col[0] == 255 && col[1] == 255 && col[2] == 255;
  if (!d.empty()) {
    if (tex.coverage) {
      pixman_color_t c = colour16(col[0], col[1], col[2], col[3]);
      pixman_image_t* solid = pixman_image_create_solid_fill(&c);
      pixman_image_composite32(PIXMAN_OP_OVER, solid, src, frame_, 0, 0, d.x, d.y, d.x, d.y, d.w, d.h);
      pixman_image_unref(solid);
    } else if (white && col[3] == 255) {
      pixman_op_t op = pl.axis && tex.opaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
      pixman_image_composite32(op, src, nullptr, frame_, d.x, d.y, 0, 0, d.x, d.y, d.w, d.h);
    } else if (white) {
      pixman_color_t a = colour16(255, 255, 255, col[3]);
      pixman_image_t* mask = pixman_image_create_solid_fill(&a);
      pixman_image_composite32(PIXMAN_OP_OVER, src, mask, frame_, d.x, d.y, 0, 0, d.x, d.y, d.w, d.h);
      pixman_image_unref(mask);
    } else {
      // Tinted: the frame keeps 1 - alpha of itself, then the picture times the colour is
      // added, channel by channel.
      pixman_color_t a = colour16(255, 255, 255, col[3]);
      pixman_image_t* mask = pixman_image_create_solid_fill(&a);
      pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, src, mask, frame_, d.x, d.y, 0, 0, d.x, d.y, d.w, d.h);
      pixman_image_unref(mask);
      pixman_color_t t = colour16(col[0], col[1], col[2], col[3]);
      pixman_image_t* tint = pixman_image_create_solid_fill(&t);
      pixman_image_set_component_alpha(tint, 1);
      pixman_image_composite32(PIXMAN_OP_ADD, src, tint, frame_, d.x, d.y, 0, 0, d.x, d.y, d.w, d.h);
      pixman_image_unref(tint);
    }
  }
  pixman_image_set_transform(src, nullptr);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  pixman_image_unref(src);
}

// The reference renderer: SDL draws every quad.
void Renderer::sdlQuad(Tex* tex, const Vec2 p[4], const Vec2 uv[4], const uint8_t c[4]) {
  SDL_Color col{c[0], c[1], c[2], c[3]};
  Vec2 across = p[2] - p[1], down = p[0] - p[1];
  float w = std::sqrt(across.x * across.x + across.y * across.y);
  float h = std::sqrt(down.x * down.x + down.y * down.y);
  bool rectangular = std::fabs(across.x * down.x + across.y * down.y) < 1e-3f * (w * h + 1);
  if (rectangular && w > 0 && h > 0) {
    // The common case goes through the renderer's copy path: exact for large textures, where
    // the software triangle rasteriser loses precision.
    float angle = std::atan2(across.y, across.x) * 180.f / kPi;
    Vec2 centre = (p[0] + p[2]) * 0.5f;
    SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
    // A mirrored rect (negative scale on one axis) flips vertically after the rotation.
    bool mirrored = across.x * down.y - across.y * down.x < 0;
    int tw = int(tex->size.x), th = int(tex->size.y);
    float u0 = std::min(uv[1].x, uv[2].x), u1 = std::max(uv[1].x, uv[2].x);
    float v0 = std::min(uv[1].y, uv[0].y), v1 = std::max(uv[1].y, uv[0].y);
    SDL_Rect src{int(std::lround(u0 * tw)), int(std::lround(v0 * th)), int(std::lround((u1 - u0) * tw)),
                 int(std::lround((v1 - v0) * th))};
    if (src.w <= 0 || src.h <= 0) return;
    bool straight = std::fabs(angle) < 1e-3f && !mirrored;
    SDL_FRect snapped = dst;
    if (straight) {
      float x0 = std::round(dst.x), y0 = std::round(dst.y);
      snapped = {x0, y0, std::round(dst.x + dst.w) - x0, std::round(dst.y + dst.h) - y0};
      if (std::fabs(snapped.w - src.w) <= 1 && std::fabs(snapped.h - src.h) <= 1) {
        snapped.w = float(src.w);
        snapped.h = float(src.h);
      }
    }
    SDL_Texture* t = sdlTexture(*tex);
    if (!t) return;
    SDL_SetTextureColorMod(t, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(t, col.a);
    SDL_SetTextureBlendMode(t, col.a == 255 && tex->opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (straight)
      SDL_RenderCopyF(renderer_, t, &src, &snapped);
    else
      SDL_RenderCopyExF(renderer_, t, &src, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    return;
  }
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = {p[i].x, p[i].y};
    v[i].color = col;
    v[i].tex_coord = {uv[i].x, uv[i].y};
  }
  static const int idx[6] = {0, 1, 2, 2, 3, 0};
  SDL_RenderGeometry(renderer_, sdlTexture(*tex), v, 4, idx, 6);
}

bool Renderer::composite(Tex& tex, int srcX, int srcY, int srcW, int srcH, int x, int y, int w, int h,
                         const uint8_t col[4], bool onlyCheck) const {
  if (!tex.image || w <= 0 || h <= 0) return false;
  bool white = col[0] == 255 && col[1] == 255 && col[2] == 255;
  bool unscaled = w == srcW && h == srcH;
  (void)srcX, (void)srcY;
  if (!tex.uniform && !(unscaled && (white || tex.coverage))) return false;
  if (onlyCheck) return true;
  // Inside the output; the clip region does the rest.
  int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, target_->w), y1 = std::min(y + h, target_->h);
  if (x0 >= x1 || y0 >= y1) return true;
  if (tex.uniform && !tex.coverage) {
    uint8_t a = mul255(tex.pixel[3], col[3]);
    if (a == 0) return true;
    pixman_color_t c = colour16(mul255(tex.pixel[2], col[2]), mul255(tex.pixel[1], col[1]), mul255(tex.pixel[0], col[0]), a);
    pixman_rectangle16_t r{int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)};
    pixman_image_fill_rectangles(a == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, frameSwapped_, &c, 1, &r);
    return true;
  }
  int sx = srcX + (x0 - x), sy = srcY + (y0 - y);
  if (tex.coverage) {
    pixman_color_t c = colour16(col[0], col[1], col[2], col[3]);
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, tex.image, frame_, 0, 0, sx, sy, x0, y0, x1 - x0, y1 - y0);
    pixman_image_unref(solid);
    return true;
  }
  if (col[3] == 255) {
    pixman_image_composite32(tex.opaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, tex.image, nullptr, frame_, sx, sy, 0, 0, x0,
                             y0, x1 - x0, y1 - y0);
    return true;
  }
  pixman_color_t a = colour16(255, 255, 255, col[3]);
  pixman_image_t* mask = pixman_image_create_solid_fill(&a);
  pixman_image_composite32(PIXMAN_OP_OVER, tex.image, mask, frame_, sx, sy, 0, 0, x0, y0, x1 - x0, y1 - y0);
  pixman_image_unref(mask);
  return true;
}

PixelRect Renderer::clipPixels(const DrawItem& item) const {
  if (!item.clipped) return {-30000, -30000, 60000, 60000};
  Vec2 a = toPixel({item.clip.x, item.clip.y + item.clip.h});
  Vec2 b = toPixel({item.clip.x + item.clip.w, item.clip.y});
  int x0 = int(std::floor(a.x)), y0 = int(std::floor(a.y));
  return {x0, y0, int(std::ceil(b.x)) - x0, int(std::ceil(b.y)) - y0};
}

void Renderer::setClip(const DrawItem& item) {
  if (!item.clipped) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  PixelRect c = clipPixels(item);
  SDL_Rect r{c.x, c.y, c.w, c.h};
  SDL_RenderSetClipRect(renderer_, &r);
}

void Renderer::drawImage(const DrawItem& item, bool stable) {
  auto* img = static_cast<Image*>(item.graphic);
  const Node& n = *item.node;
  Rect r{-item.size.x * n.pivot().x, -item.size.y * n.pivot().y, item.size.x, item.size.y};
  if (r.w <= 0 || r.h <= 0) return;
  // No sprite draws nothing (the image still takes hits); solid panels use the "white" sprite.
  if (img->sprite().empty()) return;
  Vec2 ts{1, 1};
  Tex* tex = spriteTexture(img->sprite(), ts);
  if (!tex) return;  // a missing sprite was logged when it was looked up
  if (img->preserveAspect() && ts.x > 0 && ts.y > 0) {
    float k = std::min(r.w / ts.x, r.h / ts.y);
    float w = ts.x * k, h = ts.y * k;
    r = {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
  }
  Color c = item.color;
  mesh_.clear();
  bool modified = false;
  const GraphicEffect* effect = graphicEffect(n);
  if (effect) modified = effect->modifyMesh(*img, r, SpriteMeta{ts, img->effectiveBorder()}, mesh_);
  if (!modified) buildImageMesh(*img, r, ts, true);
  if (mesh_.empty()) return;
  Vec2 p[4];
  // Run-time pictures have no vector source to redraw at another size, and a uniform one (a
  // plain panel) is a fill at any size: redrawing it would only hold a copy as big as it shows.
  if (!modified && !tex->uniform && img->type() == ImageType::Simple && !(bank_ && bank_->contains(img->sprite()))) {
    for (int i = 0; i < 4; ++i) p[i] = item.world.apply(mesh_[0].pos[i]);
    if (Tex* sized = sizedTexture(img->sprite(), p, ts, stable)) tex = sized;
  }
  std::optional<GraphicOutline> outline = effect ? effect->outline() : std::nullopt;
  if (outline)
    if (Tex* shape = silhouetteTexture(img->sprite())) {
      Color oc = outline->color;
      oc.a *= c.a;
      float w = outline->width;
      for (int k = 0; k < 8; ++k) {
        Vec2 d{std::cos(k * kPi / 4) * w, std::sin(k * kPi / 4) * w};
        for (const MeshQuad& q : mesh_) {
          for (int i = 0; i < 4; ++i) p[i] = item.world.apply(q.pos[i]) + d;
          quad(shape, p, q.uv, oc);
        }
      }
    }
  for (const MeshQuad& q : mesh_) {
    for (int i = 0; i < 4; ++i) p[i] = item.world.apply(q.pos[i]);
    quad(tex, p, q.uv, c);
  }
}

// Appends the image's quads to mesh_ in the node's local units, with corners in the order quad()
// expects. An empty fill adds nothing, and a sliced image without a border or a texture becomes
// one stretched quad.
void Renderer::buildImageMesh(const Image& image, const Rect& r, Vec2 ts, bool haveTexture) {
  const Image* img = &image;
  if (img->type() == ImageType::Sliced && haveTexture) {
    Border b = img->effectiveBorder();
    if (!b.isZero()) {
      // Nine quads: the corners keep their pixel size (in canvas units), edges and centre stretch.
      float xs[4] = {0, b.left, r.w - b.right, r.w};
      float ys[4] = {0, b.bottom, r.h - b.top, r.h};
      // Borders wider than the rect share it in proportion: left 30 and right 10 in a width of 20
      // meet at 20 * 30 / 40 = 15, and the middle column shrinks to nothing.
      if (xs[1] > xs[2]) xs[1] = xs[2] = r.w * b.left / std::max(1.f, b.left + b.right);
      if (ys[1] > ys[2]) ys[1] = ys[2] = r.h * b.bottom / std::max(1.f, b.bottom + b.top);
      // Borders become fractions of the picture, so 16 pixels of 64 give 0.25. `vs` runs from 1 to
      // 0 because `ys` rises from the bottom while texture rows count from the top.
      float us[4] = {0, b.left / ts.x, 1 - b.right / ts.x, 1};
      float vs[4] = {1, 1 - b.bottom / ts.y, b.top / ts.y, 0};
      for (int yi = 0; yi < 3; ++yi)
        for (int xi = 0; xi < 3; ++xi) {
          mesh_.push_back({{{r.x + xs[xi], r.y + ys[yi]}, {r.x + xs[xi], r.y + ys[yi + 1]},
                            {r.x + xs[xi + 1], r.y + ys[yi + 1]}, {r.x + xs[xi + 1], r.y + ys[yi]}},
                           {{us[xi], vs[yi]}, {us[xi], vs[yi + 1]}, {us[xi + 1], vs[yi + 1]}, {us[xi + 1], vs[yi]}}});
        }
      return;
    }
  }
  float fx0 = 0, fx1 = 1, fy0 = 0, fy1 = 1;
  if (img->type() == ImageType::Filled) {
    // Position and texture coordinates are cut by the same fraction, so the picture is cropped and
    // not squeezed. An amount of 0.25 from the far end shows only the last quarter, from 0.75 to
    // 1.
    float f = img->fillAmount();
    if (f <= 0) return;
    bool fromEnd = img->fillOrigin() != 0;
    if (img->fillMethod() == FillMethod::Vertical) {
      if (fromEnd) {
        fy0 = 1 - f;
      } else {
        fy1 = f;
      }
    } else {
      // Radial fills are drawn as horizontal ones: nothing in the game uses them.
      if (fromEnd) {
        fx0 = 1 - f;
      } else {
        fx1 = f;
      }
    }
  }
  auto at = [&](float fx, float fy) { return Vec2{r.x + r.w * fx, r.y + r.h * fy}; };
  mesh_.push_back({{at(fx0, fy0), at(fx0, fy1), at(fx1, fy1), at(fx1, fy0)},
                   {{fx0, 1 - fy0}, {fx0, 1 - fy1}, {fx1, 1 - fy1}, {fx1, 1 - fy0}}});
}

// Makes a white copy of the sprite at its native size that keeps the alpha, so the tint alone
// decides the outline's colour. It is made once per name.
Renderer::Tex* Renderer::silhouetteTexture(const std::string& name) {
  if (auto it = silhouettes_.find(name); it != silhouettes_.end()) return it->second.valid() ? &it->second : nullptr;
  Tex t;
  if (auto meta = sprites_.sprite(name)) {
    auto px = sprites_.rasteriseAt(name, int(meta->pixelSize.x), int(meta->pixelSize.y));
    if (px) {
      // White at partial alpha is only valid as a straight colour, so premultiplied pixels are
      // converted before their channels are overwritten.
      if (px->premultiplied) px->unpremultiply();
      for (size_t k = 0; k + 3 < px->rgba.size(); k += 4) px->rgba[k] = px->rgba[k + 1] = px->rgba[k + 2] = 255;
      t = makeTex(std::move(*px), true);
    }
  }
  Tex& kept = silhouettes_.emplace(name, std::move(t)).first->second;  // a failure is remembered as nothing
  return kept.valid() ? &kept : nullptr;
}

Renderer::Tex* Renderer::sizedTexture(const std::string& name, const Vec2 canvas[4], Vec2 nativeSize, bool stable) {
  Vec2 tl = toPixel(canvas[1]), tr = toPixel(canvas[2]), bl = toPixel(canvas[0]);
  if (std::fabs(tl.x - bl.x) > 1e-3f || std::fabs(tl.y - tr.y) > 1e-3f) return nullptr;  // rotated
  int w = int(std::lround(tr.x) - std::lround(tl.x)), h = int(std::lround(bl.y) - std::lround(tl.y));
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || (w == int(nativeSize.x) && h == int(nativeSize.y))) return nullptr;
  // Only sizes that hold from one frame to the next are redrawn: a tween changes the size
  // every frame and keeps the scaled picture, and so does a picture's first frame. The copy
  // replaces it on the next frame.
  // A size asked for ahead (the scene's art) is as good as a stable one.
  if (!stable && !sprites_.preparing(name, w, h)) {
    sprites_.prepareAt(name, w, h, true);  // drawn by a worker until the next frame wants it
    unsettled_ = unsettled_ || sprites_.sprite(name).has_value();
    return nullptr;
  }
  std::string key = name + "@" + std::to_string(w) + "x" + std::to_string(h);
  if (auto it = sized_.find(key); it != sized_.end()) {
    it->second.lastUsed = frameCount_;
    return it->second.valid() ? &it->second : nullptr;
  }
  auto px = sprites_.rasteriseAt(name, w, h);
  Tex t;
  if (px) t = makeTex(std::move(*px), true);
  t.art = true;
  t.size = {float(w), float(h)};
  t.lastUsed = frameCount_;
  Tex& kept = sized_.emplace(key, std::move(t)).first->second;  // a failure is remembered as nothing
  return kept.valid() ? &kept : nullptr;
}

void Renderer::drawText(const World& world, const DrawItem& item) {
  auto* text = static_cast<Text*>(item.graphic);
  if (text->text().empty()) return;
  const Node& n = *item.node;
  Rect r{-item.size.x * n.pivot().x, -item.size.y * n.pivot().y, item.size.x, item.size.y};
  TextLayout lay = text->layout(textMeasurer(world));
  Vec2 align = alignmentFactors(text->alignment());
  float top = r.y + r.h - (r.h - lay.height) * align.y;
  int px = std::max(1, int(std::lround(lay.fontSize * scale_)));
  Color base = item.color;
  auto drawRuns = [&](Vec2 shift, std::optional<Color> force) {
    for (auto& line : lay.lines)
      for (auto& run : line.runs) {
        if (run.text.empty()) continue;
        Vec2 ts;
        Tex* tex = textTexture(run.text, px, ts);
        if (!tex) continue;
        float w = ts.x / scale_, h = ts.y / scale_;
        float x = r.x + run.x + shift.x;
        float yTop = top - line.top + shift.y;
        // Centre the glyph box on the layout's line box.
        yTop -= (lay.lineHeight - h) / 2;
        Vec2 p[4] = {item.world.apply({x, yTop - h}), item.world.apply({x, yTop}), item.world.apply({x + w, yTop}),
                     item.world.apply({x + w, yTop - h})};
        Vec2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        Color c = force ? *force : (run.color ? *run.color : base);
        if (!force && run.color) c.a *= base.a;
        quad(tex, p, uv, c);
      }
  };
  if (text->outline().enabled) {
    Color oc = text->outline().color;
    oc.a *= base.a;
    float w = text->outline().width;
    for (Vec2 d : {Vec2{-w, 0}, Vec2{w, 0}, Vec2{0, -w}, Vec2{0, w}}) drawRuns(d, oc);
  }
  drawRuns({0, 0}, std::nullopt);
}

void Renderer::drawItem(const World& world, const DrawItem& item, bool stable) {
  if (!item.paint) return;
  if (item.clipped && (item.clip.w <= 0 || item.clip.h <= 0)) return;
  if (renderer_) setClip(item);
  if (item.graphic->kinds() & uikind::Image)
    drawImage(item, stable);
  else if (item.graphic->kinds() & uikind::Text)
    drawText(world, item);
}

bool Renderer::Tracked::sameLook(const Tracked& o) const {
  return serial == o.serial && look == o.look && world == o.world && size == o.size && pivot == o.pivot &&
         color == o.color && clipped == o.clipped && (!clipped || clip == o.clip) && paint == o.paint &&
         effect == o.effect && outlineWidth == o.outlineWidth && outlineColor == o.outlineColor &&
         bankGeneration == o.bankGeneration;
}

void Renderer::measure(const World& world, const DrawItem& item, Tracked& t) {
  measuring_ = true;
  measured_ = measuredCover_ = {};
  measuredQuads_ = 0;
  measuredShade_ = false;
  unsettled_ = false;
  drawItem(world, item, t.stable);
  measuring_ = false;
  PixelRect clip = clipPixels(item);
  t.bounds = measured_.intersect(clip);
  // Only simple pictures are one quad over their rect; an effect draws more than it says.
  auto* img = item.graphic->kinds() & uikind::Image ? static_cast<Image*>(item.graphic) : nullptr;
  bool plain = img && img->type() == ImageType::Simple && !t.effect && measuredQuads_ == 1;
  t.cover = plain ? measuredCover_.intersect(clip) : PixelRect{};
  t.shade = plain && measuredShade_ && !t.bounds.empty();
  std::memcpy(t.shadeColour, measuredShadeColour_, 4);
  t.unsettled = unsettled_;
}

void Renderer::track(const World& world, const std::vector<DrawItem>& items, bool full) {
  damage_.reset(int(output_.x), int(output_.y));
  if (full) damage_.addAll();
  tracking_.resize(items.size());
  matched_.assign(tracked_.size(), -1);
  bool indexed = false;
  // Clean items matched to the last frame, in this frame's order: (index now, index then).
  std::vector<std::pair<int, int>>& order = orderScratch_;
  order.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    Tracked& t = tracking_[i];
    t = Tracked{};
    t.serial = item.graphic->drawSerial();
    t.look = item.graphic->lookVersion();
    t.world = item.world;
    t.size = item.size;
    t.pivot = item.node->pivot();
    t.color = item.color;
    t.clipped = item.clipped;
    t.clip = item.clip;
    t.paint = item.paint;
    if (const GraphicEffect* e = graphicEffect(*item.node)) {
      t.effect = e;
      if (auto o = e->outline()) t.outlineColor = o->color, t.outlineWidth = o->width;
    }
    if (bank_ && bank_->size() && (item.graphic->kinds() & uikind::Image))
      if (const TextureBank::Entry* e = bank_->find(static_cast<Image*>(item.graphic)->sprite()))
        t.bankGeneration = e->generation;
    // The same graphic in the last frame: mostly at the same index.
    int j = -1;
    if (i < tracked_.size() && tracked_[i].serial == t.serial) {
      j = int(i);
    } else {
      if (!indexed) {
        trackedIndex_.clear();
        for (size_t k = 0; k < tracked_.size(); ++k) trackedIndex_.emplace(tracked_[k].serial, int(k));
        indexed = true;
      }
      if (auto it = trackedIndex_.find(t.serial); it != trackedIndex_.end()) j = it->second;
    }
    const Tracked* was = j >= 0 ? &tracked_[size_t(j)] : nullptr;
    if (j >= 0) matched_[size_t(j)] = int(i);
    t.stable = was && was->size == t.size && was->world.a == t.world.a && was->world.b == t.world.b &&
               was->world.c == t.world.c && was->world.d == t.world.d;
    if (was && !full && !was->unsettled && t.sameLook(*was)) {
      t.bounds = was->bounds;
      t.cover = was->cover;
      t.shade = was->shade;
      std::memcpy(t.shadeColour, was->shadeColour, 4);
      order.emplace_back(int(i), j);
      continue;
    }
    if (!target_) continue;  // the reference renderer redraws everything anyway
    measure(world, item, t);
    if (!full) {
      damage_.add(t.bounds);
      if (was) damage_.add(was->bounds);
    }
  }
  if (!full) {
    for (size_t k = 0; k < tracked_.size(); ++k)
      if (matched_[k] < 0) damage_.add(tracked_[k].bounds);
    // Clean items that changed places in the drawing order: those off the longest run that
    // kept its order are redrawn.
    bool inOrder = true;
    for (size_t k = 1; k < order.size() && inOrder; ++k) inOrder = order[k - 1].second < order[k].second;
    if (!inOrder) {
      std::vector<int> tails, tailAt, prev(order.size(), -1);
      for (size_t k = 0; k < order.size(); ++k) {
        int v = order[k].second;
        auto pos = std::lower_bound(tails.begin(), tails.end(), v) - tails.begin();
        if (size_t(pos) == tails.size()) {
          tails.push_back(v);
          tailAt.push_back(int(k));
        } else {
          tails[size_t(pos)] = v;
          tailAt[size_t(pos)] = int(k);
        }
        prev[k] = pos > 0 ? tailAt[size_t(pos - 1)] : -1;
      }
      std::vector<char> kept(order.size(), 0);
      for (int k = tailAt.empty() ? -1 : tailAt.back(); k >= 0; k = prev[size_t(k)]) kept[size_t(k)] = 1;
      for (size_t k = 0; k < order.size(); ++k)
        if (!kept[k]) damage_.add(tracking_[size_t(order[k].first)].bounds);
    }
  }
  tracked_.swap(tracking_);
}

void Renderer::freeShadePairs() {
  for (ShadePair& p : shadePairs_) {
    pixman_region32_fini(p.joint);
    delete p.joint;
  }
  shadePairs_.clear();
}

void Renderer::pairShades(int from) {
  freeShadePairs();
  // Each shade pairs with the nearest unpaired one below it; what is painted between them (a
  // panel) is where both are still drawn, each in its place in the order.
  int lower = -1;
  pixman_region32_t between;
  pixman_region32_init(&between);
  for (int i = from; i < int(tracked_.size()); ++i) {
    const Tracked& t = tracked_[size_t(i)];
    if (t.bounds.empty()) continue;
    if (!t.shade) {
      if (lower >= 0) pixman_region32_union_rect(&between, &between, t.bounds.x, t.bounds.y, t.bounds.w, t.bounds.h);
      continue;
    }
    if (lower >= 0) {
      const Tracked& l = tracked_[size_t(lower)];
      PixelRect both = l.bounds.intersect(t.bounds);
      auto* joint = new pixman_region32_t;
      pixman_region32_init_rect(joint, both.x, both.y, unsigned(std::max(0, both.w)), unsigned(std::max(0, both.h)));
      pixman_region32_subtract(joint, joint, &between);
      if (pixman_region32_not_empty(joint)) {
        // Lower then upper over the same pixel, OVER each time: the upper plus what the lower
        // leaves through it.
        ShadePair p{lower, i, joint, {}};
        uint8_t keep = uint8_t(255 - t.shadeColour[3]);
        for (int k = 0; k < 4; ++k) p.colour[k] = uint8_t(std::min(255, t.shadeColour[k] + mul255(l.shadeColour[k], keep)));
        shadePairs_.push_back(p);
        lower = -1;
        pixman_region32_clear(&between);
        continue;
      }
      pixman_region32_fini(joint);
      delete joint;
    }
    lower = i;
    pixman_region32_clear(&between);
  }
  pixman_region32_fini(&between);
}

void Renderer::drawClipped(const World& world, const DrawItem& item, bool stable, pixman_region32_t* region) {
  if (!pixman_region32_not_empty(region)) return;
  pixman_image_set_clip_region32(frame_, region);
  pixman_image_set_clip_region32(frameSwapped_, region);
  drawItem(world, item, stable);
}

void Renderer::drawAll(const World& world, const std::vector<DrawItem>& items) {
  const std::vector<PixelRect>& rects = damage_.rects();
  // Per rectangle, the last item that paints all of it opaquely: nothing under it is drawn
  // there, nor cleared first.
  firstDrawn_.assign(rects.size(), -1);
  int lowest = int(items.size());
  for (size_t r = 0; r < rects.size(); ++r) {
    for (size_t i = items.size(); i-- > 0;)
      if (tracked_[i].cover.contains(rects[r])) {
        firstDrawn_[r] = int(i);
        break;
      }
    lowest = std::min(lowest, std::max(firstDrawn_[r], 0));
    if (firstDrawn_[r] < 0) {
      pixman_color_t black{0, 0, 0, 0xffff};
      const PixelRect& c = rects[r];
      pixman_box32_t box{c.x, c.y, c.x + c.w, c.y + c.h};
      pixman_image_fill_boxes(PIXMAN_OP_SRC, frameSwapped_, &black, 1, &box);
    }
  }
  // A rectangle whose cover lies between two paired shades is not in their joint pixels (the
  // cover is painted between them), so the pair holds wherever the lower one is drawn.
  pairShades(lowest);
  size_t nextPair = 0;  // by lower index
  std::vector<const ShadePair*>& upperOf = upperScratch_;
  upperOf.assign(shadePairs_.empty() ? 0 : items.size(), nullptr);
  for (const ShadePair& p : shadePairs_) upperOf[size_t(p.upper)] = &p;
  std::vector<pixman_box32_t>& boxes = boxScratch_;
  pixman_region32_t region, part;
  pixman_region32_init(&part);
  for (size_t i = size_t(lowest); i < items.size(); ++i) {
    const Tracked& t = tracked_[i];
    if (t.bounds.empty()) continue;
    boxes.clear();
    for (size_t r = 0; r < rects.size(); ++r) {
      if (firstDrawn_[r] > int(i)) continue;
      PixelRect c = rects[r].intersect(t.bounds);
      if (!c.empty()) boxes.push_back({c.x, c.y, c.x + c.w, c.y + c.h});
    }
    if (boxes.empty()) continue;
    pixman_region32_init_rects(&region, boxes.data(), int(boxes.size()));
    while (nextPair < shadePairs_.size() && shadePairs_[nextPair].lower < int(i)) ++nextPair;
    if (nextPair < shadePairs_.size() && shadePairs_[nextPair].lower == int(i)) {
      // The lower shade: the joint pixels in the two shades' colour at once, the rest as itself.
      const ShadePair& p = shadePairs_[nextPair];
      pixman_region32_intersect(&part, &region, p.joint);
      int n = 0;
      const pixman_box32_t* b = pixman_region32_rectangles(&part, &n);
      // The frame read with red and blue swapped, as composite() fills.
      pixman_color_t c{uint16_t(p.colour[2] * 257), uint16_t(p.colour[1] * 257), uint16_t(p.colour[0] * 257),
                       uint16_t(p.colour[3] * 257)};
      pixman_image_set_clip_region32(frameSwapped_, nullptr);  // the boxes are the clip
      if (n > 0) pixman_image_fill_boxes(PIXMAN_OP_OVER, frameSwapped_, &c, n, b);
      pixman_region32_subtract(&region, &region, p.joint);
    } else if (const ShadePair* p = upperOf.empty() ? nullptr : upperOf[i]) {
      pixman_region32_subtract(&region, &region, p->joint);  // drawn with the lower one
    }
    drawClipped(world, items[i], t.stable, &region);
    pixman_region32_fini(&region);
  }
  pixman_region32_fini(&part);
  pixman_image_set_clip_region32(frame_, nullptr);
  pixman_image_set_clip_region32(frameSwapped_, nullptr);
}

void Renderer::render(const World& world) {
  full_ = true;
  renderChanges(world);
}

bool Renderer::renderChanges(const World& world) {
  if (updateViewport()) full_ = true;
  if (world.currentScene() != preparedScene_) {  // a new scene: all its art drawn ahead
    preparedScene_ = world.currentScene();
    prepareWorldArt(world, sprites_, scale_, offset_);
  }
  const std::vector<DrawItem>& items = drawList_.build(world);
  dropUnshown(items);
  if (!target_) {
    // The reference renderer draws everything, every time.
    ++frameCount_;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    track(world, items, true);  // for each item's stability
    for (size_t i = 0; i < items.size(); ++i) drawItem(world, items[i], tracked_[i].stable);
    SDL_RenderSetClipRect(renderer_, nullptr);
    return true;
  }
  bool full = full_;
  full_ = false;
  track(world, items, full);
  if (damage_.empty()) return false;
  ++frameCount_;
  drawAll(world, items);
  for (const PixelRect& r : damage_.rects()) unshown_.add(r);
  evictUnused();
  return true;
}

void Renderer::dropUnshown(const std::vector<DrawItem>& items) {
  size_t kept = 0;
  for (auto* cache : {&sprites_cache_, &sized_})
    for (auto& [name, t] : *cache)
      if (t.art) kept += t.bits.size();
  if (kept <= kArtBudget) return;
  // Before this frame loads anything: what it shows next is not held beside what it no longer shows.
  std::set<std::string_view> shown;
  for (const DrawItem& item : items)
    if (item.graphic->kinds() & uikind::Image) shown.insert(static_cast<const Image*>(item.graphic)->sprite());
  for (auto* cache : {&sprites_cache_, &sized_})
    for (auto it = cache->begin(); it != cache->end();) {
      std::string_view name = it->first;
      if (cache == &sized_) name = name.substr(0, name.rfind('@'));
      if (!it->second.art || shown.count(name)) {
        ++it;
        continue;
      }
      freeTex(it->second);
      if (cache == &sprites_cache_) sprites_.giveBack(name);  // read again if it shows again
      it = cache->erase(it);
    }
}

// Pictures and texts unused for a while are dropped so changing counters do not pile up.
void Renderer::evictUnused() {
  if (frameCount_ % 300 != 0) return;
  for (auto it = sized_.begin(); it != sized_.end();) {
    if (frameCount_ - it->second.lastUsed > 300) {
      freeTex(it->second);
      it = sized_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = text_cache_.begin(); it != text_cache_.end();) {
    if (frameCount_ - it->second.lastUsed > 300) {
      freeTex(it->second);
      it = text_cache_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::present() {
  if (renderer_) {
    SDL_RenderPresent(renderer_);
    return;
  }
  if (!window_) return;
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (!shown) return;
  if (presentAll_) {
    unshown_.reset(target_->w, target_->h);
    unshown_.addAll();
    presentAll_ = false;
  }
  if (unshown_.empty()) return;
  std::vector<SDL_Rect> rects;
  for (const PixelRect& r : unshown_.rects()) {
    SDL_Rect s{r.x, r.y, r.w, r.h};
    SDL_Rect d = s;
    if (target_ != shown) SDL_BlitSurface(target_, &s, shown, &d);
    rects.push_back(s);
  }
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
  unshown_.reset(target_->w, target_->h);
}

Result<Bitmap> Renderer::capture() {
  int w = int(output_.x), h = int(output_.y);
  Bitmap img(w, h);
  size_t stride = size_t(w) * 4;
  if (target_) {
    // Rows arrive top first; bitmaps keep them bottom first.
    auto* px = static_cast<const uint8_t*>(target_->pixels);
    for (int y = 0; y < h; ++y) std::memcpy(img.data() + size_t(h - 1 - y) * stride, px + size_t(y) * target_->pitch, stride);
    if (swapped_)
      for (size_t i = 0; i < size_t(w) * h * 4; i += 4) std::swap(img.data()[i], img.data()[i + 2]);
  } else {
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, img.data(), w * 4) != 0)
      return Error{std::string("read pixels: ") + SDL_GetError()};
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < h / 2; ++y) {
      uint8_t* top = img.data() + size_t(y) * stride;
      uint8_t* bottom = img.data() + size_t(h - 1 - y) * stride;
      std::copy(top, top + stride, row.begin());
      std::copy(bottom, bottom + stride, top);
      std::copy(row.begin(), row.end(), bottom);
    }
  }
  for (size_t i = 3; i < size_t(w) * h * 4; i += 4) img.data()[i] = 255;
  return img;
}

Status Renderer::saveScreenshot(const std::string& path) {
  if (target_ && !swapped_) {
    // Written from the frame itself: no full-frame copy.
    auto* px = static_cast<uint8_t*>(target_->pixels);
    for (int y = 0; y < target_->h; ++y)
      for (int x = 0; x < target_->w; ++x) px[size_t(y) * target_->pitch + x * 4 + 3] = 255;
    return savePngRows(path, px, target_->w, target_->h, target_->pitch);
  }
  auto img = capture();
  if (!img) return img.error();
  return img->savePng(path);
}

}  // namespace eng
