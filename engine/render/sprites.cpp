/*
 * Resolves sprite names to art files, measures them and decodes them to RGBA rows, through
 * gdk-pixbuf for PNG and librsvg with cairo for SVG. A cached entry per name is shared by the two
 * main queries: probe fills in its path and size without producing pixels, sprite pairs that size
 * with the borders loaded at construction, and takePixels hands the pixels over once. For an SVG,
 * takePixels first looks for a baked PNG matching the document's bytes and rasterises only when
 * there is none. The sized redraw bypasses this cache and can be repeated.
 */
#include "engine/render/sprites.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <sstream>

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

bool SpriteStore::exists(std::string_view name) const { return !find(name).empty(); }

std::filesystem::path SpriteStore::defaultBakedDir() {
#ifdef FARM_BAKED_ART_DIR
  return FARM_BAKED_ART_DIR;
#else
  return {};
#endif
}

// The content hash makes an edited SVG miss its old baked picture. The buffer holds 16 hex digits
// and the terminator.
std::string SpriteStore::bakedName(std::string_view name, std::string_view svgBytes) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : svgBytes) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(name) + "." + hex + ".png";
}

std::optional<Pixels> SpriteStore::bakedPixels(std::string_view name, const std::filesystem::path& svg) const {
  if (baked_.empty()) return std::nullopt;
  std::ifstream in(svg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto file = baked_ / bakedName(name, bytes);
  std::error_code ec;
  // An unreadable SVG leaves bytes empty and counts as no baked picture. The error_code overload
  // keeps a filesystem failure from throwing.
  if (bytes.empty() || !std::filesystem::exists(file, ec)) return std::nullopt;
  Pixels px;
  if (!loadPngRows(file.string(), px.rgba, px.width, px.height)) return std::nullopt;  // drawn instead
  return px;
}

namespace {
// The pixel size an SVG document is drawn at by default.
bool svgSize(RsvgHandle* h, gdouble& w, gdouble& hgt) {
  // Both outputs are set on either path, so callers ignore the result: false only means the size
  // came from the viewBox, or is 100 by 100 without one.
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) return true;
  RsvgRectangle vb{};
  gboolean hasVb = FALSE;
  rsvg_handle_get_intrinsic_dimensions(h, nullptr, nullptr, nullptr, nullptr, &hasVb, &vb);
  w = hasVb ? vb.width : 100;
  hgt = hasVb ? vb.height : 100;
  return false;
}
}  // namespace

SpriteStore::Entry& SpriteStore::probe(std::string_view name) {
  auto it = cache_.find(name);
  if (it == cache_.end()) it = cache_.emplace(std::string(name), Entry{}).first;
  Entry& e = it->second;
  if (e.probed) return e;
  // Set before the work, so a missing or unreadable file is looked up and reported once, not on
  // each query.
  e.probed = true;
  e.file = find(name);
  if (e.file.empty()) {
    log::error("sprite not found: " + std::string(name));
    // Stops takePixels from trying to decode an empty path.
    e.tried = true;
  } else if (e.file.extension() == ".svg") {
    if (RsvgHandle* h = rsvg_handle_new_from_file(e.file.c_str(), nullptr)) {
      gdouble w = 0, hgt = 0;
      svgSize(h, w, hgt);
      // Rounds as rasteriseSvgSized does at scale 1, so the measured and drawn sizes agree: 24.5
      // gives 25, and 0.3 is raised to 1.
      e.size = {float(std::max(1, int(w + 0.5))), float(std::max(1, int(hgt + 0.5)))};
      g_object_unref(h);
    }
  } else {
    gint w = 0, h = 0;
    if (gdk_pixbuf_get_file_info(e.file.c_str(), &w, &h)) e.size = {float(w), float(h)};
  }
  return e;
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

// Works once per name: later calls return nothing, after success as well as failure, so the caller
// must keep the pixels. Rasterised SVGs come back premultiplied.
std::optional<Pixels> SpriteStore::takePixels(std::string_view name) {
  Entry& e = probe(name);
  if (e.tried) return std::nullopt;
  e.tried = true;
  bool svg = e.file.extension() == ".svg";
  if (svg)
    if (auto baked = bakedPixels(name, e.file)) {
      // A baked picture may differ in size from its document, so the entry takes the size of what
      // is really drawn.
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

namespace {
Pixels fromPixbuf(GdkPixbuf* pb) {
  Pixels out;
  out.width = gdk_pixbuf_get_width(pb);
  out.height = gdk_pixbuf_get_height(pb);
  out.rgba.resize(size_t(out.width) * out.height * 4);
  int stride = gdk_pixbuf_get_rowstride(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Source rows may be padded, hence the stride. In a 5-pixel-wide RGB image with stride 16,
      // pixel (2, 1) is read at byte 22 and written at byte 28.
      const guchar* s = src + y * stride + x * channels;
      uint8_t* d = &out.rgba[(size_t(y) * out.width + x) * 4];
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = channels == 4 ? s[3] : 255;
    }
  return out;
}
}  // namespace

Result<Pixels> SpriteStore::decodeFile(const std::filesystem::path& file) {
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(file.c_str(), &err);
  if (!pb) {
    std::string msg = file.string() + ": " + (err ? err->message : "cannot decode");
    if (err) g_error_free(err);
    return Error{msg};
  }
  Pixels p = fromPixbuf(pb);
  g_object_unref(pb);
  return p;
}

Result<Pixels> SpriteStore::rasteriseAt(std::string_view name, int width, int height) const {
  auto file = find(name);
  // A name that was not found has an empty path, so it gets this error too.
  if (file.extension() != ".svg") return Error{std::string(name) + ": only vector sprites are redrawn at size"};
  return rasteriseSvgSized(file, width, height);
}

Result<Pixels> SpriteStore::rasteriseSvg(const std::filesystem::path& file, float scale) {
  return rasteriseSvgSized(file, 0, 0, scale);
}

namespace {

// Draws the document stretched over `rgba` (pw × ph), then turns cairo's words (A, R, G, B
// from the high byte) into R, G, B, A bytes. An error message, or nothing.
std::string drawSvg(RsvgHandle* h, const std::filesystem::path& file, uint8_t* rgba, int pw, int ph) {
  GError* err = nullptr;
  gdouble w = 0, hgt = 0;
  svgSize(h, w, hgt);
  // The surface borrows rgba rather than copying it, so the buffer must outlive the surface.
  cairo_surface_t* surf = cairo_image_surface_create_for_data(rgba, CAIRO_FORMAT_ARGB32, pw, ph, pw * 4);
  cairo_t* cr = cairo_create(surf);
  // Stretch the document to the picture (a uniform viewport would letterbox it).
  cairo_scale(cr, pw / std::max(1.0, w), ph / std::max(1.0, hgt));
  // The viewport is in document units, before the scale: a 100 by 50 document drawn into 200 by
  // 200 is scaled by 2 and 4.
  RsvgRectangle viewport{0, 0, std::max(1.0, w), std::max(1.0, hgt)};
  gboolean ok = rsvg_handle_render_document(h, cr, &viewport, &err);
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  cairo_surface_destroy(surf);
  if (!ok) {
    std::string msg = file.string() + ": " + (err ? err->message : "cannot render SVG");
    if (err) g_error_free(err);
    return msg;
  }
  for (size_t i = 0, n = size_t(pw) * ph * 4; i < n; i += 4) {
    uint32_t v;
    // Reading a whole word makes the shifts independent of byte order: 0x80402010 becomes bytes
    // 40, 20, 10, 80 in hex.
    std::memcpy(&v, rgba + i, 4);
    rgba[i] = uint8_t(v >> 16), rgba[i + 1] = uint8_t(v >> 8), rgba[i + 2] = uint8_t(v), rgba[i + 3] = uint8_t(v >> 24);
  }
  return {};
}

}  // namespace

Result<Pixels> SpriteStore::rasteriseSvgSized(const std::filesystem::path& file, int width, int height,
                                              float scale) {
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_file(file.c_str(), &err);
  if (!h) {
    std::string msg = file.string() + ": " + (err ? err->message : "cannot read SVG");
    if (err) g_error_free(err);
    return Error{msg};
  }
  gdouble w = 0, hgt = 0;
  svgSize(h, w, hgt);
  // Each axis falls back on its own: width 64 and height 0 for a 100 by 50 document at scale 1
  // give 64 by 50.
  int pw = width > 0 ? width : std::max(1, int(w * scale + 0.5));
  int ph = height > 0 ? height : std::max(1, int(hgt * scale + 0.5));
  // Drawn straight into the pixels handed out: one buffer, cairo's premultiplied values kept.
  Pixels out;
  out.width = pw;
  out.height = ph;
  out.premultiplied = true;
  // Must start transparent, because the document is blended over what the buffer holds.
  out.rgba.assign(size_t(pw) * ph * 4, 0);
  std::string e = drawSvg(h, file, out.rgba.data(), pw, ph);
  g_object_unref(h);
  if (!e.empty()) return Error{e};
  return out;
}

}  // namespace eng
