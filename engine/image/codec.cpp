// PNG and JPEG reading and writing for eng::Bitmap. Rows are flipped here, once.
#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "engine/files/files.h"
#include "engine/image/image.h"

namespace eng {
namespace {

// The length is tested first because png_sig_cmp reads eight bytes; it returns 0 when they match.
bool isPng(std::string_view b) { return b.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(b.data()), 0, 8) == 0; }
bool isJpeg(std::string_view b) { return b.size() >= 3 && std::memcmp(b.data(), "\xff\xd8\xff", 3) == 0; }

Error failure(std::string_view source, std::string_view what) {
  return Error{std::string(source) + ": " + std::string(what)};
}

bool sizeAccepted(uint64_t w, uint64_t h, const DecodeLimits& limits = {}) {
  uint64_t side = uint64_t(std::clamp(limits.maxSide, 0, Bitmap::kMaxSide));
  return w > 0 && h > 0 && w <= side && h <= side && w * h <= uint64_t(std::max<int64_t>(limits.maxPixels, 0));
}

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Deflate cannot pack more than 1032 bytes into one, so the image data a PNG carries bounds
// the rows it can hold. A short file announcing a huge picture (48 bytes claiming 16384 x
// 16384) is refused here instead of allocating a gigabyte that the read then fails to fill.
bool pngDataCanHold(std::string_view bytes, uint64_t width, uint64_t height) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 33) return false;
  uint64_t depth = p[24], colour = p[25];
  uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  // The pixels and a filter byte per row: the least any layout needs (interlaced ones need more).
  uint64_t rowBytes = (width * channels * depth + 7) / 8 + 1;
  uint64_t idat = 0;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint64_t length = be32(p + at);
    bool isData = std::memcmp(p + at + 4, "IDAT", 4) == 0;
    at += 8;
    uint64_t present = std::min<uint64_t>(length, bytes.size() - at);
    if (isData) idat += present;
    if (present < length) break;
    at += length + 4;  // and the CRC
  }
  return idat * 1032 + 64 >= rowBytes * height;
}

// RAII for the simplified libpng API, which reports errors in `message` instead of jumping.
struct PngImage {
  // Zeroed, so the destructor has nothing to release if no read or write ever began.
  png_image img{};
  PngImage() { img.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&img); }
};

std::string sizeText(uint64_t w, uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

Result<Bitmap> decodePng(std::string_view bytes, std::string_view source, const DecodeLimits& limits) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.img, bytes.data(), bytes.size())) {
    return failure(source, png.img.message);
  }
  if (!sizeAccepted(png.img.width, png.img.height, limits))
    return failure(source, "PNG size " + sizeText(png.img.width, png.img.height) + " out of range");
  if (!pngDataCanHold(bytes, png.img.width, png.img.height))
    return failure(source, "PNG data too short for " + sizeText(png.img.width, png.img.height));
  png.img.format = PNG_FORMAT_RGBA;
  Bitmap out(static_cast<int>(png.img.width), static_cast<int>(png.img.height));
  // A negative stride makes libpng store the top file row last, i.e. bottom-up.
  auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png.img));
  if (!png_image_finish_read(&png.img, nullptr, out.data(), stride, nullptr)) {
    return failure(source, png.img.message);
  }
  return out;
}

struct JpegErrors {
  // Must stay the first member: the handlers get a pointer to this base struct and cast it back to
  // JpegErrors.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated = false;
};

// Everything the decoder touches after setjmp lives here, on the heap, so nothing the
// longjmp returns to is held in a register.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  Bitmap image;
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the error's code and parameters are still in place, and runJpeg picks it up from the job.
void jpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  cinfo->err->format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Replaces the default handler, so other warnings and trace messages are dropped silently.
// Negative levels are warnings. Decoding carries on after the flag is set, and runJpeg looks at it
// at the end.
void jpegMessage(j_common_ptr cinfo, int level) {
  // libjpeg pads a short file with grey and calls it a warning; a cut download is a failure.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegErrors*>(cinfo->err)->truncated = true;
  }
}

// Returns an empty message on success. No local with a destructor is alive across a libjpeg
// call after the setjmp, so jumping back skips none.
std::string runJpeg(JpegJob* job, std::string_view bytes, const DecodeLimits& limits) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->errors.mgr);
  job->errors.mgr.error_exit = jpegErrorExit;
  job->errors.mgr.emit_message = jpegMessage;
  jpeg_create_decompress(cinfo);
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_decompress(cinfo);
    return job->errors.message;
  }
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(cinfo);
    return "CMYK JPEG is not supported";
  }
  if (!sizeAccepted(cinfo->image_width, cinfo->image_height, limits)) {
    jpeg_destroy_decompress(cinfo);
    return "JPEG size " + sizeText(cinfo->image_width, cinfo->image_height) + " out of range";
  }
  cinfo->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  job->image = Bitmap(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height));
  uint8_t* pixels = job->image.data();
  const size_t rowBytes = static_cast<size_t>(cinfo->output_width) * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + (cinfo->output_height - 1 - cinfo->output_scanline) * rowBytes;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return job->errors.truncated ? "JPEG data ends early" : "";
}

Result<Bitmap> decodeJpeg(std::string_view bytes, std::string_view source, const DecodeLimits& limits) {
  auto job = std::make_unique<JpegJob>();
  std::string problem = runJpeg(job.get(), bytes, limits);
  if (!problem.empty()) return failure(source, problem);
  return std::move(job->image);
}

}  // namespace

Result<Bitmap> Bitmap::decode(std::string_view bytes, std::string_view source, const DecodeLimits& limits) {
  if (isPng(bytes)) return decodePng(bytes, source, limits);
  if (isJpeg(bytes)) return decodeJpeg(bytes, source, limits);
  return failure(source, "neither PNG nor JPEG");
}

Result<Bitmap> Bitmap::load(const std::string& path) {
  auto bytes = files::readAll(path);
  if (!bytes) return bytes.error();
  return decode(*bytes, path);
}

Result<std::string> Bitmap::encodePng() const {
  if (empty()) return Error{"cannot encode an empty image"};
  PngImage png;
  png.img.width = static_cast<png_uint_32>(width_);
  png.img.height = static_cast<png_uint_32>(height_);
  png.img.format = PNG_FORMAT_RGBA;
  // As in decodePng, a negative stride makes libpng start at the last row in memory, here the top
  // of the picture. A width of 2 gives -8.
  auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png.img));
  png_alloc_size_t size = 0;
  // With a null buffer nothing is stored; the call only reports in `size` how many bytes the PNG
  // needs. The second call then encodes into a string of that size.
  if (!png_image_write_to_memory(&png.img, nullptr, &size, 0, data(), stride, nullptr)) {
    return Error{std::string("PNG encode: ") + png.img.message};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png.img, out.data(), &size, 0, data(), stride, nullptr)) {
    return Error{std::string("PNG encode: ") + png.img.message};
  }
  // The second call sets `size` to the bytes really written.
  out.resize(size);
  return out;
}

Status savePngRows(const std::string& path, const uint8_t* rgba, int width, int height, int stride, bool fast) {
  // Tested before fopen, which would truncate an existing file.
  if (width <= 0 || height <= 0) return Error{path + ": cannot encode an empty image"};
  PngImage png;
  png.img.width = static_cast<png_uint_32>(width);
  png.img.height = static_cast<png_uint_32>(height);
  png.img.format = PNG_FORMAT_RGBA;
  if (fast) png.img.flags |= PNG_IMAGE_FLAG_FAST;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Error{"cannot create " + path + ": " + std::strerror(errno)};
  bool ok = png_image_write_to_stdio(&png.img, f, 0, rgba, stride, nullptr);
  // Buffered data may reach the disk only on closing, so a full disk can show up here first. The
  // file is closed before either result is examined, so no path leaks it.
  bool closed = std::fclose(f) == 0;
  if (!ok) return Error{path + ": PNG encode: " + png.img.message};
  if (!closed) return Error{"cannot write " + path + ": " + std::strerror(errno)};
  return {};
}

// `width` and `height` are assigned only on success, but `rgba` is resized before decoding, so its
// contents mean nothing after a decoding error.
Status loadPngRows(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height) {
  PngImage png;
  if (!png_image_begin_read_from_file(&png.img, path.c_str())) return failure(path, png.img.message);
  if (!sizeAccepted(png.img.width, png.img.height)) return failure(path, "PNG size out of range");
  png.img.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(png.img));
  // A stride of 0 means tightly packed rows in file order, so nothing is flipped here: a picture 3
  // wide and 2 high fills 24 bytes, top row first.
  if (!png_image_finish_read(&png.img, nullptr, rgba.data(), 0, nullptr)) return failure(path, png.img.message);
  width = static_cast<int>(png.img.width);
  height = static_cast<int>(png.img.height);
  return {};
}

// Encodes fully in memory before writing, so a failed encode leaves the file at `path` untouched.
Status Bitmap::savePng(const std::string& path) const {
  auto bytes = encodePng();
  if (!bytes) return Error{path + ": " + bytes.error().message};
  return files::writeAll(path, *bytes);
}

}  // namespace eng
