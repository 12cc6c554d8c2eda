#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {

const std::filesystem::path kArt = std::filesystem::path(FARM_SOURCE_DIR) / "data" / "art";

Node* layer(Node* parent, const char* name, Rect r) {
  Node* n = parent->createChild(name);
  n->setAnchors({0, 0}, {0, 0});
  n->setPivot({0, 0});
  n->setSizeDelta({r.w, r.h});
  n->setAnchoredPosition({r.x, r.y});
  return n;
}

Image* picture(Node* parent, const char* name, Rect r, const char* sprite, Color c = {1, 1, 1, 1}) {
  auto* img = layer(parent, name, r)->addComponent<Image>();
  img->setSprite(sprite);
  img->setColor(c);
  return img;
}

// Every way a picture is drawn: under a cover (an earlier canvas), an opaque background, a
// translucent full-screen shade, pictures at their own size, tinted, faded, rotated and
// stretched, clipped by a mask, and text with an outline.
void build(World& w) {
  Node* below = w.createRoot("Below");
  below->setAnchors({0, 0}, {1, 1});
  below->setSizeDelta({0, 0});
  below->addComponent<Canvas>()->setSortingOrder(-1);
  picture(below, "covered", {100, 100, 500, 500}, "white", {1, 0, 0, 1});
  Node* canvas = w.createRoot("Canvas");
  canvas->setAnchors({0, 0}, {1, 1});
  canvas->setSizeDelta({0, 0});
  canvas->addComponent<Canvas>();
  picture(canvas, "bg", {0, 0, 1080, 1920}, "bg_main");
  picture(canvas, "shade", {0, 0, 1080, 1920}, "white", {0.1f, 0.2f, 0.05f, 0.3f});
  picture(canvas, "coin", {100, 1500, 0, 0}, "coin")->setNativeSize();
  picture(canvas, "tinted", {300, 1500, 0, 0}, "coin", {1, 0.3f, 0.3f, 1})->setNativeSize();
  picture(canvas, "faded", {500, 1500, 0, 0}, "coin", {1, 1, 1, 0.5f})->setNativeSize();
  Image* turned = picture(canvas, "turned", {700, 1500, 0, 0}, "coin");
  turned->setNativeSize();
  turned->node()->setEulerZ(30);
  picture(canvas, "stretched", {100, 1100, 333, 157}, "mascot");
  Node* clip = layer(canvas, "clip", {600, 1000, 200, 200});
  clip->addComponent<Mask>()->setShowMaskGraphic(false);
  clip->addComponent<Image>()->setSprite("white");
  picture(clip, "cut", {-100, -100, 0, 0}, "mascot")->setNativeSize();
  auto* t = layer(canvas, "title", {100, 700, 880, 200})->addComponent<Text>();
  t->setText("开心农场 Farm");
  t->setFontSize(90);
  t->setColor({1, 0.97f, 0.88f, 1});
  t->setOutline({true, {0.54f, 0.29f, 0.08f, 1}, 4});
  picture(canvas, "panel", {150, 300, 780, 300}, "white", {0.2f, 0.6f, 0.3f, 0.7f});
}

struct Rig {
  std::unique_ptr<FontLibrary> fonts;
  SpriteStore sprites{kArt};
  std::unique_ptr<FontMeasurer> measurer;
  UiContext ui;
  World world;
  Rig() {
    fonts = std::move(*FontLibrary::open());
    measurer = std::make_unique<FontMeasurer>(*fonts);
    ui.setTextMeasurer(measurer.get());
    ui.setSpriteInfo(&sprites);
    world.provide<UiContext>(&ui);
    build(world);
  }
};

}  // namespace

// The off-screen renderer composites most pictures itself; SDL's software renderer, as a
// window gets it, draws every one of them. Both must show the same picture, up to the rounding
// of blends, frame after frame (the second frame redraws vector pictures at their drawn size).
TEST(Renderer, OffScreenFastPathsDrawWhatSdlsSoftwareRendererDraws) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    Rig fast, plain;
    auto off = Renderer::offscreen(1080, 1920, fast.sprites, *fast.fonts);
    ASSERT_TRUE(off) << off.error().message;
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 1080, 1920, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    auto win = Renderer::forWindow(window, plain.sprites, *plain.fonts);
    ASSERT_TRUE(win) << win.error().message;
    for (int frame = 0; frame < 3; ++frame) {
      (*off)->render(fast.world);
      (*win)->render(plain.world);
      auto a = (*off)->capture(), b = (*win)->capture();
      ASSERT_TRUE(a && b);
      ASSERT_EQ(a->width(), b->width());
      int worst = 0;
      double sum = 0;
      size_t n = size_t(a->width()) * a->height() * 4;
      for (size_t i = 0; i < n; ++i) {
        int d = std::abs(int(a->data()[i]) - int(b->data()[i]));
        worst = std::max(worst, d);
        sum += d;
      }
      EXPECT_LE(worst, 8) << "frame " << frame;
      EXPECT_LT(sum / double(n), 1.0) << "frame " << frame;
    }
    win->reset();
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
}

// A baked picture stands in for its SVG only while it matches the document byte for byte and
// reads whole; it must equal what drawing the document gives.
TEST(SpriteStore, BakedPicturesReplaceOnlyTheirOwnDocument) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("sprites-baked-" + std::to_string(::getpid()));
  fs::create_directories(root / "art");
  fs::create_directories(root / "baked");
  auto write = [](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
  const std::string doc =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6"><rect width="8" height="6" fill="#3080C0"/>)"
      R"(<circle cx="4" cy="3" r="2" fill="#F0E040"/></svg>)";
  write(root / "art" / "bg.svg", doc);
  auto drawn = SpriteStore::rasteriseSvg(root / "art" / "bg.svg");
  ASSERT_TRUE(drawn);
  // The bake marks its pixels so the test can tell which path answered.
  Pixels marked = *drawn;
  marked.rgba[0] ^= 1;
  auto bakedFile = root / "baked" / SpriteStore::bakedName("bg", doc);
  ASSERT_TRUE(SpriteStore::writeBaked(bakedFile, marked));
  std::string bake;
  {
    std::ifstream in(bakedFile, std::ios::binary);
    bake.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  struct Case {
    const char* what;
    std::string svg, bake;
    bool fromBake;
  } cases[] = {
      {"the very document", doc, bake, true},
      {"an edited document", doc + "\n", bake, false},
      {"not a bake", doc, "not a bake", false},
      {"a truncated bake", doc, bake.substr(0, bake.size() - 1), false},
      {"a bake with bytes after the picture", doc, bake + "x", false},
      {"a bake claiming a huge size", doc, bake.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4) + bake.substr(12), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(root / "art" / "bg.svg", c.svg);
    write(bakedFile, c.bake);
    SpriteStore store(root / "art", root / "baked");
    auto meta = store.sprite("bg");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->pixelSize, (Vec2{8, 6}));
    auto px = store.takePixels("bg");
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 8);
    EXPECT_EQ(px->height, 6);
    EXPECT_TRUE(px->premultiplied);
    EXPECT_EQ(px->rgba, (c.fromBake ? marked : *drawn).rgba);
  }
  fs::remove_all(root);
}

// A picture asked for ahead at a size is the very drawing rasteriseAt would make, whether the
// worker drew it, it was taken at once (waited for, or drawn in place), or it was read back
// from the file it was kept in by an earlier store; a kept file that does not read whole is
// drawn again.
TEST(SpriteStore, PicturesDrawnAheadEqualTheDrawingAtThatSize) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("sprites-ahead-" + std::to_string(::getpid()));
  fs::create_directories(root / "art");
  fs::create_directories(root / "baked");
  const std::string doc =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" rx="6" )"
      R"(fill="#3080C0"/><circle cx="20" cy="10" r="7" fill="#F0E040" fill-opacity="0.5"/></svg>)";
  std::ofstream(root / "art" / "pill.svg", std::ios::binary) << doc;
  auto drawn = SpriteStore(root / "art", {}).rasteriseAt("pill", 33, 17);
  ASSERT_TRUE(drawn);
  std::string bake = SpriteStore::bakedName("pill", doc);
  fs::path kept = root / "baked" / (bake.substr(0, bake.size() - 5) + "@33x17.rgba");
  for (const char* what : {"drawn by the worker", "taken at once", "read back", "kept file truncated"}) {
    SCOPED_TRACE(what);
    std::string w = what;
    if (w == "kept file truncated") fs::resize_file(kept, fs::file_size(kept) - 3);
    SpriteStore store(root / "art", root / "baked");
    EXPECT_TRUE(store.prepareAt("pill", 33, 17));
    EXPECT_FALSE(store.prepareAt("pill", 33, 17)) << "asked twice";
    EXPECT_TRUE(store.preparing("pill", 33, 17));
    if (w != "taken at once") store.waitPrepared();
    auto px = store.rasteriseAt("pill", 33, 17);
    ASSERT_TRUE(px);
    EXPECT_FALSE(store.preparing("pill", 33, 17));
    EXPECT_EQ(px->width, 33);
    EXPECT_EQ(px->height, 17);
    EXPECT_EQ(px->rgba, drawn->rgba);
    if (w == "drawn by the worker") {
      EXPECT_TRUE(fs::exists(kept));
    }
  }
  SpriteStore store(root / "art", root / "baked");
  EXPECT_FALSE(store.prepareAt("missing", 10, 10));
  fs::remove_all(root);
}

// A picture of the game's texture bank is drawn under its name, redrawn when the game replaces
// it and not drawn at all once the game destroys it.
TEST(Renderer, BankPicturesAreDrawnRedrawnWhenReplacedAndDroppedWhenDestroyed) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    std::unique_ptr<FontLibrary> fonts = std::move(*FontLibrary::open());
    SpriteStore sprites{kArt};
    World world;
    TextureBank bank;
    Node* canvas = world.createRoot("Canvas");
    canvas->setAnchors({0, 0}, {1, 1});
    canvas->setSizeDelta({0, 0});
    canvas->addComponent<Canvas>();
    picture(canvas, "avatar", {100, 100, 200, 200}, "download:abc");
    auto off = Renderer::offscreen(1080, 1920, sprites, *fonts);
    ASSERT_TRUE(off) << off.error().message;
    (*off)->setTextureBank(&bank);
    auto centre = [&] {
      (*off)->render(world);
      return (*off)->capture()->getPixel(200, 200);
    };
    EXPECT_EQ(centre(), (Rgba8{0, 0, 0, 255})) << "nothing before the picture arrives";
    bank.put("download:abc", Bitmap(4, 4, {255, 0, 0, 255}));
    EXPECT_EQ(centre(), (Rgba8{255, 0, 0, 255}));
    bank.put("download:abc", Bitmap(4, 4, {0, 0, 255, 255}));
    EXPECT_EQ(centre(), (Rgba8{0, 0, 255, 255}));
    bank.remove("download:abc");
    EXPECT_EQ(centre(), (Rgba8{0, 0, 0, 255}));
  }
  SDL_Quit();
}
