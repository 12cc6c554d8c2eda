// Rasterises every vector picture of the art folder once, with the renderer's own SVG path,
// into ready-to-load files: the sprite store reads them instead of drawing documents while the
// game runs (see engine/render/sprites.h).
//   bake-art ART_DIR OUT_DIR          the sprite store's bakes (<name>.<hash>.rgba), then
//                                     OUT_DIR/baked.stamp
//   bake-art --png ART_DIR OUT_DIR    <name>.png with straight alpha, for a page to load
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/image/image.h"
#include "engine/render/sprites.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  bool png = argc == 4 && std::strcmp(argv[1], "--png") == 0;
  if (argc != 3 && !png) {
    std::fprintf(stderr, "usage: bake-art [--png] ART_DIR OUT_DIR\n");
    return 2;
  }
  const fs::path art = argv[png ? 2 : 1], out = argv[png ? 3 : 2];
  std::error_code ec;
  fs::create_directories(out, ec);
  // Earlier bakes of edited documents are stale: the folder holds only what this run writes.
  for (auto& f : fs::directory_iterator(out, ec))
    if (f.path().extension() == ".png" || f.path().extension() == ".rgba") fs::remove(f.path(), ec);
  int baked = 0;
  for (auto& f : fs::directory_iterator(art)) {
    if (f.path().extension() != ".svg") continue;
    std::string name = f.path().stem().string();
    auto px = eng::SpriteStore::rasteriseSvg(f.path());
    if (!px) {
      std::fprintf(stderr, "bake-art: %s\n", px.error().message.c_str());
      return 1;
    }
    eng::Status s;
    if (png) {
      px->unpremultiply();
      s = eng::savePngRows((out / (name + ".png")).string(), px->rgba.data(), px->width, px->height, px->width * 4);
    } else {
      std::ifstream in(f.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      s = eng::SpriteStore::writeBaked(out / eng::SpriteStore::bakedName(name, bytes), *px);
    }
    if (!s) {
      std::fprintf(stderr, "bake-art: %s\n", s.error().message.c_str());
      return 1;
    }
    ++baked;
  }
  if (!png) std::ofstream(out / "baked.stamp") << baked << " pictures\n";
  return 0;
}
