// Rasterises the art folder's large opaque vector pictures (the full-screen backgrounds) once,
// with the renderer's own SVG path, into fast-decoding PNGs the sprite store reads instead of
// drawing the document at start-up. Smaller or translucent pictures are left to be drawn.
// Usage: bake-art ART_DIR OUT_DIR (writes OUT_DIR/baked.stamp last)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/image/image.h"
#include "engine/render/sprites.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bake-art ART_DIR OUT_DIR\n");
    return 2;
  }
  const fs::path art = argv[1], out = argv[2];
  constexpr float kMinPixels = 512.f * 512.f;  // below this, drawing costs about as much as decoding
  std::error_code ec;
  fs::create_directories(out, ec);
  // Earlier bakes of edited documents are stale: the folder holds only what this run writes.
  for (auto& f : fs::directory_iterator(out, ec))
    if (f.path().extension() == ".png") fs::remove(f.path(), ec);
  eng::SpriteStore store(art, {});
  int baked = 0;
  for (auto& f : fs::directory_iterator(art)) {
    if (f.path().extension() != ".svg") continue;
    std::string name = f.path().stem().string();
    auto meta = store.sprite(name);
    if (!meta || meta->pixelSize.x * meta->pixelSize.y < kMinPixels) continue;
    auto px = eng::SpriteStore::rasteriseSvg(f.path());
    if (!px) {
      std::fprintf(stderr, "bake-art: %s\n", px.error().message.c_str());
      return 1;
    }
    bool opaque = true;
    for (size_t i = 3; i < px->rgba.size() && opaque; i += 4) opaque = px->rgba[i] == 255;
    if (!opaque) continue;  // straight alpha in a PNG would round what the renderer draws
    std::ifstream in(f.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = out / eng::SpriteStore::bakedName(name, bytes);
    if (auto s = eng::savePngRows(file.string(), px->rgba.data(), px->width, px->height, px->width * 4, true); !s) {
      std::fprintf(stderr, "bake-art: %s\n", s.error().message.c_str());
      return 1;
    }
    ++baked;
  }
  std::ofstream(out / "baked.stamp") << baked << " pictures\n";
  return 0;
}
