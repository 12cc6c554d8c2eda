#pragma once
#include <map>
#include <set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/result.h"
#include "engine/image/image.h"
#include "engine/render/font.h"
#include "engine/render/sprites.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_context.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Window;

namespace eng {

class World;
struct DrawItem;

// Glyph metrics from the real font, in design units.
class FontMeasurer : public TextMeasurer {
 public:
  explicit FontMeasurer(FontLibrary& fonts) : fonts_(fonts) {}
  float advance(char32_t codePoint, float fontSize) const override;
  float lineHeight(float fontSize) const override;

 private:
  FontLibrary& fonts_;
};

// Draws a world's draw list into a window or an off-screen surface. The design canvas is
// scaled to fit the output and keeps its aspect (letterboxed). No game code draws.
class Renderer {
 public:
  static Result<std::unique_ptr<Renderer>> offscreen(int width, int height, SpriteStore& sprites, FontLibrary& fonts);
  static Result<std::unique_ptr<Renderer>> forWindow(SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts);
  ~Renderer();

  void render(const World& world);
  void present();  // window only
  // The last rendered frame (top row first in memory is converted to the image's own order).
  Result<Bitmap> capture();
  Status saveScreenshot(const std::string& path);

  // Textures made at run time (QR codes, downloads) by name; they take precedence over files.
  void setRuntimeTexture(const std::string& name, const Bitmap& image);

  Vec2 outputSize() const;
  // Window pixels to canvas units (y up) and back, for pointer input.
  Vec2 toCanvas(Vec2 pixel) const;
  float scale() const { return scale_; }

 private:
  Renderer(SDL_Renderer* r, SDL_Surface* target, SpriteStore& sprites, FontLibrary& fonts);
  void updateViewport();
  SDL_Texture* spriteTexture(const std::string& name, Vec2& size);
  SDL_Texture* textTexture(const std::string& text, int pixelSize, Vec2& size);
  void drawItem(const World& world, const DrawItem& item);
  void drawImage(const DrawItem& item);
  void drawText(const World& world, const DrawItem& item);
  void quad(SDL_Texture* tex, const Vec2 canvas[4], const Vec2 uv[4], Color c);
  Vec2 toPixel(Vec2 canvas) const;
  void setClip(const DrawItem& item);
  bool coversOutput(const std::vector<DrawItem>& items);
  // The sprite redrawn at the pixel size of an unrotated quad, when that size is stable; nullptr
  // to draw the native texture scaled.
  SDL_Texture* sizedTexture(const std::string& name, const Vec2 canvas[4], Vec2 nativeSize);

  SDL_Renderer* renderer_;
  SDL_Surface* target_;  // off-screen only
  SpriteStore& sprites_;
  FontLibrary& fonts_;
  float scale_ = 1;
  Vec2 offset_;
  Vec2 design_{1080, 1920};
  struct Tex {
    SDL_Texture* texture = nullptr;
    Vec2 size;
    uint64_t lastUsed = 0;
  };
  std::map<std::string, Tex, std::less<>> sprites_cache_;
  // Sprites without a transparent pixel: drawn without blending when the colour is opaque too.
  std::set<SDL_Texture*> opaque_;
  std::map<std::string, Tex, std::less<>> sized_;
  std::set<std::string> seenLastFrame_, seenThisFrame_;
  std::map<std::pair<int, std::string>, Tex> text_cache_;
  uint64_t frame_ = 0;
  DrawList drawList_;
};

}  // namespace eng
