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
// Every vector picture is rasterised at build time into `baked` (tools/bake-art) as a
// ready-to-load file named after the SVG's content (bakedName): its premultiplied pixels as
// drawn, so loading one is a file read, and its header gives the size without parsing the
// document. Any other or edited SVG is drawn as before.
class SpriteStore : public SpriteInfo {
 public:
  explicit SpriteStore(std::filesystem::path dir, std::filesystem::path baked = defaultBakedDir());
  // The build tree's folder of baked pictures.
  static std::filesystem::path defaultBakedDir();
  // "<name>.<hash of the SVG's bytes>.rgba": a baked picture is found only for the very document.
  static std::string bakedName(std::string_view name, std::string_view svgBytes);
  // A baked picture: "FARMRGBA", width and height as 32-bit little-endian words, then the rows,
  // top first, 4 bytes a pixel, alpha premultiplied when `px.premultiplied` (flag word).
  static Status writeBaked(const std::filesystem::path& file, const Pixels& px);
  // nullopt when the file is missing, not a bake, or truncated; `headerOnly` reads the size alone.
  static std::optional<Pixels> readBaked(const std::filesystem::path& file, bool headerOnly = false);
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
    std::filesystem::path file, baked;
    Vec2 size;  // kept after the pixels are released
  };
  std::filesystem::path find(std::string_view name) const;
  Entry& probe(std::string_view name);
  static Result<Pixels> rasteriseSvgSized(const std::filesystem::path& file, int width, int height, float scale = 1);
  // The bake of the very document, when there is one.
  std::filesystem::path bakedFile(std::string_view name, const std::filesystem::path& svg) const;
  std::filesystem::path dir_, baked_;
  std::map<std::string, std::vector<float>, std::less<>> borders_;
  std::map<std::string, Entry, std::less<>> cache_;
};

}  // namespace eng
