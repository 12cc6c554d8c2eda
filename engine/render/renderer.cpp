#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

Renderer::Renderer(SDL_Renderer* r, SDL_Surface* target, SpriteStore& sprites, FontLibrary& fonts)
    : renderer_(r), target_(target), sprites_(sprites), fonts_(fonts) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // The surface's bytes are R, G, B, A: pixman's a8b8g8r8. Its alpha stays 255 (every frame
  // starts opaque), so straight and premultiplied read the same.
  if (target_) {
    auto* bits = static_cast<uint32_t*>(target_->pixels);
    frame_ = pixman_image_create_bits(PIXMAN_a8b8g8r8, target_->w, target_->h, bits, target_->pitch);
    // The same pixels read with red and blue swapped: pixman's solid fills are only fast into
    // this order, and a solid colour is swapped as easily.
    frameSwapped_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, target_->w, target_->h, bits, target_->pitch);
  }
  updateViewport();
}

Renderer::~Renderer() {
  for (auto* cache : {&sprites_cache_, &sized_, &silhouettes_})
    for (auto& [k, t] : *cache) freeTex(t);
  for (auto& [k, t] : text_cache_) freeTex(t);
  if (frame_) pixman_image_unref(frame_);
  if (frameSwapped_) pixman_image_unref(frameSwapped_);
  SDL_DestroyRenderer(renderer_);
  if (target_) SDL_FreeSurface(target_);
}

namespace {
uint8_t mul255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }
}  // namespace

Renderer::Tex Renderer::makeTex(Pixels&& px, bool smooth) {
  Tex t;
  t.smooth = smooth;
  int width = px.width, height = px.height;
  t.size = {float(width), float(height)};
  size_t n = size_t(width) * height;
  if (n == 0 || px.rgba.size() < n * 4) return t;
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
  if (!frame_) {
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

void Renderer::freeTex(Tex& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  if (t.image) pixman_image_unref(t.image);
  t.texture = nullptr;
  t.image = nullptr;
  t.bits = {};
}

// Off screen, the SDL copy of a picture for the paths pixman does not take (rotated,
// stretched, tinted), made once from the picture's own pixels.
SDL_Texture* Renderer::sdlTexture(Tex& t) {
  if (t.texture || !t.image) return t.texture;
  int w = pixman_image_get_width(t.image), h = pixman_image_get_height(t.image);
  int stride = pixman_image_get_stride(t.image);
  const auto* src = reinterpret_cast<const uint8_t*>(pixman_image_get_data(t.image));
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* d = &rgba[(size_t(y) * w + x) * 4];
      if (t.coverage) {
        d[0] = d[1] = d[2] = 255;
        d[3] = src[size_t(y) * stride + x];
        continue;
      }
      const uint8_t* p = src + size_t(y) * stride + x * 4;
      uint8_t a = p[3];
      // Rounding down, as straight pictures were always made from drawn ones.
      for (int k = 0; k < 3; ++k) d[k] = a == 0 || a == 255 ? p[k] : uint8_t(std::min(255, p[k] * 255 / a));
      d[3] = a;
    }
  t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t.texture) return nullptr;
  SDL_UpdateTexture(t.texture, nullptr, rgba.data(), w * 4);
  SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
  if (t.smooth) SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
  return t.texture;
}

Result<std::unique_ptr<Renderer>> Renderer::offscreen(int width, int height, SpriteStore& sprites,
                                                      FontLibrary& fonts) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return Error{std::string("off-screen surface: ") + SDL_GetError()};
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  if (!r) {
    SDL_FreeSurface(s);
    return Error{std::string("software renderer: ") + SDL_GetError()};
  }
  return std::unique_ptr<Renderer>(new Renderer(r, s, sprites, fonts));
}

Result<std::unique_ptr<Renderer>> Renderer::forWindow(SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts) {
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return Error{std::string("renderer: ") + SDL_GetError()};
  return std::unique_ptr<Renderer>(new Renderer(r, nullptr, sprites, fonts));
}

Vec2 Renderer::outputSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return {float(w), float(h)};
}

void Renderer::updateViewport() {
  Vec2 out = outputSize();
  scale_ = std::min(out.x / design_.x, out.y / design_.y);
  offset_ = {(out.x - design_.x * scale_) / 2, (out.y - design_.y * scale_) / 2};
}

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
}

Renderer::Tex* Renderer::spriteTexture(const std::string& name, Vec2& size) {
  auto it = sprites_cache_.find(name);
  if (bank_) {
    if (const TextureBank::Entry* e = bank_->find(name)) {
      if (it == sprites_cache_.end() || it->second.generation != e->generation) {
        setRuntimeTexture(name, *e->image, e->smooth);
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
    if (auto px = sprites_.takePixels(name)) t = makeTex(std::move(*px), true);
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
      // White glyphs, coloured per draw through the vertex colour (off screen: the coverage only).
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})) {
        t.size = {float(s->w), float(s->h)};
        if (!frame_) {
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

void Renderer::quad(Tex* tex, const Vec2 canvas[4], const Vec2 uv[4], Color c) {
  auto u8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  SDL_Color col{u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
  if (col.a == 0) return;
  // Corners in output pixels: bottom-left, top-left, top-right, bottom-right of the rect.
  Vec2 p[4];
  for (int i = 0; i < 4; ++i) p[i] = toPixel(canvas[i]);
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
    if (!tex) {
      SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
      if (std::fabs(angle) < 1e-3f) {
        SDL_RenderFillRectF(renderer_, &dst);
        sdlPending_ = true;
        return;
      }
    } else {
      int tw = int(tex->size.x), th = int(tex->size.y);
      float u0 = std::min(uv[1].x, uv[2].x), u1 = std::max(uv[1].x, uv[2].x);
      float v0 = std::min(uv[1].y, uv[0].y), v1 = std::max(uv[1].y, uv[0].y);
      SDL_Rect src{int(std::lround(u0 * tw)), int(std::lround(v0 * th)), int(std::lround((u1 - u0) * tw)),
                   int(std::lround((v1 - v0) * th))};
      if (src.w <= 0 || src.h <= 0) return;
      bool straight = std::fabs(angle) < 1e-3f && !mirrored;
      SDL_FRect snapped = dst;
      if (straight) {
        // Edges snapped to whole pixels, so neighbouring pieces (nine-slice) meet without a seam.
        float x0 = std::round(dst.x), y0 = std::round(dst.y);
        snapped = {x0, y0, std::round(dst.x + dst.w) - x0, std::round(dst.y + dst.h) - y0};
        // Within a pixel of the source size, copy 1:1: the unscaled copy is several times cheaper.
        if (std::fabs(snapped.w - src.w) <= 1 && std::fabs(snapped.h - src.h) <= 1) {
          snapped.w = float(src.w);
          snapped.h = float(src.h);
        }
        const uint8_t rgba[4] = {col.r, col.g, col.b, col.a};
        if (frame_ && composite(*tex, src.x, src.y, src.w, src.h, int(snapped.x), int(snapped.y), int(snapped.w),
                                int(snapped.h), rgba))
          return;
      }
      SDL_Texture* t = sdlTexture(*tex);
      if (!t) return;
      SDL_SetTextureColorMod(t, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(t, col.a);
      // Blending a full-screen opaque picture costs more than the rest of a frame.
      SDL_SetTextureBlendMode(t, col.a == 255 && tex->opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      if (straight)
        SDL_RenderCopyF(renderer_, t, &src, &snapped);  // much cheaper than the rotating path
      else
        SDL_RenderCopyExF(renderer_, t, &src, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
      sdlPending_ = true;
      return;
    }
  }
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = {p[i].x, p[i].y};
    v[i].color = col;
    v[i].tex_coord = {uv[i].x, uv[i].y};
  }
  static const int idx[6] = {0, 1, 2, 2, 3, 0};
  SDL_RenderGeometry(renderer_, tex ? sdlTexture(*tex) : nullptr, v, 4, idx, 6);
  sdlPending_ = true;
}

bool Renderer::composite(Tex& tex, int srcX, int srcY, int srcW, int srcH, int x, int y, int w, int h,
                         const uint8_t col[4]) {
  if (!tex.image || w <= 0 || h <= 0) return false;
  bool white = col[0] == 255 && col[1] == 255 && col[2] == 255;
  bool unscaled = w == srcW && h == srcH;
  // What pixman draws: a uniform picture at any size, a picture at its own size in its own
  // colours, or text at its own size in any colour. The rest is SDL's.
  if (!tex.uniform && !(unscaled && (white || tex.coverage))) return false;
  // The destination rect within the output and the clip, the source moved along with it.
  int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, target_->w), y1 = std::min(y + h, target_->h);
  if (clipped_) {
    x0 = std::max(x0, clip_[0]), y0 = std::max(y0, clip_[1]);
    x1 = std::min(x1, clip_[0] + clip_[2]), y1 = std::min(y1, clip_[1] + clip_[3]);
  }
  if (x0 >= x1 || y0 >= y1) return true;
  if (sdlPending_) {
    SDL_RenderFlush(renderer_);
    sdlPending_ = false;
  }
  auto colour16 = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Premultiplied, 8 bits widened so that pixman's narrowing gives them back exactly.
    return pixman_color_t{uint16_t(mul255(r, a) * 257), uint16_t(mul255(g, a) * 257), uint16_t(mul255(b, a) * 257),
                          uint16_t(a * 257)};
  };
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

void Renderer::setClip(const DrawItem& item) {
  clipped_ = item.clipped;
  if (!item.clipped) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  Vec2 a = toPixel({item.clip.x, item.clip.y + item.clip.h});
  Vec2 b = toPixel({item.clip.x + item.clip.w, item.clip.y});
  SDL_Rect r{int(std::floor(a.x)), int(std::floor(a.y)), int(std::ceil(b.x) - std::floor(a.x)),
             int(std::ceil(b.y) - std::floor(a.y))};
  SDL_RenderSetClipRect(renderer_, &r);
  clip_[0] = r.x, clip_[1] = r.y, clip_[2] = r.w, clip_[3] = r.h;
}

void Renderer::drawImage(const DrawItem& item, bool hidden) {
  auto* img = static_cast<Image*>(item.graphic);
  const Node& n = *item.node;
  Rect r = n.localRect();
  if (r.w <= 0 || r.h <= 0) return;
  // No sprite draws nothing (the image still takes hits); solid panels use the "white" sprite.
  if (img->sprite().empty()) return;
  Vec2 ts{1, 1};
  Tex* tex = nullptr;
  if (!hidden) {
    tex = spriteTexture(img->sprite(), ts);
    if (!tex) return;  // a missing sprite was logged when it was looked up
  } else if (const TextureBank::Entry* e = bank_ ? bank_->find(img->sprite()) : nullptr) {
    ts = {float(e->image->width()), float(e->image->height())};
  } else if (auto it = sprites_cache_.find(img->sprite()); it != sprites_cache_.end()) {
    ts = it->second.size;
  } else if (auto meta = sprites_.sprite(img->sprite())) {
    ts = meta->pixelSize;
  } else {
    return;
  }
  if (img->preserveAspect() && ts.x > 0 && ts.y > 0) {
    float k = std::min(r.w / ts.x, r.h / ts.y);
    float w = ts.x * k, h = ts.y * k;
    r = {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
  }
  Color c = item.color;
  if (hidden && img->type() != ImageType::Simple) return;
  mesh_.clear();
  bool modified = false;
  const GraphicEffect* effect = graphicEffect(n);
  if (tex && effect) modified = effect->modifyMesh(*img, r, SpriteMeta{ts, img->effectiveBorder()}, mesh_);
  if (!modified) buildImageMesh(*img, r, ts, tex != nullptr);
  if (mesh_.empty()) return;
  Vec2 p[4];
  // Run-time pictures have no vector source to redraw at another size.
  if (!modified && img->type() == ImageType::Simple && !(bank_ && bank_->contains(img->sprite()))) {
    for (int i = 0; i < 4; ++i) p[i] = n.localToWorld(mesh_[0].pos[i]);
    if (Tex* sized = sizedTexture(img->sprite(), p, ts, hidden)) tex = sized;
  }
  if (hidden) return;
  std::optional<GraphicOutline> outline = effect ? effect->outline() : std::nullopt;
  if (outline)
    if (Tex* shape = silhouetteTexture(img->sprite())) {
      Color oc = outline->color;
      oc.a *= c.a;
      float w = outline->width;
      for (int k = 0; k < 8; ++k) {
        Vec2 d{std::cos(k * kPi / 4) * w, std::sin(k * kPi / 4) * w};
        for (const MeshQuad& q : mesh_) {
          for (int i = 0; i < 4; ++i) p[i] = n.localToWorld(q.pos[i]) + d;
          quad(shape, p, q.uv, oc);
        }
      }
    }
  for (const MeshQuad& q : mesh_) {
    for (int i = 0; i < 4; ++i) p[i] = n.localToWorld(q.pos[i]);
    quad(tex, p, q.uv, c);
  }
}

void Renderer::buildImageMesh(const Image& image, const Rect& r, Vec2 ts, bool haveTexture) {
  const Image* img = &image;
  if (img->type() == ImageType::Sliced && haveTexture) {
    Border b = img->effectiveBorder();
    if (!b.isZero()) {
      // Nine quads: the corners keep their pixel size (in canvas units), edges and centre stretch.
      float xs[4] = {0, b.left, r.w - b.right, r.w};
      float ys[4] = {0, b.bottom, r.h - b.top, r.h};
      if (xs[1] > xs[2]) xs[1] = xs[2] = r.w * b.left / std::max(1.f, b.left + b.right);
      if (ys[1] > ys[2]) ys[1] = ys[2] = r.h * b.bottom / std::max(1.f, b.bottom + b.top);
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

Renderer::Tex* Renderer::silhouetteTexture(const std::string& name) {
  if (auto it = silhouettes_.find(name); it != silhouettes_.end()) return it->second.valid() ? &it->second : nullptr;
  Tex t;
  if (auto meta = sprites_.sprite(name)) {
    auto px = sprites_.rasteriseAt(name, int(meta->pixelSize.x), int(meta->pixelSize.y));
    if (px) {
      if (px->premultiplied) px->unpremultiply();
      for (size_t k = 0; k + 3 < px->rgba.size(); k += 4) px->rgba[k] = px->rgba[k + 1] = px->rgba[k + 2] = 255;
      t = makeTex(std::move(*px), true);
    }
  }
  Tex& kept = silhouettes_.emplace(name, std::move(t)).first->second;  // a failure is remembered as nothing
  return kept.valid() ? &kept : nullptr;
}

Renderer::Tex* Renderer::sizedTexture(const std::string& name, const Vec2 canvas[4], Vec2 nativeSize, bool noteOnly) {
  Vec2 tl = toPixel(canvas[1]), tr = toPixel(canvas[2]), bl = toPixel(canvas[0]);
  if (std::fabs(tl.x - bl.x) > 1e-3f || std::fabs(tl.y - tr.y) > 1e-3f) return nullptr;  // rotated
  int w = int(std::lround(tr.x) - std::lround(tl.x)), h = int(std::lround(bl.y) - std::lround(tl.y));
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || (w == int(nativeSize.x) && h == int(nativeSize.y))) return nullptr;
  std::string key = name + "@" + std::to_string(w) + "x" + std::to_string(h);
  if (auto it = sized_.find(key); it != sized_.end()) {
    it->second.lastUsed = frameCount_;
    return it->second.valid() ? &it->second : nullptr;
  }
  // Only sizes that hold from one frame to the next are redrawn: a tween changes the size
  // every frame and keeps the scaled copy. A hidden picture's size counts as seen.
  // A size asked for ahead (the scene's art) is as good as one seen before.
  if (noteOnly || !(seenLastFrame_.count(key) || sprites_.preparing(name, w, h))) {
    seenThisFrame_.insert(key);
    sprites_.prepareAt(name, w, h, true);  // drawn by a worker until the next frame wants it
    return nullptr;
  }
  auto px = sprites_.rasteriseAt(name, w, h);
  Tex t;
  if (px) t = makeTex(std::move(*px), true);
  t.size = {float(w), float(h)};
  t.lastUsed = frameCount_;
  Tex& kept = sized_.emplace(key, std::move(t)).first->second;  // a failure is remembered as nothing
  return kept.valid() ? &kept : nullptr;
}

void Renderer::drawText(const World& world, const DrawItem& item) {
  auto* text = static_cast<Text*>(item.graphic);
  if (text->text().empty()) return;
  const Node& n = *item.node;
  Rect r = n.localRect();
  TextLayout lay = text->layout(textMeasurer(world));
  Vec2 align = alignmentFactors(text->alignment());
  float top = r.y + r.h - (r.h - lay.height) * align.y;
  int px = std::max(1, int(std::lround(text->fontSize() * scale_)));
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
        Vec2 p[4] = {n.localToWorld({x, yTop - h}), n.localToWorld({x, yTop}), n.localToWorld({x + w, yTop}),
                     n.localToWorld({x + w, yTop - h})};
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

void Renderer::drawItem(const World& world, const DrawItem& item) {
  if (!item.paint) return;
  if (item.clipped && (item.clip.w <= 0 || item.clip.h <= 0)) return;
  setClip(item);
  if (item.graphic->kinds() & uikind::Image)
    drawImage(item);
  else if (item.graphic->kinds() & uikind::Text)
    drawText(world, item);
}

bool Renderer::coversOutput(const DrawItem& item) {
  auto* img = item.graphic->kinds() & uikind::Image ? static_cast<Image*>(item.graphic) : nullptr;
  if (!item.paint || item.clipped || !img || img->type() != ImageType::Simple || img->preserveAspect() ||
      item.color.a < 1 || img->sprite().empty())
    return false;
  Vec2 c[4];
  item.node->worldCorners(c);
  // Axis-aligned and covering the canvas (corners: bottom-left, top-left, top-right, bottom-right).
  if (!(c[0].x <= 0 && c[0].y <= 0 && c[2].x >= design_.x && c[2].y >= design_.y && c[1].x == c[0].x &&
        c[3].y == c[0].y))
    return false;
  Vec2 size;
  Tex* tex = spriteTexture(img->sprite(), size);
  return tex && tex->opaque;
}

int Renderer::lastCovering(const std::vector<DrawItem>& items) {
  if (std::fabs(offset_.x) > 0.5f || std::fabs(offset_.y) > 0.5f) return -1;  // letterboxed: the bars need clearing
  for (size_t i = items.size(); i-- > 0;)
    if (coversOutput(items[i])) return int(i);
  return -1;
}

void Renderer::render(const World& world) {
  ++frameCount_;
  seenLastFrame_.swap(seenThisFrame_);
  seenThisFrame_.clear();
  updateViewport();
  if (world.currentScene() != preparedScene_) {  // a new scene: all its art drawn ahead
    preparedScene_ = world.currentScene();
    prepareWorldArt(world, sprites_, scale_, offset_);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipped_ = false;
  const std::vector<DrawItem>& items = drawList_.build(world);
  // What an opaque picture covering the whole output hides is not drawn, nor cleared first.
  int first = lastCovering(items);
  if (first < 0) {
    if (frame_) {
      if (sdlPending_) SDL_RenderFlush(renderer_);
      sdlPending_ = false;
      pixman_color_t black{0, 0, 0, 0xffff};
      pixman_rectangle16_t all{0, 0, uint16_t(target_->w), uint16_t(target_->h)};
      pixman_image_fill_rectangles(PIXMAN_OP_SRC, frameSwapped_, &black, 1, &all);
    } else {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
  }
  // Hidden pictures still tell their drawn size, so they look the same once uncovered.
  for (int i = 0; i < first; ++i) {
    const DrawItem& item = items[size_t(i)];
    if (item.paint && !(item.clipped && (item.clip.w <= 0 || item.clip.h <= 0)) &&
        (item.graphic->kinds() & uikind::Image))
      drawImage(item, true);
  }
  for (size_t i = size_t(std::max(first, 0)); i < items.size(); ++i) drawItem(world, items[i]);
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (sdlPending_) SDL_RenderFlush(renderer_);
  sdlPending_ = false;
  // Text textures unused for a while are dropped so changing counters do not pile up.
  if (frameCount_ % 300 != 0) return;
  for (auto* cache : {&sized_})
    for (auto it = cache->begin(); it != cache->end();) {
      if (frameCount_ - it->second.lastUsed > 300) {
        freeTex(it->second);
        it = cache->erase(it);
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
  if (!target_) SDL_RenderPresent(renderer_);
}

Result<Bitmap> Renderer::capture() {
  Vec2 out = outputSize();
  int w = int(out.x), h = int(out.y);
  Bitmap img(w, h);
  // Read straight into the bitmap, then flip: rows arrive top first, bitmaps keep them bottom
  // first. One full-frame buffer instead of two.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, img.data(), w * 4) != 0)
    return Error{std::string("read pixels: ") + SDL_GetError()};
  size_t stride = size_t(w) * 4;
  std::vector<uint8_t> row(stride);
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* top = img.data() + size_t(y) * stride;
    uint8_t* bottom = img.data() + size_t(h - 1 - y) * stride;
    std::copy(top, top + stride, row.begin());
    std::copy(bottom, bottom + stride, top);
    std::copy(row.begin(), row.end(), bottom);
  }
  for (size_t i = 3; i < size_t(w) * h * 4; i += 4) img.data()[i] = 255;
  return img;
}

Status Renderer::saveScreenshot(const std::string& path) {
  if (frame_) {
    // Off screen the frame is written from the surface itself: no full-frame copy.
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
