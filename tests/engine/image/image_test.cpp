/*
 * Exercises Bitmap against files and rows produced directly by libpng and libjpeg, so a mistake
 * shared by Bitmap's own encoder and decoder would still show. The helper functions work on packed
 * rows with the top row first, whereas Bitmap counts y from the bottom, and the codec tests check
 * that flip. Damaged and oversized files must come back as errors carrying the caller's label. The
 * later tests build tiny bitmaps with hand-computed results for sampling, blitting, cropping,
 * pixel access and colour conversion. The tests share no state, so they can run in any order.
 */
#include "engine/image/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <climits>
#include <cmath>
#include <vector>

namespace eng {

// Found by argument lookup, so failures print the pixel.
std::ostream& operator<<(std::ostream& os, Rgba8 c) {
  // The int casts matter because byte-sized channels would otherwise stream as characters rather
  // than numbers.
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace {

// Independent of the code under test: libpng reading straight into top-down rows.
std::vector<uint8_t> pngRowsTopDown(const std::string& bytes, int& w, int& h) {
  // The simplified libpng API needs a zeroed struct with its version set before the first call.
  // Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()));
  // Has to be set between the two calls: the first fills in the file's own format, and the size
  // macro below and the final read both follow whatever is stored here. A 3 x 2 picture as RGBA
  // takes 24 bytes.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rows(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, rows.data(), 0, nullptr));
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  return rows;
}

// Expects rows packed without padding, w * h * channels bytes in all, since a stride of 0 tells
// libpng to work it out from width and format. The first write has no buffer and only reports the
// size; the second fills the string, and the resize trims it to what was really written.
std::string pngFromTopDown(const std::vector<uint8_t>& rows, int w, int h, uint32_t format) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = format;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rows.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, rows.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Takes packed rows with 3 components for RGB or 1 for grey. The result is lossy, so callers
// compare with tolerances. The standard error manager ends the process on a libjpeg error instead
// of returning here.
std::string jpegFromTopDown(const std::vector<uint8_t>& rows, int w, int h, int components) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates one itself and may replace it as it grows, so mem and
  // size are final only after jpeg_finish_compress. The buffer then belongs to this function,
  // hence the free after the copy.
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space, so that must already be set, and resets the quality, so jpeg_set_quality
  // has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg wants a non-const row although it only reads it. For a 16-pixel RGB picture,
    // scanline 2 starts at byte 2 * 16 * 3 = 96. Writing the line advances next_scanline, which
    // ends the loop.
    JSAMPROW row = const_cast<uint8_t*>(&rows[cinfo.next_scanline * w * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

// Two rows of three: the bottom row is red, green, blue; the top row differs in every channel,
// including a fully transparent pixel whose colour must survive.
Bitmap sampleImage() {
  Bitmap img(3, 2);
  img.setPixel(0, 0, {255, 0, 0, 255});
  img.setPixel(1, 0, {0, 255, 0, 255});
  img.setPixel(2, 0, {0, 0, 255, 255});
  img.setPixel(0, 1, {10, 20, 30, 0});
  img.setPixel(1, 1, {40, 50, 60, 128});
  img.setPixel(2, 1, {255, 255, 255, 1});
  return img;
}

// A size mismatch returns from this helper alone; the calling test carries on. Pixel differences
// are non-fatal, so one run lists them all.
void expectSamePixels(const Bitmap& a, const Bitmap& b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) EXPECT_EQ(a.getPixel(x, y), b.getPixel(x, y)) << x << "," << y;
}

TEST(Bitmap, PngRoundTripKeepsOrientationAndEveryChannel) {
  Bitmap img = sampleImage();
  auto png = img.encodePng();
  ASSERT_TRUE(png) << png.error().message;

  // In the file the first row is the top one: our y = 1.
  int w = 0, h = 0;
  auto rows = pngRowsTopDown(*png, w, h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  // Three RGBA pixels make a row of 12 bytes, so offset 0 is our pixel (0, 1) and offset 12 is our
  // pixel (0, 0). Transparent (10, 20, 30, 0) also shows that colour is not multiplied by alpha on
  // the way out.
  EXPECT_EQ((std::vector<uint8_t>(rows.begin(), rows.begin() + 4)), (std::vector<uint8_t>{10, 20, 30, 0}));
  EXPECT_EQ((std::vector<uint8_t>(rows.begin() + 12, rows.begin() + 16)), (std::vector<uint8_t>{255, 0, 0, 255}));

  auto back = Bitmap::decode(*png);
  ASSERT_TRUE(back) << back.error().message;
  expectSamePixels(*back, img);
}

TEST(Bitmap, PngFileRoundTrip) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  std::string path = ::testing::TempDir() + "image_test_" + std::to_string(::getpid()) + ".png";
  ASSERT_TRUE(sampleImage().savePng(path));
  auto back = Bitmap::load(path);
  ASSERT_TRUE(back) << back.error().message;
  expectSamePixels(*back, sampleImage());
  std::remove(path.c_str());
}

TEST(Bitmap, GreyPngDecodesToOpaqueRgbaWithTheTopRowAtTheTop) {
  // Top-down file rows: the top row black, the bottom row white.
  std::string png = pngFromTopDown({0, 0, 255, 255}, 2, 2, PNG_FORMAT_GRAY);
  auto img = Bitmap::decode(png);
  ASSERT_TRUE(img) << img.error().message;
  // The single grey value has to fill all three colour channels, and the alpha the file lacks
  // becomes 255.
  EXPECT_EQ(img->getPixel(0, 0), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(img->getPixel(1, 1), (Rgba8{0, 0, 0, 255}));
}

TEST(Bitmap, JpegDecodesOpaqueWithTheTopRowAtTheTop) {
  const int w = 16, h = 16;
  std::vector<uint8_t> rgb(w * h * 3), grey(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool top = y < h / 2;  // file rows run top-down
      // Green is not written and keeps the zero from the vector's construction.
      uint8_t* p = &rgb[(y * w + x) * 3];
      p[0] = top ? 255 : 0;
      p[2] = top ? 0 : 255;
      grey[y * w + x] = top ? 255 : 0;
    }
  for (int components : {3, 1}) {
    SCOPED_TRACE(components);
    auto img = Bitmap::decode(jpegFromTopDown(components == 3 ? rgb : grey, w, h, components));
    ASSERT_TRUE(img) << img.error().message;
    ASSERT_EQ(img->width(), w);
    ASSERT_EQ(img->height(), h);
    // Both samples lie well away from the colour edge between rows 7 and 8, where compression
    // blurs the halves. Our y = 2 is file row 13, in the blue or black half; y = 13 is file row 2,
    // in the red or white half.
    Rgba8 low = img->getPixel(8, 2), high = img->getPixel(8, 13);
    EXPECT_EQ(low.a, 255);
    EXPECT_EQ(high.a, 255);
    if (components == 3) {
      EXPECT_GT(low.b, 200) << low;
      EXPECT_LT(low.r, 50) << low;
      EXPECT_GT(high.r, 200) << high;
      EXPECT_LT(high.b, 50) << high;
    } else {
      EXPECT_LT(low.r, 30) << low;
      EXPECT_GT(high.r, 225) << high;
      EXPECT_EQ(high.r, high.g);
    }
  }
}

// Builds one PNG chunk: big-endian length, four-letter type, data, checksum. The length counts the
// data alone, so a 13-byte header chunk starts with 00 00 00 0d and takes 25 bytes in total. type
// must point to at least four characters.
std::string pngChunk(const char* type, const std::string& data) {
  std::string out;
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
  };
  be32(static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  // The checksum covers type and data but not the length, which is why body is assembled
  // separately.
  be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return out;
}

TEST(Bitmap, CorruptOrTruncatedDataIsAnErrorNotACrash) {
  std::string png = sampleImage().encodePng().value();
  std::vector<uint8_t> rgb(32 * 32 * 3, 128);
  std::string jpeg = jpegFromTopDown(rgb, 32, 32, 3);
  std::string badCrc = png;
  // XOR with a non-zero mask is certain to change the byte, whatever it held.
  badCrc[png.size() / 2] ^= 0x55;
  // A valid header announcing 20000 x 20000 pixels and no data: refused before allocating.
  std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) +
                     pngChunk("IHDR", std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x06\x00\x00\x00", 13));

  // The name doubles as the label handed to decode, and the error message must contain it.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "hello, this is not an image"},
      {"png signature only", png.substr(0, 8)},
      {"png cut in half", png.substr(0, png.size() / 2)},
      {"png bit flipped", badCrc},
      {"png huge header", huge},
      {"jpeg signature and noise", std::string("\xff\xd8\xff\xe0garbage-garbage-garbage", 26)},
      {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2)},
      {"jpeg header only", jpeg.substr(0, 200)},
  };
  for (const auto& c : cases) {
    auto r = Bitmap::decode(c.bytes, c.name);
    EXPECT_FALSE(r) << c.name;
    if (!r) {
      EXPECT_NE(r.error().message.find(c.name), std::string::npos) << r.error().message;
    }
  }
  // The undamaged sources must still decode; otherwise the refusals above could come from bad
  // input files rather than from the damage.
  EXPECT_TRUE(Bitmap::decode(png));
  EXPECT_TRUE(Bitmap::decode(jpeg));
  EXPECT_FALSE(Bitmap::load(::testing::TempDir() + "no_such_image.png"));
}

// A header is weighed before any pixel is allocated: against the caller's limits, and against
// the compressed data a PNG carries, which deflate cannot stretch more than 1032-fold.
TEST(Bitmap, AHeaderBeyondTheLimitsOrTheDataIsRefusedBeforeAllocating) {
  // Produces the signature and a well-formed IHDR with a correct checksum, so a refusal cannot be
  // blamed on a broken header. Width and height take four bytes each, then come depth, colour type
  // and three zero bytes, 13 in all.
  auto header = [](uint32_t w, uint32_t h, char depth, char colour) {
    std::string ihdr;
    for (uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xff);
    ihdr += std::string{depth, colour, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
  };
  // A few bytes of real deflate data (one empty stored block) and the end.
  std::string tail = pngChunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11)) +
                     pngChunk("IEND", "");
  // Colour type 6 at depth 8 means four bytes a pixel, so the header claims 1 GiB, while 11 bytes
  // of compressed data can expand to at most 11 * 1032 = 11352. The whole file is 33 + 23 + 12 =
  // 68 bytes.
  std::string hostile = header(16384, 16384, 8, 6) + tail;
  ASSERT_LT(hostile.size(), 80u);
  auto r = Bitmap::decode(hostile, "avatar");
  ASSERT_FALSE(r);
  // The exact text shows which check fired: the size passed the default limits and was refused for
  // its short data.
  EXPECT_EQ(r.error().message, "avatar: PNG data too short for 16384 x 16384");
  // One bit per pixel needs 32 MiB of rows: still far beyond 11 bytes.
  EXPECT_FALSE(Bitmap::decode(header(16384, 16384, 1, 0) + tail));

  // The most compressible pictures there are still pass: zeros pack close to the 1032-fold bound.
  for (uint32_t format : {uint32_t(PNG_FORMAT_RGBA), uint32_t(PNG_FORMAT_GRAY)}) {
    // As RGBA this is 4 MiB, which deflate cannot bring below about 4064 bytes. A slightly
    // stricter estimate in the decoder could therefore reject a genuine file.
    std::vector<uint8_t> zeros(1024 * 1024 * PNG_IMAGE_PIXEL_CHANNELS(format), 0);
    std::string png = pngFromTopDown(zeros, 1024, 1024, format);
    auto ok = Bitmap::decode(png);
    ASSERT_TRUE(ok) << ok.error().message << " (" << png.size() << " bytes)";
    EXPECT_EQ(ok->width(), 1024);
  }

  std::vector<uint8_t> grey(64 * 48, 90);
  std::string png = pngFromTopDown(grey, 64, 48, PNG_FORMAT_GRAY);
  std::string jpeg = jpegFromTopDown(grey, 64, 48, 1);
  // Both limits are inclusive: 64 x 48 is 3072 pixels, accepted at 3072 and refused at 3071, and a
  // longest side of 64 fails a limit of 63. A side limit of 0 refuses the picture rather than
  // meaning unlimited.
  struct Case {
    DecodeLimits limits;
    bool accepted;
  } cases[] = {
      {{64, 64 * 48}, true},
      {{63, 64 * 48}, false},
      {{64, 64 * 48 - 1}, false},
      {{0, 64 * 48}, false},
  };
  for (const Case& c : cases) {
    for (const std::string* bytes : {&png, &jpeg}) {
      auto d = Bitmap::decode(*bytes, "picture", c.limits);
      EXPECT_EQ(bool(d), c.accepted) << c.limits.maxSide << " " << c.limits.maxPixels;
      if (!d) {
        EXPECT_NE(d.error().message.find("64 x 48 out of range"), std::string::npos) << d.error().message;
      }
    }
  }
}

TEST(Bitmap, BilinearScaleOfTwoByTwoToFourByFour) {
  // Red grows with x and green with y, so each axis can be read on its own channel.
  Bitmap src(2, 2);
  src.setPixel(0, 0, {0, 0, 0, 255});
  src.setPixel(1, 0, {100, 0, 0, 255});
  src.setPixel(0, 1, {0, 200, 0, 255});
  src.setPixel(1, 1, {100, 200, 0, 255});
  // Samples at 0, 0.25, 0.5 and 0.75: the first two clamp to the first centre.
  const float red[] = {0, 0, 50, 100};
  const float green[] = {0, 0, 100, 200};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Pixel centres sit at half positions, so u maps to u * 2 - 0.5. For x = 2, u = 0.5 gives
      // 0.5, midway between the columns, hence red 50; x = 3 gives exactly 1, hence 100.
      Color c = src.sampleBilinear(x / 4.f, y / 4.f);
      EXPECT_FLOAT_EQ(c.r * 255, red[x]) << x << "," << y;
      EXPECT_FLOAT_EQ(c.g * 255, green[y]) << x << "," << y;
      EXPECT_FLOAT_EQ(c.a, 1.f);
    }
}

TEST(Bitmap, BilinearSampleClampsAtTheEdgesInsteadOfWrapping) {
  // Four columns have centres at 0.125, 0.375, 0.625 and 0.875. At u = 0.25 the sample is midway
  // between red and its neighbour, giving 127.5. Wrapping would mix red into u = 1 and weaken it
  // at u = 0.
  Bitmap src(4, 1);
  src.setPixel(0, 0, {255, 0, 0, 255});  // only the left column is red
  struct Case {
    float u, v, red;
  } cases[] = {{1.f, 0.5f, 0}, {0.99f, 0.5f, 0}, {1.5f, 7.f, 0}, {0.f, 0.5f, 255}, {-3.f, -1.f, 255},
               {0.125f, 0.5f, 255}, {0.25f, 0.f, 127.5f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(src.sampleBilinear(c.u, c.v).r * 255, c.red) << c.u << "," << c.v;
  // An image without pixels has nothing to clamp to and yields transparent black.
  EXPECT_EQ(Bitmap().sampleBilinear(0.5f, 0.5f), (Color{0, 0, 0, 0}));
}

TEST(Bitmap, BlitReplacesAlphaAndWritesOnlyInsideTheImage) {
  const Rgba8 background{9, 9, 9, 255};
  // Source pixels store their own coordinates, so a wrong offset is visible in the values. Their
  // alpha is 0, so blending instead of replacing would leave the background unchanged.
  Bitmap src(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) src.setPixel(x, y, {uint8_t(x), uint8_t(y), 7, 0});

  // Covers a full fit, clipping at edges and corners, and complete misses. At (-2, -2) only source
  // pixel (2, 2) lands, on (0, 0). The INT_MIN and INT_MAX offsets would overflow if the blit
  // added sizes to them in int.
  struct Case {
    int x, y;
  } cases[] = {{1, 1}, {-1, 2}, {3, -2}, {-2, -2}, {5, 0}, {0, -3}, {INT_MIN, INT_MAX}, {INT_MAX, 0}, {-100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    Bitmap dst(4, 4, background);
    dst.blit(src, c.x, c.y);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // Widened first because 0 - INT_MIN does not fit in an int.
        int64_t sx = int64_t{x} - c.x, sy = int64_t{y} - c.y;
        bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 3;
        Rgba8 want = inside ? Rgba8{uint8_t(sx), uint8_t(sy), 7, 0} : background;
        EXPECT_EQ(dst.getPixel(x, y), want) << x << "," << y;
      }
  }
}

TEST(Bitmap, BlitOfAnImageOntoItselfUsesTheOriginalPixels) {
  Bitmap img(3, 1);
  img.setPixel(0, 0, {1, 0, 0, 255});
  img.setPixel(1, 0, {2, 0, 0, 255});
  img.setPixel(2, 0, {3, 0, 0, 255});
  // Source and destination overlap by two pixels. Copying left to right in place would smear the
  // first value into 1, 1, 1; the expected row is 1, 1, 2.
  img.blit(img, 1, 0);
  EXPECT_EQ(img.getPixel(1, 0).r, 1);
  EXPECT_EQ(img.getPixel(2, 0).r, 2);
}

TEST(Bitmap, CropBeyondTheEdgesIsTransparent) {
  Bitmap img = sampleImage();
  // Block pixel (bx, by) comes from image pixel (1 + bx, by - 1). So (0, 1) reads (1, 0) and (1,
  // 2) reads (2, 1), while (0, 0) and (2, 1) fall below and to the right of the image.
  Bitmap block = img.crop(1, -1, 3, 3);
  ASSERT_EQ(block.width(), 3);
  ASSERT_EQ(block.height(), 3);
  EXPECT_EQ(block.getPixel(0, 0), (Rgba8{}));
  EXPECT_EQ(block.getPixel(0, 1), img.getPixel(1, 0));
  EXPECT_EQ(block.getPixel(1, 2), img.getPixel(2, 1));
  EXPECT_EQ(block.getPixel(2, 1), (Rgba8{}));
  EXPECT_TRUE(img.crop(INT_MIN, INT_MIN, 2, 2).getPixel(1, 1) == Rgba8{});
  // One zero dimension is enough to make the result empty.
  EXPECT_TRUE(img.crop(0, 0, 0, 5).empty());
}

TEST(Bitmap, PixelAccessOutsideTheImageIsIgnored) {
  Bitmap img(2, 2, {1, 2, 3, 4});
  img.setPixel(-1, 0, {255, 255, 255, 255});
  img.setPixel(0, 2, {255, 255, 255, 255});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(img.getPixel(x, y), (Rgba8{1, 2, 3, 4}));
  // With two columns, (2, 0) would compute to index 2, a valid slot belonging to (0, 1). Checking
  // just the flat index would miss it, so x and y need separate range checks.
  EXPECT_EQ(img.getPixel(2, 0), (Rgba8{}));
  EXPECT_EQ(img.getPixel(0, -1), (Rgba8{}));
}

TEST(Bitmap, RgbToHsv) {
  // Hue is a fraction of a full turn, from 0 at red. For (1, 0, 0.1) the raw hue is (0 - 0.1) / 6
  // = -1/60, which must wrap to 59/60. Greys and black have no hue and must give 0 instead of
  // dividing by zero.
  struct Case {
    Color rgb;
    float h, s, v;
  } cases[] = {
      {{1, 0, 0, 1}, 0, 1, 1},          {{0, 1, 0, 1}, 1 / 3.f, 1, 1},  {{0, 0, 1, 1}, 2 / 3.f, 1, 1},
      {{1, 0, 1, 1}, 5 / 6.f, 1, 1},    {{1, 0, 0.1f, 1}, 59 / 60.f, 1, 1},
      {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f}, {{0, 0, 0, 1}, 0, 0, 0}, {{0.2f, 0.4f, 0.4f, 1}, 0.5f, 0.5f, 0.4f},
  };
  for (const auto& c : cases) {
    Hsv hsv = rgbToHsv(c.rgb);
    EXPECT_NEAR(hsv.h, c.h, 1e-5) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    EXPECT_NEAR(hsv.s, c.s, 1e-5);
    EXPECT_NEAR(hsv.v, c.v, 1e-5);
  }
}

TEST(Bitmap, ColourConversionRoundsAndClamps) {
  // 0.5 * 255 = 127.5 rounds up to 128, and values outside 0 to 1 clamp to 0 and 255 rather than
  // wrapping round in a byte.
  EXPECT_EQ(Rgba8::fromColor({0.5f, -1.f, 2.f, 1.f}), (Rgba8{128, 0, 255, 255}));
  // Truncating instead of rounding could lose one step here when the float product lands just
  // under a whole number.
  EXPECT_EQ(Rgba8::fromColor(Rgba8{1, 2, 254, 128}.toColor()), (Rgba8{1, 2, 254, 128}));
}

}  // namespace
}  // namespace eng
