// Rasterises every vector picture of the art folder once, with the renderer's own SVG path,
// into ready-to-load files: the sprite store reads them instead of drawing documents while the
// game runs (see engine/render/sprites.h).
//   bake-art ART_DIR OUT_DIR          the sprite store's bakes (<name>.<hash>.rgba), each also
//                                     at the sizes ART_DIR/drawn_sizes.txt lists and at those
//                                     a run kept in OUT_DIR for the same document
//                                     (<name>.<hash>@<w>x<h>.rgba), then OUT_DIR/baked.stamp
//   bake-art --png ART_DIR OUT_DIR    <name>.png with straight alpha, for a page to load
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "engine/image/image.h"
#include "engine/render/sprites.h"

namespace fs = std::filesystem;

namespace {

using Size = std::tuple<std::string, int, int>;  // sprite, width, height

// "<name> <w>x<h>" lines ('#' starts a comment): the sizes the game draws pictures at on a
// 1080 × 1920 frame and in the half-scale window, so that no first run draws documents.
std::set<Size> listedSizes(const fs::path& list) {
  std::set<Size> sizes;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name;
    int w = 0, h = 0;
    char x = 0;
    if (words >> name >> w >> x >> h && x == 'x' && w > 0 && h > 0) sizes.emplace(name, w, h);
  }
  return sizes;
}

// The sizes kept in OUT_DIR by earlier runs ("<name>.<hash>@<w>x<h>.rgba"), by bake name: a
// rebuild draws them again rather than leave the next run to.
std::set<std::pair<std::string, Size>> keptSizes(const fs::path& out) {
  std::set<std::pair<std::string, Size>> kept;
  std::error_code ec;
  for (auto& f : fs::directory_iterator(out, ec)) {
    std::string file = f.path().filename().string();
    auto at = file.rfind('@'), x = file.rfind('x'), dot = file.rfind(".rgba");
    if (at == std::string::npos || x == std::string::npos || x < at || dot == std::string::npos) continue;
    std::string stem = file.substr(0, at), bake = stem + ".rgba", name = stem.substr(0, stem.rfind('.'));
    int w = std::atoi(file.substr(at + 1, x - at - 1).c_str()), h = std::atoi(file.substr(x + 1, dot - x - 1).c_str());
    if (w > 0 && h > 0) kept.emplace(bake, Size{name, w, h});
  }
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  bool png = argc == 4 && std::strcmp(argv[1], "--png") == 0;
  if (argc != 3 && !png) {
    std::fprintf(stderr, "usage: bake-art [--png] ART_DIR OUT_DIR\n");
    return 2;
  }
  const fs::path art = argv[png ? 2 : 1], out = argv[png ? 3 : 2];
  std::error_code ec;
  fs::create_directories(out, ec);
  auto kept = png ? decltype(keptSizes(out)){} : keptSizes(out);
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
  if (!png) {
    std::set<Size> sizes = listedSizes(art / "drawn_sizes.txt");
    for (auto& [bake, size] : kept)
      if (fs::exists(out / bake)) sizes.insert(size);  // the document is unchanged
    // The sprite store keeps what it draws at a size beside the bake it was drawn from.
    eng::SpriteStore store(art, out);
    for (auto& [name, w, h] : sizes) {
      if (!store.exists(name)) continue;  // a sprite no longer in the game
      if (auto px = store.rasteriseAt(name, w, h); !px) {
        std::fprintf(stderr, "bake-art: %s\n", px.error().message.c_str());
        return 1;
      }
      ++baked;
    }
    std::ofstream(out / "baked.stamp") << baked << " pictures\n";
  }
  return 0;
}
