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
#include "engine/image/texture_bank.h"
#include "engine/render/font.h"
#include "engine/render/sprites.h"
#include "engine/ui/effect.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_context.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Window;
typedef union pixman_image pixman_image_t;

namespace eng {

class World;
struct DrawItem;
class Image;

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
//
// Off screen, the common cases (solid colours, pictures copied at their own size, text) are
// composited straight into the surface with pixman, whose fills and blends are vectorised;
// rotated, stretched and tinted pictures go through SDL's software renderer on the same
// surface. Everything under the last opaque picture that covers the whole output is skipped.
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
  void setRuntimeTexture(const std::string& name, const Bitmap& image, bool smooth = false);
  // The game's run-time pictures: a name found in the bank is drawn from it (and redrawn when
  // its entry changes); a name the bank dropped draws nothing.
  void setTextureBank(const TextureBank* bank) { bank_ = bank; }

  Vec2 outputSize() const;
  // Window pixels to canvas units (y up) and back, for pointer input.
  Vec2 toCanvas(Vec2 pixel) const;
  float scale() const { return scale_; }

 private:
  // A picture as drawn. Off screen it lives in `image` (premultiplied, or for text the glyph
  // coverage of white text) and the SDL texture is made from it only when a path needs one.
  struct Tex {
    SDL_Texture* texture = nullptr;
    pixman_image_t* image = nullptr;
    std::vector<uint8_t> bits;  // the image's pixels, when it does not own them
    bool coverage = false;  // image is an 8-bit glyph coverage mask
    bool opaque = false;    // no transparent pixel: drawn without blending when the colour is opaque
    bool uniform = false;   // every pixel is `pixel`: drawn as a fill at any size
    bool smooth = true;     // scaled linearly (pictures) or nearest (made at run time, text)
    uint8_t pixel[4] = {0, 0, 0, 0};
    Vec2 size;
    uint64_t lastUsed = 0;
    uint64_t generation = 0;  // of the bank entry it was made from; 0 for art and text
    bool valid() const { return texture || image; }
  };

  Renderer(SDL_Renderer* r, SDL_Surface* target, SpriteStore& sprites, FontLibrary& fonts);
  void updateViewport();
  // Straight-alpha RGBA rows, top first.
  Tex makeTex(Pixels&& px, bool smooth);
  void freeTex(Tex& t);
  SDL_Texture* sdlTexture(Tex& t);
  Tex* spriteTexture(const std::string& name, Vec2& size);
  Tex* textTexture(const std::string& text, int pixelSize, Vec2& size);
  void drawItem(const World& world, const DrawItem& item);
  // hidden: under an opaque cover, only its drawn size is noted.
  void drawImage(const DrawItem& item, bool hidden = false);
  // The image's standard mesh into mesh_: nine quads when sliced with a border, else one (cut by
  // the fill amount; nothing when it is 0).
  void buildImageMesh(const Image& image, const Rect& rect, Vec2 textureSize, bool haveTexture);
  // The sprite's shape in white (its alpha kept), for outlines; nullptr when it has no vector source.
  Tex* silhouetteTexture(const std::string& name);
  void drawText(const World& world, const DrawItem& item);
  void quad(Tex* tex, const Vec2 canvas[4], const Vec2 uv[4], Color c);
  // The off-screen fast path of an unrotated copy into whole pixels; false to leave it to SDL.
  bool composite(Tex& tex, int srcX, int srcY, int srcW, int srcH, int x, int y, int w, int h, const uint8_t col[4]);
  Vec2 toPixel(Vec2 canvas) const;
  void setClip(const DrawItem& item);
  // The index of the last item that paints every output pixel opaquely, or -1.
  int lastCovering(const std::vector<DrawItem>& items);
  bool coversOutput(const DrawItem& item);
  // The sprite redrawn at the pixel size of an unrotated quad, when that size is stable (or the
  // sprite was never drawn before); nullptr to draw the native texture scaled.
  Tex* sizedTexture(const std::string& name, const Vec2 canvas[4], Vec2 nativeSize, bool noteOnly = false);

  SDL_Renderer* renderer_;
  SDL_Surface* target_;        // off-screen only
  pixman_image_t* frame_ = nullptr;  // the off-screen surface's pixels, for pixman
  pixman_image_t* frameSwapped_ = nullptr;
  bool sdlPending_ = false;    // SDL has drawing queued that pixman must not overtake
  bool clipped_ = false;
  int clip_[4] = {0, 0, 0, 0};  // x, y, w, h in output pixels
  SpriteStore& sprites_;
  FontLibrary& fonts_;
  const TextureBank* bank_ = nullptr;
  float scale_ = 1;
  Vec2 offset_;
  Vec2 design_{1080, 1920};
  std::map<std::string, Tex, std::less<>> sprites_cache_;
  std::map<std::string, Tex, std::less<>> sized_;
  std::map<std::string, Tex, std::less<>> silhouettes_;
  std::vector<MeshQuad> mesh_;  // the image being drawn, in its node's space
  std::set<std::string> seenLastFrame_, seenThisFrame_;
  std::map<std::pair<int, std::string>, Tex> text_cache_;
  uint64_t frameCount_ = 0;
  std::string preparedScene_;  // whose art was asked for ahead
  DrawList drawList_;
};

}  // namespace eng
