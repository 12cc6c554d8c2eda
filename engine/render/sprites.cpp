#include "engine/render/sprites.h"

// The browser build has no SVG renderer: its art is rasterised to PNG when the page is built
// (scripts/web.sh), so only the PNG paths below exist there.
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>

#include "engine/render/svg_draw.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/base/log.h"
#include "engine/image/image.h"
#include "engine/json/json.h"

namespace eng {

SpriteStore::SpriteStore(std::filesystem::path dir, std::filesystem::path baked)
    : dir_(std::move(dir)), baked_(std::move(baked)) {
  std::ifstream in(dir_ / "slices.json");
  // No slices.json simply means no sprite has borders; only a file that is present but malformed
  // is logged.
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = parseJson(ss.str(), (dir_ / "slices.json").string());
  if (!j || !j->is_object()) {
    log::error(j ? (dir_ / "slices.json").string() + ": expected an object" : j.error().message);
    return;
  }
  for (auto it = j->begin(); it != j->end(); ++it) {
    // Only four-element arrays are stored, which lets sprite() index 0 to 3 unchecked. A
    // non-number element becomes 0 instead of dropping the entry.
    if (!it->is_array() || it->size() != 4) continue;
    std::vector<float> b;
    for (auto& v : *it) b.push_back(v.is_number() ? v.get<float>() : 0.f);
    borders_[it.key()] = b;
  }
}

// An empty path means not found. Any ".." in the name is refused, even inside a word such as
// "a..b". When both files exist the PNG wins over the SVG.
std::filesystem::path SpriteStore::find(std::string_view name) const {
  if (name.empty() || name.find("..") != std::string_view::npos) return {};
  for (const char* ext : {".png", ".svg"}) {
    auto p = dir_ / (std::string(name) + ext);
    if (std::filesystem::exists(p)) return p;
  }
  return {};
}

bool SpriteStore::exists(std::string_view name) const {
  // Each name is looked for on disk once: scenes and first frames ask for the same pictures
  // many times over, and each look is two file-system calls.
  if (auto it = found_.find(name); it != found_.end()) return it->second;
  bool there;
  {
    std::lock_guard lock(lookedMutex_);
    there = looked_.count(name) > 0;
  }
  if (!there) there = !find(name).empty();
  found_.emplace(std::string(name), there);
  return there;
}

std::filesystem::path SpriteStore::defaultBakedDir() {
#ifdef FARM_BAKED_ART_DIR
  return FARM_BAKED_ART_DIR;
#else
  return {};
#endif
}

std::string SpriteStore::bakedName(std::string_view name, std::string_view svgBytes) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : svgBytes) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(name) + "." + hex + ".rgba";
}

namespace {
constexpr char kBakedMagic[8] = {'F', 'A', 'R', 'M', 'R', 'G', 'B', 'A'};
void putWord(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}
uint32_t getWord(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
}  // namespace

Status SpriteStore::writeBaked(const std::filesystem::path& file, const Pixels& px) {
  if (px.width <= 0 || px.height <= 0 || px.rgba.size() != size_t(px.width) * px.height * 4)
    return Error{file.string() + ": no picture to bake"};
  std::string header(kBakedMagic, sizeof kBakedMagic);
  putWord(header, uint32_t(px.width));
  putWord(header, uint32_t(px.height));
  bool uniform = true;
  for (size_t i = 4; i < px.rgba.size() && uniform; i += 4) uniform = std::memcmp(&px.rgba[i], px.rgba.data(), 4) == 0;
  putWord(header, (px.premultiplied ? 1 : 0) | (uniform ? 2 : 0));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(header.data(), std::streamsize(header.size()));
  out.write(reinterpret_cast<const char*>(px.rgba.data()), std::streamsize(px.rgba.size()));
  if (!out) return Error{file.string() + ": cannot write"};
  return {};
}

std::optional<Pixels> SpriteStore::readBaked(const std::filesystem::path& file, bool headerOnly) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[20];
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, kBakedMagic, sizeof kBakedMagic) != 0)
    return std::nullopt;
  uint32_t w = getWord(h + 8), hgt = getWord(h + 12), flags = getWord(h + 16);
  if (w == 0 || hgt == 0 || w > uint32_t(Bitmap::kMaxSide) || hgt > uint32_t(Bitmap::kMaxSide)) return std::nullopt;
  Pixels px;
  px.width = int(w);
  px.height = int(hgt);
  px.premultiplied = flags & 1;
  px.uniform = flags & 2;
  if (headerOnly) return px;
  px.rgba.resize(size_t(w) * hgt * 4);
  // One more byte than the picture must not be there: a longer file is not this bake either.
  if (!in.read(reinterpret_cast<char*>(px.rgba.data()), std::streamsize(px.rgba.size())) || in.get() != EOF)
    return std::nullopt;
  return px;
}

std::filesystem::path SpriteStore::bakedFile(const std::filesystem::path& dir, std::string_view name,
                                             const std::filesystem::path& svg) {
  if (dir.empty()) return {};
  std::ifstream in(svg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return {};
  return dir / bakedName(name, bytes);
}

#ifndef __EMSCRIPTEN__
namespace {
// The vector drawing module (svg_draw.h), loaded the first time a document is read: a game
// whose pictures are all baked never maps the vector libraries.
struct SvgModule {
  FarmSvgSizeFn size = nullptr;
  FarmSvgDrawFn draw = nullptr;
  std::string error;
};

const SvgModule& svgModule() {
  static const SvgModule module = [] {
    SvgModule m;
#ifdef FARM_SVG_MODULE
    void* lib = dlopen(FARM_SVG_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (lib) {
      m.size = reinterpret_cast<FarmSvgSizeFn>(dlsym(lib, "farm_svg_size"));
      m.draw = reinterpret_cast<FarmSvgDrawFn>(dlsym(lib, "farm_svg_draw"));
    }
    if (!m.size || !m.draw) m.error = std::string("vector drawing unavailable: ") + (lib ? "" : dlerror());
#else
    m.error = "vector drawing unavailable in this build";
#endif
    if (!m.error.empty()) log::error(m.error);
    return m;
  }();
  return module;
}
}  // namespace
#endif

SpriteStore::Entry SpriteStore::lookUp(std::string_view name, bool measure) const {
#ifdef __EMSCRIPTEN__
  (void)measure;  // the page measures no document: it reads bakes only
#endif
  Entry e;
  e.probed = true;
  e.file = find(name);
  if (e.file.empty()) {
    e.tried = true;
#ifndef __EMSCRIPTEN__
  } else if (e.file.extension() == ".svg") {
    e.baked = bakedFile(baked_, name, e.file);
    if (!e.baked.empty()) e.sizedStem = e.baked.parent_path() / e.baked.stem();
    double w = 0, hgt = 0;
    if (auto head = e.baked.empty() ? std::nullopt : readBaked(e.baked, true)) {
      e.size = {float(head->width), float(head->height)};
      e.uniform = head->uniform;
    } else if (e.baked.clear(); !measure) {
      e.probed = false;  // left to the one who asks
    } else if (svgModule().size && svgModule().size(e.file.c_str(), &w, &hgt)) {
      e.size = {float(std::max(1, int(w + 0.5))), float(std::max(1, int(hgt + 0.5)))};
    }
#endif
  } else {
    // The size from the PNG's header (IHDR), without decoding the picture.
    unsigned char head[24] = {};
    if (FILE* in = std::fopen(e.file.c_str(), "rb")) {
      if (std::fread(head, 1, sizeof head, in) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        auto be = [&](int at) { return float(head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]); };
        e.size = {be(16), be(20)};
      }
      std::fclose(in);
    }
  }
  return e;
}

SpriteStore::Entry& SpriteStore::probe(std::string_view name) {
  auto it = cache_.find(name);
  if (it == cache_.end()) it = cache_.emplace(std::string(name), Entry{}).first;
  Entry& e = it->second;
  if (e.probed) return e;
  {
    std::lock_guard lock(lookedMutex_);
    if (auto looked = looked_.find(name); looked != looked_.end()) {
      e = std::move(looked->second);
      looked_.erase(looked);
      return e;
    }
  }
  e = lookUp(name, true);
  if (e.file.empty()) log::error("sprite not found: " + std::string(name));
  return e;
}

void SpriteStore::waitLookedAhead() {
  if (looker_.joinable()) looker_.join();
}

void SpriteStore::lookAhead() {
#ifndef __EMSCRIPTEN__
  if (looker_.joinable()) return;
  looker_ = std::thread([this] {
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(dir_, ec)) {
      auto ext = f.path().extension();
      if (ext != ".svg" && ext != ".png") continue;
      std::string name = f.path().stem().string();
      Entry e = lookUp(name, false);
      if (!e.probed) continue;
      std::lock_guard lock(lookedMutex_);
      looked_.emplace(std::move(name), std::move(e));
    }
  });
#endif
}

void Pixels::unpremultiply() {
  if (!premultiplied) return;
  // Clearing the flag makes a second call do nothing; dividing twice would brighten the colours.
  premultiplied = false;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    // Alpha 0 would divide by zero, and alpha 255 leaves colours unchanged.
    if (a == 0 || a == 255) continue;
    // With alpha 128, a stored 64 becomes 127; a stored 130 would give 258 and is capped at 255.
    for (int k = 0; k < 3; ++k) rgba[i + k] = uint8_t(std::min(255u, rgba[i + k] * 255u / a));
  }
}

std::optional<Pixels> SpriteStore::takePixels(std::string_view name) {
  Entry& e = probe(name);
  if (e.tried) return std::nullopt;
  e.tried = true;
  bool svg = e.file.extension() == ".svg";
  if (auto at = drawnAt_.find(name); svg && at != drawnAt_.end()) {
    auto [w, h] = at->second;
    if (auto px = rasteriseAt(name, w, h)) return std::move(*px);
  }
  if (svg && !e.baked.empty())
    if (auto baked = readBaked(e.baked)) {
      e.size = {float(baked->width), float(baked->height)};
      return baked;
    }
  auto px = svg ? rasteriseSvg(e.file) : decodeFile(e.file);
  if (!px) {
    e.size = {};  // what cannot be decoded is not a sprite
    log::error(px.error().message);
    return std::nullopt;
  }
  e.size = {float(px->width), float(px->height)};
  return std::move(*px);
}

void SpriteStore::giveBack(std::string_view name) {
  if (auto it = cache_.find(name); it != cache_.end() && !it->second.file.empty()) it->second.tried = false;
}

// The answer can change: a file that measures but fails to decode has a size until takePixels
// clears it.
std::optional<SpriteMeta> SpriteStore::sprite(std::string_view name) {
  Entry& e = probe(name);
  if (e.size.x <= 0) return std::nullopt;
  SpriteMeta m;
  m.pixelSize = e.size;
  if (auto b = borders_.find(name); b != borders_.end())
    m.border = {b->second[0], b->second[1], b->second[2], b->second[3]};
  return m;
}

Result<Pixels> SpriteStore::decodeFile(const std::filesystem::path& file) {
  Pixels p;
  if (auto s = loadPngRows(file.string(), p.rgba, p.width, p.height); !s) return s.error();
  return p;
}

#ifdef __EMSCRIPTEN__
Result<Pixels> SpriteStore::rasteriseSvg(const std::filesystem::path& file, float scale) {
  // The picture as drawn at its own size when the page was built, beside where the SVG was.
  auto png = std::filesystem::path(file).replace_extension(".png");
  if (scale == 1 && std::filesystem::exists(png)) return decodeFile(png);
  return Error{file.string() + ": no vector drawing in the browser build"};
}

Result<Pixels> SpriteStore::rasteriseSvgSized(const std::filesystem::path& file, int, int, float) {
  return rasteriseSvg(file);
}
#endif  // __EMSCRIPTEN__

std::string SpriteStore::aheadKey(std::string_view name, int width, int height) {
  return std::string(name) + "@" + std::to_string(width) + "x" + std::to_string(height);
}

namespace {
// "<stem>@WxH.rgba": the sprite's bake at a drawn size, kept once drawn.
std::filesystem::path sizedFile(const std::filesystem::path& stem, int width, int height) {
  if (stem.empty()) return {};
  return stem.string() + "@" + std::to_string(width) + "x" + std::to_string(height) + ".rgba";
}
}  // namespace

void SpriteStore::keepSized(const std::filesystem::path& keep, const Pixels& px) {
  if (keep.empty()) return;
  // Written aside and renamed: another process reading the same folder sees all or nothing.
  std::ostringstream tmp;
  tmp << keep.string() << ".tmp" << ::getpid() << "-" << std::this_thread::get_id();
  std::error_code ec;
  if (writeBaked(tmp.str(), px)) std::filesystem::rename(tmp.str(), keep, ec);
  if (ec) std::filesystem::remove(tmp.str(), ec);
}

Result<Pixels> SpriteStore::drawSized(const std::filesystem::path& svg, const std::filesystem::path& keep, int width,
                                      int height, bool write) {
  if (!keep.empty())
    if (auto kept = readBaked(keep)) return std::move(*kept);
  auto px = rasteriseSvgSized(svg, width, height);
  if (px && write) keepSized(keep, *px);
  return px;
}

Result<Pixels> SpriteStore::rasteriseAt(std::string_view name, int width, int height) {
  {
    std::unique_lock lock(aheadMutex_);
    auto it = ahead_.find(aheadKey(name, width, height));
    if (it != ahead_.end()) {
      if (!it->second.started) {
        // Not begun yet: drawn here, and the worker skips it.
        Ahead a = std::move(it->second);
        ahead_.erase(it);
        lock.unlock();
        return drawSized(a.file, a.keep, width, height);
      }
      aheadChanged_.wait(lock, [&] { return it->second.done; });
      Ahead a = std::move(it->second);
      ahead_.erase(it);
      lock.unlock();
      if (a.result) {
        // A passing size asked for again has held: kept like any other, so the next run reads
        // it instead of drawing the document.
        if (a.transient && *a.result) keepSized(a.keep, **a.result);
        return std::move(*a.result);
      }
      return drawSized(a.file, a.keep, width, height);  // read back from the file it was kept in
    }
  }
  auto known = cache_.find(name);
  auto file = known != cache_.end() && known->second.probed ? known->second.file : find(name);
  if (file.extension() != ".svg") return Error{std::string(name) + ": only vector sprites are redrawn at size"};
  return drawSized(file, sizedFile(probe(name).sizedStem, width, height), width, height);
}

bool SpriteStore::prepareAt(std::string_view name, int width, int height, bool transient, bool shown) {
  if (width <= 0 || height <= 0 || !exists(name)) return false;
  Entry& e = probe(name);
  if (e.file.extension() != ".svg" || e.uniform) return false;
  std::string key = aheadKey(name, width, height);
  std::lock_guard lock(aheadMutex_);
  if (ahead_.count(key)) return false;
  if (transient)
    for (auto it = ahead_.begin(); it != ahead_.end();) {
      // The worker's current picture stays: its iterator is held while it draws.
      bool running = it->second.started && !it->second.done;
      if (it->second.transient && it->second.name == name && !running) it = ahead_.erase(it);
      else ++it;
    }
  Ahead a;
  a.file = e.file;
  // A passing size (a tween's) is not worth a file, but one kept earlier is read.
  a.keep = sizedFile(e.sizedStem, width, height);
  a.name = std::string(name);
  a.width = width;
  a.height = height;
  a.transient = transient;
  a.shown = shown;
  ahead_.emplace(key, std::move(a));
  aheadQueue_.push_back(std::move(key));
  if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
  aheadChanged_.notify_all();
  return true;
}

void SpriteStore::drawAt(std::string_view name, int width, int height) {
  // One colour all over is filled at any size from its own small picture.
  if (width > 0 && height > 0 && !probe(name).uniform) drawnAt_[std::string(name)] = {width, height};
}

void SpriteStore::waitPrepared() {
  std::unique_lock lock(aheadMutex_);
  aheadChanged_.wait(lock, [&] {
    if (!aheadQueue_.empty()) return false;
    for (auto& [key, a] : ahead_)
      if (a.started && !a.done) return false;
    return true;
  });
}

bool SpriteStore::preparing(std::string_view name, int width, int height) {
  std::lock_guard lock(aheadMutex_);
  return ahead_.count(aheadKey(name, width, height)) != 0;
}

void SpriteStore::workerLoop() {
  std::unique_lock lock(aheadMutex_);
  for (;;) {
    aheadChanged_.wait(lock, [&] { return stopping_ || !aheadQueue_.empty(); });
    if (stopping_) return;
    std::string name = std::move(aheadQueue_.front());
    aheadQueue_.pop_front();
    auto it = ahead_.find(name);
    if (it == ahead_.end() || it->second.started) {  // taken or replaced meanwhile
      if (aheadQueue_.empty()) aheadChanged_.notify_all();  // for waitPrepared
      continue;
    }
    it->second.started = true;
    auto file = it->second.file, keep = it->second.keep;
    int w = it->second.width, h = it->second.height;
    bool write = !it->second.transient, hold = it->second.shown;
    lock.unlock();
    // Kept in a file, the picture costs no memory until it is drawn; otherwise held here. One on
    // the screen now is held either way: the coming frame takes it.
    std::error_code ec;
    std::optional<Result<Pixels>> px;
    if (hold || keep.empty() || !std::filesystem::exists(keep, ec)) {
      px.emplace(drawSized(file, keep, w, h, write));
      if (!hold && *px && write && !keep.empty() && std::filesystem::exists(keep, ec)) px.reset();
    }
    lock.lock();
    // The entry stays while it is started: neither a take nor a newer request removes it.
    it->second.result = std::move(px);
    it->second.done = true;
    aheadChanged_.notify_all();
  }
}

SpriteStore::~SpriteStore() {
  if (looker_.joinable()) looker_.join();
  {
    std::lock_guard lock(aheadMutex_);
    stopping_ = true;
  }
  aheadChanged_.notify_all();
  if (worker_.joinable()) worker_.join();
}

#ifndef __EMSCRIPTEN__
Result<Pixels> SpriteStore::rasteriseSvg(const std::filesystem::path& file, float scale) {
  // At its own size the build's bake is the very drawing: read, the document is not parsed.
  if (auto baked = scale == 1 ? bakedFile(defaultBakedDir(), file.stem().string(), file) : std::filesystem::path();
      !baked.empty())
    if (auto px = readBaked(baked)) return std::move(*px);
  return rasteriseSvgSized(file, 0, 0, scale);
}

Result<Pixels> SpriteStore::rasteriseSvgSized(const std::filesystem::path& file, int width, int height,
                                              float scale) {
  const SvgModule& svg = svgModule();
  if (!svg.draw) return Error{file.string() + ": " + svg.error};
  Pixels out;
  out.premultiplied = true;
  auto allocate = [](void* context, int w, int h) -> uint8_t* {
    auto* px = static_cast<Pixels*>(context);
    px->width = w;
    px->height = h;
    px->rgba.assign(size_t(w) * h * 4, 0);  // cairo draws over what is there
    return px->rgba.data();
  };
  char error[512] = {};
  if (!svg.draw(file.c_str(), width, height, scale, allocate, &out, error, sizeof error)) return Error{error};
  return out;
}
#endif

}  // namespace eng
