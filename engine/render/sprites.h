#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
  bool uniform = false;        // every pixel the same, as a bake's header tells
  // Straight alpha in place (rounding down, as the channels were first divided).
  void unpremultiply();
};

// Sprites by name from the art folder: <name>.png, or <name>.svg rasterised once at load at its
// own size. Nine-slice borders come from <dir>/slices.json: {"name": [left, bottom, right, top]}.
//
// Every vector picture is rasterised at build time into `baked` (tools/bake-art) as a
// ready-to-load file named after the SVG's content (bakedName): its premultiplied pixels as
// drawn, so loading one is a file read, and its header gives the size without parsing the
// document. Any other or edited SVG is drawn as before. A picture redrawn at the size it is
// drawn at is kept beside its bake (<name>.<hash>@<w>x<h>.rgba): the next time it is read.
class SpriteStore : public SpriteInfo {
 public:
  explicit SpriteStore(std::filesystem::path dir, std::filesystem::path baked = defaultBakedDir());
  ~SpriteStore();  // waits for the picture a worker is drawing
  SpriteStore(const SpriteStore&) = delete;
  SpriteStore& operator=(const SpriteStore&) = delete;
  // The build tree's folder of baked pictures.
  static std::filesystem::path defaultBakedDir();
  // "<name>.<hash of the SVG's bytes>.rgba": a baked picture is found only for the very document.
  static std::string bakedName(std::string_view name, std::string_view svgBytes);
  // A baked picture: "FARMRGBA", width and height as 32-bit little-endian words, then the rows,
  // top first, 4 bytes a pixel, alpha premultiplied when `px.premultiplied` (flag word, bit 0;
  // bit 1: every pixel the same).
  static Status writeBaked(const std::filesystem::path& file, const Pixels& px);
  // nullopt when the file is missing, not a bake, or truncated; `headerOnly` reads the size alone.
  static std::optional<Pixels> readBaked(const std::filesystem::path& file, bool headerOnly = false);
  bool exists(std::string_view name) const;
  std::optional<SpriteMeta> sprite(std::string_view name) override;
  // The facts (size, border) come from the file's header without decoding the picture.
  // Decoded on first use and handed over once (a texture keeps them); nullopt when missing or
  // undecodable (logged once) or already taken. The sprite's facts stay known.
  std::optional<Pixels> takePixels(std::string_view name);
  // The pixels taken were let go: the next takePixels decodes them again.
  void giveBack(std::string_view name);

  // At scale 1 the build's bake of the very document is read instead, when there is one.
  static Result<Pixels> rasteriseSvg(const std::filesystem::path& file, float scale = 1);
  // An SVG sprite drawn afresh at exactly width × height pixels (stretched to fit); an error for
  // other kinds of picture. The picture prepareAt asked for at that size is taken (waited for
  // while a worker still draws it) instead of being drawn again.
  Result<Pixels> rasteriseAt(std::string_view name, int width, int height);
  // Starts drawing an SVG sprite at width × height on a worker, for a rasteriseAt that is
  // likely to follow: the renderer asks as soon as it sees a picture drawn at a new size
  // (`transient`: that request replaces the sprite's earlier transient one not taken yet, as a
  // tween changes the size every frame), the scene's art is asked for when a scene loads
  // (prepare.h). A picture drawn at a size before is kept in a file and read back when it is
  // taken, so the art of panels not shown costs no memory; one `shown` on the screen now is read
  // back by the worker too, as the coming frame takes it. False when nothing new was asked (not
  // a vector sprite, one colour all over, which the renderer fills at any size, or already
  // asked). Main thread only.
  bool prepareAt(std::string_view name, int width, int height, bool transient = false, bool shown = false);
  // Hands the sprite over (takePixels) drawn at width × height instead of its own size: every
  // image of the scene shows it at that size, so the full-size picture would only be kept
  // beside the one drawn. Its facts (sprite()) keep its own size. Main thread only.
  void drawAt(std::string_view name, int width, int height);
  // Asked for at that size and not taken yet.
  bool preparing(std::string_view name, int width, int height);
  // Blocks until the worker has drawn everything asked of it so far.
  void waitPrepared();
  // Looks up every baked picture and PNG of the folder on a thread of its own: a scene's first
  // frame then finds each picture's facts in memory, instead of reading each document to name
  // its bake. A picture not reached yet is looked up where it is asked for, as before. Call it
  // once, soon after making the store; the page, which has no threads, does nothing.
  void lookAhead();
  // Blocks until the look-ahead has been through the folder.
  void waitLookedAhead();
  static Result<Pixels> decodeFile(const std::filesystem::path& file);

 private:
  struct Entry {
    bool probed = false, tried = false;
    std::filesystem::path file, baked;
    std::filesystem::path sizedStem;  // where drawn sizes are kept, when there is a bake folder
    Vec2 size;  // kept after the pixels are released
    bool uniform = false;  // its bake is one colour all over
  };
  std::filesystem::path find(std::string_view name) const;
  Entry& probe(std::string_view name);
  // The facts of `name` from the disk, logging nothing; any thread. An SVG without a bake is
  // measured by the vector module only when `measure` (the look-ahead leaves it alone).
  Entry lookUp(std::string_view name, bool measure) const;
  static Result<Pixels> rasteriseSvgSized(const std::filesystem::path& file, int width, int height, float scale = 1);
  // The bake of the very document, when there is one.
  static std::filesystem::path bakedFile(const std::filesystem::path& dir, std::string_view name,
                                         const std::filesystem::path& svg);
  // Pictures drawn ahead by the worker, by "name@WxH".
  struct Ahead {
    std::filesystem::path file, keep;
    std::string name;
    int width = 0, height = 0;
    bool transient = false, shown = false, started = false, done = false;
    std::optional<Result<Pixels>> result;
  };
  void workerLoop();
  static std::string aheadKey(std::string_view name, int width, int height);
  // The SVG drawn at width × height, or read back from `keep` where an earlier drawing of the
  // same document at that size was kept (and kept there once drawn, when `write`). Any thread.
  static Result<Pixels> drawSized(const std::filesystem::path& svg, const std::filesystem::path& keep, int width,
                                  int height, bool write = true);
  static void keepSized(const std::filesystem::path& keep, const Pixels& px);
  std::filesystem::path dir_, baked_;
  std::mutex aheadMutex_;
  std::condition_variable aheadChanged_;
  std::map<std::string, Ahead, std::less<>> ahead_;
  std::deque<std::string> aheadQueue_;
  bool stopping_ = false;
  std::thread worker_;  // started by the first prepareAt
  std::map<std::string, std::vector<float>, std::less<>> borders_;
  std::map<std::string, Entry, std::less<>> cache_;
  mutable std::map<std::string, bool, std::less<>> found_;  // exists()' answers
  mutable std::mutex lookedMutex_;
  std::map<std::string, Entry, std::less<>> looked_;  // by lookAhead(), taken into cache_ when asked for
  std::thread looker_;
  std::map<std::string, std::pair<int, int>, std::less<>> drawnAt_;
};

}  // namespace eng
