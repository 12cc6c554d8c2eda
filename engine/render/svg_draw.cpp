/*
 * Draws SVG files through librsvg and cairo behind two C functions: one gives a document's pixel
 * size, the other paints it into a buffer obtained from the caller's callback. Both measure
 * through documentSize, so the reported size and the size drawn at scale 1 come from the same
 * numbers. Each call loads and releases its own handle, and no state is kept between calls.
 */
#include "engine/render/svg_draw.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void fail(char* error, size_t size, const char* file, const GError* err, const char* otherwise) {
  if (size) std::snprintf(error, size, "%s: %s", file, err ? err->message : otherwise);
}

// The pixel size a document is drawn at by default.
void documentSize(RsvgHandle* h, gdouble& w, gdouble& hgt) {
  // This fails when the size has no pixel meaning, such as percentages; the viewBox then stands
  // in, and 100 × 100 without one.
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) return;
  RsvgRectangle vb{};
  gboolean hasVb = FALSE;
  rsvg_handle_get_intrinsic_dimensions(h, nullptr, nullptr, nullptr, nullptr, &hasVb, &vb);
  w = hasVb ? vb.width : 100;
  hgt = hasVb ? vb.height : 100;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool farm_svg_size(const char* file, double* width,
                                                                      double* height) {
  RsvgHandle* h = rsvg_handle_new_from_file(file, nullptr);
  if (!h) return false;
  documentSize(h, *width, *height);
  g_object_unref(h);
  return true;
}

extern "C" __attribute__((visibility("default"))) bool farm_svg_draw(const char* file, int width, int height,
                                                                      double scale, FarmSvgAllocateFn allocate,
                                                                      void* context, char* error,
                                                                      size_t errorSize) {
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_file(file, &err);
  if (!h) {
    fail(error, errorSize, file, err, "cannot read SVG");
    if (err) g_error_free(err);
    return false;
  }
  gdouble w = 0, hgt = 0;
  documentSize(h, w, hgt);
  // `scale` counts only for a side given as 0 or less. A width of 33.4 at scale 1.5 is 50.1 and
  // rounds to 50; the floor of 1 keeps tiny documents drawable.
  int pw = width > 0 ? width : std::max(1, int(w * scale + 0.5));
  int ph = height > 0 ? height : std::max(1, int(hgt * scale + 0.5));
  uint8_t* rgba = allocate(context, pw, ph);
  if (!rgba) {
    g_object_unref(h);
    fail(error, errorSize, file, nullptr, "no room for the picture");
    return false;
  }
  // Drawn straight into the pixels handed out: one buffer, cairo's premultiplied values kept.
  cairo_surface_t* surf = cairo_image_surface_create_for_data(rgba, CAIRO_FORMAT_ARGB32, pw, ph, pw * 4);
  cairo_t* cr = cairo_create(surf);
  // Stretch the document to the picture (a uniform viewport would letterbox it).
  cairo_scale(cr, pw / std::max(1.0, w), ph / std::max(1.0, hgt));
  RsvgRectangle viewport{0, 0, std::max(1.0, w), std::max(1.0, hgt)};
  gboolean ok = rsvg_handle_render_document(h, cr, &viewport, &err);
  cairo_destroy(cr);
  // Pending drawing must reach `rgba` before the loop below reads it directly.
  cairo_surface_flush(surf);
  cairo_surface_destroy(surf);
  g_object_unref(h);
  if (!ok) {
    fail(error, errorSize, file, err, "cannot render SVG");
    if (err) g_error_free(err);
    return false;
  }
  // Cairo's words (A, R, G, B from the high byte) into R, G, B, A bytes.
  for (size_t i = 0, n = size_t(pw) * ph * 4; i < n; i += 4) {
    uint32_t v;
    // Reading whole words makes the shifts independent of byte order: 0x80402010 becomes the bytes
    // 40 20 10 80.
    std::memcpy(&v, rgba + i, 4);
    rgba[i] = uint8_t(v >> 16), rgba[i + 1] = uint8_t(v >> 8), rgba[i + 2] = uint8_t(v), rgba[i + 3] = uint8_t(v >> 24);
  }
  return true;
}
