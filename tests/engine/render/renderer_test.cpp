#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/image/image.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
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
  Image* quarter = picture(canvas, "quarter", {880, 1500, 0, 0}, "coin");
  quarter->setNativeSize();
  quarter->node()->setEulerZ(90);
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

// The software renderer draws every picture itself; SDL's software renderer, as a window got
// it before, is the reference. Both must show the same picture, up to the rounding of blends,
// frame after frame (the second frame redraws vector pictures at their drawn size). A picture
// turned by an odd angle is placed exactly where its corners fall, where SDL rounds the turned
// copy's corner to a pixel, and stretching samples at other points than SDL's: those areas
// must agree on average, their edges may differ by a pixel. A quarter turn is exact in both.
TEST(Renderer, SoftwareDrawsWhatSdlsSoftwareRendererDraws) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    Rig fast, plain;
    auto off = Renderer::offscreen(1080, 1920, fast.sprites, *fast.fonts);
    ASSERT_TRUE(off) << off.error().message;
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 1080, 1920, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    auto win = Renderer::sdlReference(window, plain.sprites, *plain.fonts);
    ASSERT_TRUE(win) << win.error().message;
    // Canvas rects (y up) of the loosely compared areas: the turned coin, and on the first
    // frame (drawn from the picture's own size) the stretched mascot.
    Rect turned = fast.world.findByName("turned")->worldRect();
    Rect stretched = fast.world.findByName("stretched")->worldRect();
    for (int frame = 0; frame < 3; ++frame) {
      (*off)->render(fast.world);
      (*win)->render(plain.world);
      auto a = (*off)->capture(), b = (*win)->capture();
      ASSERT_TRUE(a && b);
      ASSERT_EQ(a->width(), b->width());
      int worst = 0;
      double sum = 0, looseSum = 0;
      size_t n = 0, loose = 0;
      for (int y = 0; y < a->height(); ++y)
        for (int x = 0; x < a->width(); ++x) {
          Rgba8 p = a->getPixel(x, y), q = b->getPixel(x, y);
          int d[3] = {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)};
          Vec2 c{x + 0.5f, y + 0.5f};
          if (turned.contains(c) || (frame == 0 && stretched.contains(c))) {
            looseSum += d[0] + d[1] + d[2];
            loose += 4;  // per channel, alpha (always equal) included
            continue;
          }
          worst = std::max({worst, d[0], d[1], d[2]});
          sum += d[0] + d[1] + d[2];
          n += 4;
        }
      EXPECT_LE(worst, 8) << "frame " << frame;
      EXPECT_LT(sum / double(n), 1.0) << "frame " << frame;
      EXPECT_LT(looseSum / double(loose), 4.0) << "frame " << frame;
    }
    win->reset();
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
}

// Two panels stacked over the farm, each behind its shade, a faded picture between the shades
// outside both panels and a label on the lower panel: where nothing lies between the shades
// they are drawn as one blend of their combined colour, elsewhere each in its turn. The frame
// is the one SDL's renderer draws blending each, up to the rounding of a blend.
TEST(Renderer, StackedShadesLookAsIfEachWereBlendedInTurn) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    auto fonts = std::move(*FontLibrary::open());
    FontMeasurer measurer(*fonts);
    SpriteStore fastSprites{kArt}, plainSprites{kArt};
    UiContext fastUi, plainUi;
    World fast, plain;
    for (auto [w, ui, sprites] : {std::tuple{&fast, &fastUi, &fastSprites}, std::tuple{&plain, &plainUi, &plainSprites}}) {
      ui->setTextMeasurer(&measurer);
      ui->setSpriteInfo(sprites);
      w->provide<UiContext>(ui);
      Node* canvas = w->createRoot("Canvas");
      canvas->setAnchors({0, 0}, {1, 1});
      canvas->setSizeDelta({0, 0});
      canvas->addComponent<Canvas>();
      picture(canvas, "bg", {0, 0, 1080, 1920}, "bg_main");
      picture(canvas, "shade", {0, 0, 1080, 1920}, "white", {0, 0, 0, 0.6f});
      picture(canvas, "sheet", {70, 500, 939, 900}, "white", {1, 0.95f, 0.85f, 1});
      auto* label = layer(canvas, "label", {120, 1200, 840, 100})->addComponent<Text>();
      label->setText("恭喜获得");
      label->setFontSize(60);
      label->setColor({0.3f, 0.2f, 0.1f, 0.8f});
      picture(canvas, "faded", {60, 200, 0, 0}, "coin", {1, 1, 1, 0.5f})->setNativeSize();
      picture(canvas, "shade2", {0, 100, 1080, 1700}, "white", {0.1f, 0.06f, 0.03f, 0.6f});
      picture(canvas, "card", {140, 800, 800, 500}, "white", {1, 1, 1, 1});
    }
    auto off = Renderer::offscreen(1080, 1920, fastSprites, *fonts);
    ASSERT_TRUE(off) << off.error().message;
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 1080, 1920, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    auto win = Renderer::sdlReference(window, plainSprites, *fonts);
    ASSERT_TRUE(win) << win.error().message;
    (*off)->render(fast);
    (*win)->render(plain);
    auto a = (*off)->capture(), b = (*win)->capture();
    ASSERT_TRUE(a && b);
    int worst = 0;
    for (int y = 0; y < a->height(); ++y)
      for (int x = 0; x < a->width(); ++x) {
        Rgba8 p = a->getPixel(x, y), q = b->getPixel(x, y);
        worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      }
    EXPECT_LE(worst, 3);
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
  // Handed over at the size it is drawn at, its facts keep its own size.
  store.drawAt("pill", 33, 17);
  auto taken = store.takePixels("pill");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->rgba, drawn->rgba);
  EXPECT_EQ(store.sprite("pill")->pixelSize, (Vec2{40, 20}));
  fs::remove_all(root);
}

// A picture kept in a file at its size is read back when it is taken, so the art of panels not
// on the screen costs no memory; one on the screen now is read by the worker ahead of the frame
// that takes it. A kept file changed after the worker finished tells which read was taken.
TEST(SpriteStore, KeptPicturesShownNowAreReadAheadAndOthersWhenTaken) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("sprites-shown-" + std::to_string(::getpid()));
  fs::create_directories(root / "art");
  fs::create_directories(root / "baked");
  const std::string doc =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#3080C0"/>)"
      R"(<circle cx="20" cy="10" r="7" fill="#F0E040"/></svg>)";
  std::ofstream(root / "art" / "pill.svg", std::ios::binary) << doc;
  auto drawn = SpriteStore(root / "art", root / "baked").rasteriseAt("pill", 33, 17);  // kept in a file
  ASSERT_TRUE(drawn);
  std::string bake = SpriteStore::bakedName("pill", doc);
  fs::path kept = root / "baked" / (bake.substr(0, bake.size() - 5) + "@33x17.rgba");
  ASSERT_TRUE(fs::exists(kept));
  Pixels marked = *drawn;
  std::fill(marked.rgba.begin(), marked.rgba.end(), uint8_t(0x5A));
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown now" : "not shown");
    ASSERT_TRUE(SpriteStore::writeBaked(kept, *drawn));
    SpriteStore store(root / "art", root / "baked");
    EXPECT_TRUE(store.prepareAt("pill", 33, 17, false, shown));
    store.waitPrepared();
    ASSERT_TRUE(SpriteStore::writeBaked(kept, marked));
    auto px = store.rasteriseAt("pill", 33, 17);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->rgba, (shown ? *drawn : marked).rgba);
  }
  fs::remove_all(root);
}

// The facts looked up ahead, on the store's own thread, are the ones a store without the
// look-ahead finds when asked: for a baked picture, a PNG, a document edited since its bake
// (left to the asker, who measures it) and a name with no file. A looked-up picture is then
// known without the disk: its document removed, it still has its size and its pixels.
TEST(SpriteStore, FactsLookedUpAheadAreTheOnesFoundWhenAsked) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("sprites-look-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "art");
  fs::create_directories(root / "baked");
  const std::string doc =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#3080C0"/></svg>)";
  std::ofstream(root / "art" / "pill.svg", std::ios::binary) << doc;
  auto pill = SpriteStore::rasteriseSvg(root / "art" / "pill.svg");
  ASSERT_TRUE(pill);
  ASSERT_TRUE(SpriteStore::writeBaked(root / "baked" / SpriteStore::bakedName("pill", doc), *pill));
  std::ofstream(root / "art" / "edited.svg", std::ios::binary)
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="30"><rect width="12" height="30"/></svg>)";
  std::vector<uint8_t> dot(7 * 5 * 4, 200);
  ASSERT_TRUE(savePngRows((root / "art" / "dot.png").string(), dot.data(), 7, 5, 7 * 4));

  SpriteStore ahead(root / "art", root / "baked"), asked(root / "art", root / "baked");
  ahead.lookAhead();
  ahead.waitLookedAhead();
  for (const char* name : {"pill", "dot", "edited", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ahead.exists(name), asked.exists(name));
    auto a = ahead.sprite(name), b = asked.sprite(name);
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) {
      EXPECT_EQ(a->pixelSize, b->pixelSize);
    }
  }
  EXPECT_EQ(ahead.sprite("edited")->pixelSize, (Vec2{12, 30}));

  SpriteStore known(root / "art", root / "baked");
  known.lookAhead();
  known.waitLookedAhead();
  fs::remove(root / "art" / "pill.svg");
  EXPECT_TRUE(known.exists("pill"));
  ASSERT_TRUE(known.sprite("pill"));
  EXPECT_EQ(known.sprite("pill")->pixelSize, (Vec2{40, 20}));
  auto px = known.takePixels("pill");
  ASSERT_TRUE(px);
  EXPECT_EQ(px->rgba, pill->rgba);
  fs::remove_all(root);
}

// A picture of one colour all over is filled at any size from its own small bake: its bake
// says so, and neither a request ahead nor the scene's single size draws it bigger. A picture
// whose last pixel differs is drawn at the size asked.
TEST(SpriteStore, OneColourPicturesAreNeverDrawnAtAnotherSize) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("sprites-uniform-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    std::string doc;
    bool uniform;
  } cases[] = {
      {"one colour", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#fff"/></svg>)",
       true},
      {"a last pixel apart",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#fff"/>)"
       R"(<rect x="7" y="7" width="1" height="1" fill="#000"/></svg>)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(root / "art");
    fs::create_directories(root / "baked");
    std::ofstream(root / "art" / "fill.svg", std::ios::binary) << c.doc;
    auto drawn = SpriteStore::rasteriseSvg(root / "art" / "fill.svg");
    ASSERT_TRUE(drawn);
    auto bake = root / "baked" / SpriteStore::bakedName("fill", c.doc);
    ASSERT_TRUE(SpriteStore::writeBaked(bake, *drawn));
    EXPECT_EQ(SpriteStore::readBaked(bake, true)->uniform, c.uniform);
    SpriteStore store(root / "art", root / "baked");
    EXPECT_EQ(store.prepareAt("fill", 300, 200), !c.uniform);
    store.waitPrepared();
    store.drawAt("fill", 300, 200);
    auto px = store.takePixels("fill");
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, c.uniform ? 8 : 300);
  }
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

// Large pictures no longer shown are let go once the art kept passes its budget (here the
// background, a glow and two panels' art, over 16 MB): shown again, they are read again and
// the frame is the one drawn before they went, in a partial redraw and in a full one.
TEST(Renderer, PicturesLetGoWhenHiddenAreDrawnAgainWhenShown) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    std::unique_ptr<FontLibrary> fonts = std::move(*FontLibrary::open());
    SpriteStore sprites{kArt};
    World world;
    Node* canvas = world.createRoot("Canvas");
    canvas->setAnchors({0, 0}, {1, 1});
    canvas->setSizeDelta({0, 0});
    canvas->addComponent<Canvas>();
    picture(canvas, "bg", {0, 0, 1080, 1920}, "bg_main");
    Node* panel = layer(canvas, "panel", {0, 0, 1080, 1920});
    picture(panel, "glow", {90, 500, 900, 900}, "glow");
    picture(panel, "back", {140, 300, 800, 1240}, "redbag_result_back");
    picture(panel, "offer", {190, 700, 700, 900}, "redbag_offer");
    auto off = Renderer::offscreen(1080, 1920, sprites, *fonts);
    ASSERT_TRUE(off) << off.error().message;
    (*off)->render(world);
    auto shown = (*off)->capture();
    ASSERT_TRUE(shown);
    panel->setActive(false);
    ASSERT_TRUE((*off)->renderChanges(world));
    EXPECT_NE((*off)->capture()->getPixel(540, 1000), shown->getPixel(540, 1000)) << "the panel went";
    panel->setActive(true);
    ASSERT_TRUE((*off)->renderChanges(world));
    auto again = (*off)->capture();
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::equal(again->data(), again->data() + 1080 * 1920 * 4, shown->data())) << "partial redraw";
    (*off)->render(world);
    again = (*off)->capture();
    EXPECT_TRUE(std::equal(again->data(), again->data() + 1080 * 1920 * 4, shown->data())) << "full redraw";
  }
  SDL_Quit();
}

// Redrawing only what changed must give the frame a full redraw gives, pixel for pixel, after
// every kind of change: moves, hides and shows, texts, colours, tweens of size, angle and
// alpha (the picture redrawn at its size once it holds), masks moved, the drawing order
// changed, a panel with its shade opened over everything and closed, fills, sprites swapped.
// A frame where nothing changed draws nothing, and a small change redraws a small area.
TEST(Renderer, RedrawingWhatChangedEqualsAFullRedraw) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    Rig rig;
    SpriteStore wholeSprites{kArt};
    World& w = rig.world;
    Clock clock;
    Tweens tweens{clock};
    auto changes = Renderer::offscreen(1080, 1920, rig.sprites, *rig.fonts);
    auto whole = Renderer::offscreen(1080, 1920, wholeSprites, *rig.fonts);
    ASSERT_TRUE(changes && whole);
    Node* canvas = w.findByName("Canvas");
    Image* bar = picture(canvas, "bar", {100, 900, 600, 60}, "white", {0.9f, 0.6f, 0.1f, 1});
    bar->setType(ImageType::Filled);
    bar->setFillAmount(0.3f);
    auto node = [&](const char* name) { return w.findByName(name); };
    Node *panel = nullptr, *top = nullptr;
    struct Step {
      const char* what;
      std::function<void()> change;
      int frames = 1;
    };
    std::vector<Step> steps = {
        {"the first frame", [] {}},
        {"a move", [&] { node("coin")->setAnchoredPosition({137.3f, 1487.4f}); }},
        {"a hide", [&] { node("tinted")->setActive(false); }},
        {"a show", [&] { node("tinted")->setActive(true); }},
        {"a text", [&] { node("title")->getComponent<Text>()->setText("Farm <color=#FF0000>123</color>"); }},
        {"a colour", [&] { node("panel")->getComponent<Image>()->setColor({0.8f, 0.1f, 0.1f, 0.5f}); }},
        {"a growing tween, then rest", [&] { tweens.scale(node("stretched"), 1.4f, 0.25); }, 24},
        {"a turning tween", [&] { tweens.rotateZBy(node("turned"), 50, 0.2); }, 14},
        {"a fading tween", [&] { tweens.fade(node("faded"), 0.2f, 0.1); }, 8},
        {"a mask moved", [&] { node("clip")->setAnchoredPosition({560, 1040}); }},
        {"the drawing order", [&] { node("faded")->setAsLastSibling(); }},
        {"a fill", [&] { bar->setFillAmount(0.8f); }},
        {"a sprite", [&] { node("coin")->getComponent<Image>()->setSprite("mascot"); }},
        {"a panel opened",
         [&] {
           panel = layer(canvas, "Panel", {0, 0, 1080, 1920});
           picture(panel, "shade", {0, 0, 1080, 1920}, "white", {0, 0, 0, 0.6f});
           picture(panel, "sheet", {70, 500, 939, 900}, "white", {1, 0.95f, 0.85f, 1});
           auto* t = layer(panel, "label", {120, 1200, 840, 100})->addComponent<Text>();
           t->setText("恭喜获得");
           t->setFontSize(60);
           t->setColor({0.3f, 0.2f, 0.1f, 1});
           tweens.scale(panel, 1, 0.15).from(0.6f);
         },
         12},
        {"under the open panel", [&] { node("coin")->setAnchoredPosition({160, 1400}); }},
        {"a panel stacked on it",
         [&] {
           top = layer(canvas, "Top", {0, 0, 1080, 1920});
           picture(top, "shade", {0, 0, 1080, 1920}, "white", {0.1f, 0.06f, 0.03f, 0.6f});
           picture(top, "card", {140, 800, 800, 500}, "white", {1, 1, 1, 1});
         }},
        {"under both panels", [&] { node("coin")->setAnchoredPosition({200, 1450}); }},
        {"the lower shade lighter", [&] { panel->find("shade")->getComponent<Image>()->setColor({0, 0, 0, 0.3f}); }},
        {"the stacked panel closed", [&] { w.destroy(top); }},
        {"the panel closed", [&] { w.destroy(panel); }},
        {"the background", [&] { node("bg")->getComponent<Image>()->setColor({0.7f, 0.7f, 1, 1}); }},
    };
    for (const Step& step : steps) {
      step.change();
      // The step's frames, and one more where pictures first drawn scaled are redrawn at size.
      for (int f = 0; f <= step.frames; ++f) {
        w.flushDestroyed();
        clock.advance(1.0 / 60);
        tweens.update();
        (*changes)->renderChanges(w);
        (*whole)->render(w);
        auto a = (*changes)->capture(), b = (*whole)->capture();
        ASSERT_TRUE(a && b);
        size_t bytes = size_t(a->width()) * a->height() * 4;
        size_t firstDiff = bytes;
        for (size_t i = 0; i < bytes && firstDiff == bytes; ++i)
          if (a->data()[i] != b->data()[i]) firstDiff = i;
        ASSERT_EQ(firstDiff, bytes) << step.what << ", frame " << f << ": differs at pixel (" << firstDiff / 4 % 1080
                                    << ", " << 1919 - firstDiff / 4 / 1080 << ")";
      }
      // Once a step's changes have settled, nothing more is drawn.
      EXPECT_FALSE((*changes)->renderChanges(w)) << step.what;
      (*whole)->render(w);
    }
    // A small change redraws a small part of the frame.
    node("bar")->getComponent<Image>()->setFillAmount(0.9f);
    ASSERT_TRUE((*changes)->renderChanges(w));
    long long drawn = 0;
    for (const PixelRect& r : (*changes)->damage()) drawn += r.area();
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 61 * 600 + 2000) << "the bar's changed tenth and little more";
  }
  SDL_Quit();
}

// Whatever rectangles a frame adds, the region still covers every pixel of each (inside the
// output), its rectangles never overlap (no pixel drawn twice) and stay few; once they cover
// two thirds of the output the region is the output.
TEST(DamageRegion, CoversEveryAddedPixelWithFewRectanglesThatNeverOverlap) {
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int round = 0; round < 200; ++round) {
    DamageRegion region;
    region.reset(1080, 1920);
    std::vector<PixelRect> added;
    int count = 1 + next(40);
    for (int i = 0; i < count; ++i) {
      int big = next(10) == 0 ? 600 : 120;
      PixelRect r{next(1200) - 60, next(2040) - 60, 1 + next(big), 1 + next(big)};
      added.push_back(r);
      region.add(r);
    }
    const auto& rects = region.rects();
    ASSERT_LE(rects.size(), size_t(DamageRegion::kMaxRects));
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) ASSERT_FALSE(rects[i].overlaps(rects[j])) << "round " << round;
    for (const PixelRect& r : added) {
      PixelRect in = r.intersect({0, 0, 1080, 1920});
      for (int y = in.y; y < in.y + in.h; y += 7)
        for (int x = in.x; x < in.x + in.w; x += 7) {
          bool covered = false;
          for (const PixelRect& d : rects) covered = covered || d.contains({x, y, 1, 1});
          ASSERT_TRUE(covered) << "round " << round << ": pixel " << x << ", " << y << " lost";
        }
    }
    if (region.area() * 3 > 1080LL * 1920 * 2) {
      EXPECT_TRUE(region.all());
    }
  }
}

// The window's frame reaches the window's framebuffer: after the first present and after a
// present of a small change, what the window shows is the frame, and the frame is the one an
// off-screen renderer of its size draws (the window's blue-first framebuffer, drawn in as it
// is, changes nothing of the picture).
TEST(Renderer, TheWindowShowsTheFrameAfterEachPresent) {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    Rig rig;
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 540, 960, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    auto win = Renderer::forWindow(window, rig.sprites, *rig.fonts);
    ASSERT_TRUE(win) << win.error().message;
    SpriteStore offSprites{kArt};
    auto off = Renderer::offscreen(540, 960, offSprites, *rig.fonts);
    ASSERT_TRUE(off) << off.error().message;
    // Compared once both have settled: a picture first drawn from a stand-in (its own size,
    // scaled) is redrawn at size on a later frame, and which frame depends on the art worker.
    auto sameAsOffscreen = [&] {
      for (int i = 0; i < 5 && (*win)->renderChanges(rig.world); ++i) (*win)->present();
      for (int i = 0; i < 3; ++i) (*off)->render(rig.world);
      auto a = (*win)->capture(), b = (*off)->capture();
      return a && b && a->width() == b->width() &&
             std::equal(a->data(), a->data() + size_t(a->width()) * a->height() * 4, b->data());
    };
    auto shownEqualsFrame = [&] {
      SDL_Surface* shown = SDL_GetWindowSurface(window);
      auto frame = (*win)->capture();
      if (!shown || !frame) return false;
      for (int y = 0; y < shown->h; y += 3)
        for (int x = 0; x < shown->w; x += 3) {
          Uint32 v = *reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch + x * 4);
          Uint8 r, g, b;
          SDL_GetRGB(v, shown->format, &r, &g, &b);
          Rgba8 p = frame->getPixel(x, shown->h - 1 - y);
          if (p.r != r || p.g != g || p.b != b) return false;
        }
      return true;
    };
    EXPECT_EQ((*win)->outputSize(), (Vec2{540, 960}));
    ASSERT_TRUE((*win)->renderChanges(rig.world));
    (*win)->present();
    EXPECT_TRUE(shownEqualsFrame()) << "the first frame";
    EXPECT_TRUE(sameAsOffscreen()) << "the first frame";
    rig.world.findByName("coin")->setAnchoredPosition({400, 800});
    ASSERT_TRUE((*win)->renderChanges(rig.world));
    (*win)->present();
    EXPECT_TRUE(shownEqualsFrame()) << "after a move";
    EXPECT_TRUE(sameAsOffscreen()) << "after a move";
    win->reset();
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
}
