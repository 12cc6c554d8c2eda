#pragma once
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/result.h"
#include "engine/image/image.h"
#include "engine/image/texture_bank.h"
#include "engine/render/damage.h"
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
struct pixman_box32;
struct pixman_region32;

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
// Drawing is in software, with pixman, into a frame kept from one frame to the next: plain
// copies, fills and text are composited straight; rotated, stretched and tinted pictures go
// through pixman's transforms. The renderer remembers what each graphic drew (where, with what
// look), so a frame can redraw only the rectangles where something changed, and a frame where
// nothing changed draws nothing. What an opaque picture covers is not drawn.
class Renderer {
 public:
  static Result<std::unique_ptr<Renderer>> offscreen(int width, int height, SpriteStore& sprites, FontLibrary& fonts);
  // A frame of the window's size in pixels, shown through the window's framebuffer (drawn in it
  // when its layout allows, else copied in): present() sends only the rectangles drawn since
  // the last present.
  static Result<std::unique_ptr<Renderer>> forWindow(SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts);
  // SDL's own renderer on the window draws every picture, the whole frame every time: the
  // reference the software paths are checked against.
  static Result<std::unique_ptr<Renderer>> sdlReference(SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts);
  ~Renderer();

  // Redraws the whole frame.
  void render(const World& world);
  // Redraws what changed since the last frame: the rectangles where a graphic appeared, went,
  // moved, changed its look or its place in the drawing order. Draws nothing and returns false
  // when nothing changed. The frame is the same, pixel for pixel, as a full redraw.
  bool renderChanges(const World& world);
  // The output rectangles the last render drew (pixels, top row 0).
  const std::vector<PixelRect>& damage() const { return damage_.rects(); }
  // Window only: shows what was drawn since the last present; nothing when nothing was.
  void present();
  // The window system lost the window's pixels (exposed, restored): the next present sends all.
  void exposed() { presentAll_ = true; }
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
  // A picture as drawn. In software it lives in `image` (premultiplied, or for text the glyph
  // coverage of white text); the SDL texture exists only for the reference renderer.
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
    bool art = false;         // from the art folder: dropped when not shown, read again when needed
    bool valid() const { return texture || image; }
  };

  // What one graphic drew in the last frame, and what it drew it from: when none of the look
  // differs next frame, its pixels are still right.
  struct Tracked {
    uint64_t serial = 0;
    uint32_t look = 0;
    Node::Affine world{};
    Vec2 size, pivot;
    Color color;
    Rect clip;
    bool clipped = false, paint = true;
    const void* effect = nullptr;
    Color outlineColor;
    float outlineWidth = -1;  // no outline
    uint64_t bankGeneration = 0;
    // Drawn from the look:
    PixelRect bounds;      // every pixel it may paint
    PixelRect cover;       // pixels it paints opaquely
    bool shade = false;    // one translucent fill of one colour over its bounds (a panel's shade)
    uint8_t shadeColour[4] = {0, 0, 0, 0};  // as painted: premultiplied R, G, B, A
    bool stable = false;   // drawn at the same pixel size as the frame before
    bool unsettled = false;  // drawn from a stand-in that the next frame replaces
    bool sameLook(const Tracked& o) const;
  };

  // One quad as software draws it.
  struct Plan {
    PixelRect dest;         // the pixels touched
    bool copy = false;      // an untransformed copy or fill (composite())
    int src[4] = {0, 0, 0, 0};  // x, y, w, h in the picture
    bool axis = false;      // axis-aligned: edges clamp to the source rect
    Vec2 d[3], s[3];        // top-left, top-right, bottom-left: output pixels and source pixels
  };

  Renderer(SDL_Renderer* r, SDL_Surface* target, SDL_Window* window, SpriteStore& sprites, FontLibrary& fonts);
  // The output size and the canvas mapping; true when the output changed size.
  bool updateViewport();
  // A frame of its own, of that size.
  Status makeTarget(int width, int height);
  // pixman's views of the frame's pixels.
  void makeViews();
  // The window's framebuffer as the frame when its layout is the frame's, else a frame of its
  // size copied in on present(); nothing when it is the one attached already.
  void attachWindow(SDL_Surface* shown);
  void freeTarget();
  // Straight-alpha RGBA rows, top first.
  Tex makeTex(Pixels&& px, bool smooth);
  void freeTex(Tex& t);
  SDL_Texture* sdlTexture(Tex& t);
  Tex* spriteTexture(const std::string& name, Vec2& size);
  Tex* textTexture(const std::string& text, int pixelSize, Vec2& size);

  // The look of every item, what changed against the last frame, into damage_.
  void track(const World& world, const std::vector<DrawItem>& items, bool full);
  // The pixels an item paints (and paints opaquely), found by running its drawing without
  // drawing.
  void measure(const World& world, const DrawItem& item, Tracked& t);
  void drawAll(const World& world, const std::vector<DrawItem>& items);
  // Draws the item through the frame's clip `region` (its part of the damage).
  void drawClipped(const World& world, const DrawItem& item, bool stable, pixman_region32* region);
  void drawItem(const World& world, const DrawItem& item, bool stable);
  void drawImage(const DrawItem& item, bool stable);
  // The image's standard mesh into mesh_: nine quads when sliced with a border, else one (cut by
  // the fill amount; nothing when it is 0).
  void buildImageMesh(const Image& image, const Rect& rect, Vec2 textureSize, bool haveTexture);
  // The sprite's shape in white (its alpha kept), for outlines; nullptr when it has no vector source.
  Tex* silhouetteTexture(const std::string& name);
  void drawText(const World& world, const DrawItem& item);
  void quad(Tex* tex, const Vec2 canvas[4], const Vec2 uv[4], Color c);
  void sdlQuad(Tex* tex, const Vec2 p[4], const Vec2 uv[4], const uint8_t col[4]);
  bool plan(const Tex& tex, const Vec2 p[4], const Vec2 uv[4], const uint8_t col[4], Plan& out) const;
  void softQuad(Tex& tex, const Plan& plan, const uint8_t col[4]);
  // An untransformed copy into whole pixels: a uniform picture at any size, a picture at its
  // own size in its own colours, or text at its own size in any colour. False otherwise.
  bool composite(Tex& tex, int srcX, int srcY, int srcW, int srcH, int x, int y, int w, int h, const uint8_t col[4],
                 bool onlyCheck) const;
  Vec2 toPixel(Vec2 canvas) const;
  PixelRect clipPixels(const DrawItem& item) const;
  void setClip(const DrawItem& item);
  // The sprite redrawn at the pixel size of an unrotated quad when its size is stable; nullptr
  // to draw the native texture scaled (and, when a stand-in, the item is unsettled).
  Tex* sizedTexture(const std::string& name, const Vec2 canvas[4], Vec2 nativeSize, bool stable);
  void evictUnused();
  // Art kept past kArtBudget bytes that the coming frame does not show is released.
  void dropUnshown(const std::vector<DrawItem>& items);
  static constexpr size_t kArtBudget = 16u << 20;

  SDL_Renderer* renderer_;     // the reference renderer only
  SDL_Surface* target_;        // the software frame
  bool ownTarget_ = true;      // false: the window's framebuffer
  bool swapped_ = false;       // the frame, the pictures and the colours keep blue first
  SDL_Surface* attached_ = nullptr;  // the window framebuffer the frame follows
  void* attachedPixels_ = nullptr;
  SDL_Window* window_;         // the window shown, in window mode
  pixman_image_t* frame_ = nullptr;  // the frame's pixels, for pixman
  pixman_image_t* frameSwapped_ = nullptr;
  SpriteStore& sprites_;
  FontLibrary& fonts_;
  const TextureBank* bank_ = nullptr;
  float scale_ = 1;
  Vec2 offset_;
  Vec2 design_{1080, 1920};
  Vec2 output_;
  std::map<std::string, Tex, std::less<>> sprites_cache_;
  std::map<std::string, Tex, std::less<>> sized_;
  std::map<std::string, Tex, std::less<>> silhouettes_;
  std::vector<MeshQuad> mesh_;  // the image being drawn, in its node's space
  std::map<std::pair<int, std::string>, Tex> text_cache_;
  uint64_t frameCount_ = 0;
  DrawList drawList_;

  std::vector<Tracked> tracked_, tracking_;  // last frame's items, this frame's
  std::unordered_map<uint64_t, int> trackedIndex_;  // serial to last frame's index, when needed
  std::vector<int> matched_;  // per last frame's item: this frame's index, or -1
  bool full_ = true;          // the next frame redraws everything
  DamageRegion damage_;       // drawn by the last render
  DamageRegion unshown_;      // drawn since the last present
  bool presentAll_ = true;
  // While measuring, quads only widen these.
  bool measuring_ = false;
  PixelRect measured_, measuredCover_;
  int measuredQuads_ = 0;
  bool measuredShade_ = false;
  uint8_t measuredShadeColour_[4] = {0, 0, 0, 0};
  bool unsettled_ = false;
  // Per damage rectangle: the first item drawn there (those below are covered).
  std::vector<int> firstDrawn_;
  // Stacked shades: where a shade lies over a lower one with nothing between them painted, the
  // two are one blend (the lower one drawn in their combined colour, the upper one not).
  struct ShadePair {
    int lower = -1, upper = -1;
    pixman_region32* joint = nullptr;  // the pixels drawn once
    uint8_t colour[4] = {0, 0, 0, 0};  // the two as one: premultiplied R, G, B, A
  };
  void pairShades(int from);
  void freeShadePairs();
  std::vector<ShadePair> shadePairs_;
  std::vector<const ShadePair*> upperScratch_;  // per item: the pair it is the upper shade of
  std::vector<std::pair<int, int>> orderScratch_;
  std::vector<pixman_box32> boxScratch_;
  std::string preparedScene_;  // whose art was asked for ahead
};

}  // namespace eng
