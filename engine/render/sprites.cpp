#include "engine/render/sprites.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/base/log.h"
#include "engine/json/json.h"

namespace eng {

SpriteStore::SpriteStore(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::ifstream in(dir_ / "slices.json");
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = parseJson(ss.str(), (dir_ / "slices.json").string());
  if (!j || !j->is_object()) {
    log::error(j ? (dir_ / "slices.json").string() + ": expected an object" : j.error().message);
    return;
  }
  for (auto it = j->begin(); it != j->end(); ++it) {
    if (!it->is_array() || it->size() != 4) continue;
    std::vector<float> b;
    for (auto& v : *it) b.push_back(v.is_number() ? v.get<float>() : 0.f);
    borders_[it.key()] = b;
  }
}

std::filesystem::path SpriteStore::find(std::string_view name) const {
  if (name.empty() || name.find("..") != std::string_view::npos) return {};
  for (const char* ext : {".png", ".svg"}) {
    auto p = dir_ / (std::string(name) + ext);
    if (std::filesystem::exists(p)) return p;
  }
  return {};
}

bool SpriteStore::exists(std::string_view name) const { return !find(name).empty(); }

namespace {
// The pixel size an SVG document is drawn at by default.
bool svgSize(RsvgHandle* h, gdouble& w, gdouble& hgt) {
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
  e.probed = true;
  e.file = find(name);
  if (e.file.empty()) {
    log::error("sprite not found: " + std::string(name));
    e.tried = true;
  } else if (e.file.extension() == ".svg") {
    if (RsvgHandle* h = rsvg_handle_new_from_file(e.file.c_str(), nullptr)) {
      gdouble w = 0, hgt = 0;
      svgSize(h, w, hgt);
      e.size = {float(std::max(1, int(w + 0.5))), float(std::max(1, int(hgt + 0.5)))};
      g_object_unref(h);
    }
  } else {
    gint w = 0, h = 0;
    if (gdk_pixbuf_get_file_info(e.file.c_str(), &w, &h)) e.size = {float(w), float(h)};
  }
  return e;
}

const Pixels* SpriteStore::pixels(std::string_view name) {
  Entry& e = probe(name);
  if (!e.tried) {
    e.tried = true;
    const auto& file = e.file;
    {
      auto px = file.extension() == ".svg" ? rasteriseSvg(file) : decodeFile(file);
      if (px) {
        e.size = {float(px->width), float(px->height)};
        e.pixels = std::move(*px);
      } else {
        e.size = {};  // what cannot be decoded is not a sprite
        log::error(px.error().message);
      }
    }
  }
  return e.pixels ? &*e.pixels : nullptr;
}

void SpriteStore::releasePixels(std::string_view name) {
  if (auto it = cache_.find(name); it != cache_.end()) it->second.pixels.reset();
}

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
  if (file.extension() != ".svg") return Error{std::string(name) + ": only vector sprites are redrawn at size"};
  return rasteriseSvgSized(file, width, height);
}

Result<Pixels> SpriteStore::rasteriseSvg(const std::filesystem::path& file, float scale) {
  return rasteriseSvgSized(file, 0, 0, scale);
}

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
  int pw = width > 0 ? width : std::max(1, int(w * scale + 0.5));
  int ph = height > 0 ? height : std::max(1, int(hgt * scale + 0.5));
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(surf);
  // Stretch the document to the surface (a uniform viewport would letterbox it).
  cairo_scale(cr, pw / std::max(1.0, w), ph / std::max(1.0, hgt));
  RsvgRectangle viewport{0, 0, std::max(1.0, w), std::max(1.0, hgt)};
  gboolean ok = rsvg_handle_render_document(h, cr, &viewport, &err);
  cairo_destroy(cr);
  g_object_unref(h);
  if (!ok) {
    std::string msg = file.string() + ": " + (err ? err->message : "cannot render SVG");
    if (err) g_error_free(err);
    cairo_surface_destroy(surf);
    return Error{msg};
  }
  cairo_surface_flush(surf);
  Pixels out;
  out.width = pw;
  out.height = ph;
  out.rgba.resize(size_t(pw) * ph * 4);
  const unsigned char* src = cairo_image_surface_get_data(surf);
  int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      uint32_t v;
      std::memcpy(&v, src + y * stride + x * 4, 4);
      uint8_t a = v >> 24, r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
      // Cairo stores premultiplied alpha; SDL textures want it straight.
      if (a && a != 255) {
        r = uint8_t(std::min(255, r * 255 / a));
        g = uint8_t(std::min(255, g * 255 / a));
        b = uint8_t(std::min(255, b * 255 / a));
      }
      uint8_t* d = &out.rgba[(size_t(y) * pw + x) * 4];
      d[0] = r, d[1] = g, d[2] = b, d[3] = a;
    }
  cairo_surface_destroy(surf);
  return out;
}

}  // namespace eng
