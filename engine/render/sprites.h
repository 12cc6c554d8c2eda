#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/result.h"
#include "engine/ui/ui_context.h"

namespace eng {

// A decoded picture, rows from the top (the order SDL textures want), R, G, B, A bytes.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool premultiplied = false;  // vector pictures come premultiplied, as drawn; files straight
  // Straight alpha in place (rounding down, as the channels were first divided).
  void unpremultiply();
};

// Sprites by name from the art folder: <name>.png, or <name>.svg rasterised once at load at its
// own size. Nine-slice borders come from <dir>/slices.json: {"name": [left, bottom, right, top]}.
//
// Large opaque vector pictures (the full-screen backgrounds) are rasterised at build time into
// `baked` as fast-decoding PNGs named after the SVG's content (bakedName): decoding one costs a
// fraction of drawing the document, and any other or edited SVG is drawn as before.
class SpriteStore : public SpriteInfo {
 public:
  explicit SpriteStore(std::filesystem::path dir, std::filesystem::path baked = defaultBakedDir());
  // The build tree's folder of baked pictures.
  static std::filesystem::path defaultBakedDir();
  // "<name>.<hash of the SVG's bytes>.png": a baked picture is found only for the very document.
  static std::string bakedName(std::string_view name, std::string_view svgBytes);
  bool exists(std::string_view name) const;
  std::optional<SpriteMeta> sprite(std::string_view name) override;
  // The facts (size, border) come from the file's header without decoding the picture.
  // Decoded on first use and handed over once (a texture keeps them); nullopt when missing or
  // undecodable (logged once) or already taken. The sprite's facts stay known.
  std::optional<Pixels> takePixels(std::string_view name);

  static Result<Pixels> rasteriseSvg(const std::filesystem::path& file, float scale = 1);
  // An SVG sprite drawn afresh at exactly width × height pixels (stretched to fit); an error for
  // other kinds of picture.
  Result<Pixels> rasteriseAt(std::string_view name, int width, int height) const;
  static Result<Pixels> decodeFile(const std::filesystem::path& file);

 private:
  struct Entry {
    bool probed = false, tried = false;
    std::filesystem::path file;
    std::optional<Pixels> pixels;
    Vec2 size;  // kept after the pixels are released
  };
  std::filesystem::path find(std::string_view name) const;
  Entry& probe(std::string_view name);
  static Result<Pixels> rasteriseSvgSized(const std::filesystem::path& file, int width, int height, float scale = 1);
  std::optional<Pixels> bakedPixels(std::string_view name, const std::filesystem::path& svg) const;
  std::filesystem::path dir_, baked_;
  std::map<std::string, std::vector<float>, std::less<>> borders_;
  std::map<std::string, Entry, std::less<>> cache_;
};

}  // namespace eng
