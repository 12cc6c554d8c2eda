#include "engine/qr/qr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace eng {
namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The decoded text without the newline zbarimg ends it with; empty when nothing was found.
std::string zbarRead(const std::string& pngPath) {
  std::string cmd = "zbarimg --quiet --raw '" + pngPath + "' 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Qr, RenderedSymbolIsReadBackByAScanner) {
  if (!onPath("zbarimg")) GTEST_SKIP() << "zbarimg is not installed (scripts/setup.sh installs zbar-tools)";
  std::string dir = ::testing::TempDir();
  struct Case {
    std::string text;
    int quietZone, pixels;
  } cases[] = {
      {"https://farm.example/invite?code=A1b2C3&from=qr", 4, 256},
      {"https://farm.example/invite?code=A1b2C3&from=qr", 0, 256},  // as the poster shows it
      {"https://farm.example/i?u=" + std::string(120, 'x'), 2, 300},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " quiet " << c.quietZone << " at " << c.pixels);
    auto m = qrEncode(c.text, c.quietZone);
    ASSERT_TRUE(m) << m.error().message;
    auto img = renderQr(*m, c.pixels);
    ASSERT_TRUE(img) << img.error().message;
    std::string path = dir + "qr_test_" + std::to_string(::getpid()) + "_" + std::to_string(i++) + ".png";
    ASSERT_TRUE(img->savePng(path));
    EXPECT_EQ(zbarRead(path), c.text);
    std::remove(path.c_str());
  }
}

TEST(Qr, MatrixHasAValidVersionSizeFindersAndAQuietZone) {
  for (int quiet : {0, 4}) {
    auto m = qrEncode("https://farm.example/", quiet);
    ASSERT_TRUE(m) << m.error().message;
    int inner = m->size - 2 * quiet;
    EXPECT_GE(inner, 21);
    EXPECT_EQ((inner - 17) % 4, 0) << inner;
    ASSERT_EQ(m->modules.size(), static_cast<size_t>(m->size * m->size));
    // The top-left finder: a dark 7-module edge followed by the light separator.
    for (int k = 0; k < 7; ++k) {
      EXPECT_TRUE(m->dark(quiet + k, quiet));
      EXPECT_TRUE(m->dark(quiet, quiet + k));
    }
    EXPECT_FALSE(m->dark(quiet + 7, quiet));
    EXPECT_FALSE(m->dark(quiet + 1, quiet + 1));
    // The top-right finder sits at the far end of row 0, the bottom-left one at the far end of column 0.
    EXPECT_TRUE(m->dark(quiet + inner - 1, quiet));
    EXPECT_TRUE(m->dark(quiet, quiet + inner - 1));
    EXPECT_FALSE(m->dark(quiet + inner - 1, quiet + inner - 1 - 7));
    for (int k = 0; k < m->size; ++k)
      for (int q = 0; q < quiet; ++q) {
        EXPECT_FALSE(m->dark(k, q));
        EXPECT_FALSE(m->dark(q, k));
        EXPECT_FALSE(m->dark(k, m->size - 1 - q));
        EXPECT_FALSE(m->dark(m->size - 1 - q, k));
      }
  }
}

TEST(Qr, ModulesAreWholePixelsCentredWithTheTopRowAtTheTop) {
  QrMatrix m;
  m.size = 25;  // 256 = 25 * 10 + 6: modules of 10 pixels, 3 white pixels on each side
  m.modules.assign(25 * 25, 0);
  m.modules[0] = 1;             // top-left module
  m.modules[25 * 24 + 24] = 1;  // bottom-right module
  auto img = renderQr(m, 256);
  ASSERT_TRUE(img);
  ASSERT_EQ(img->width(), 256);
  ASSERT_EQ(img->height(), 256);
  const Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
  int blackPixels = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      Rgba8 p = img->getPixel(x, y);
      ASSERT_TRUE(p == black || p == white) << x << "," << y;
      blackPixels += p == black;
    }
  EXPECT_EQ(blackPixels, 200);
  // Top-left module: x 3..12, y (from the bottom) 243..252.
  EXPECT_EQ(img->getPixel(3, 252), black);
  EXPECT_EQ(img->getPixel(12, 243), black);
  EXPECT_EQ(img->getPixel(2, 252), white);
  EXPECT_EQ(img->getPixel(3, 253), white);
  EXPECT_EQ(img->getPixel(13, 252), white);
  // Bottom-right module: x 243..252, y 3..12.
  EXPECT_EQ(img->getPixel(252, 3), black);
  EXPECT_EQ(img->getPixel(253, 3), white);
  EXPECT_EQ(img->getPixel(252, 2), white);
}

TEST(Qr, UnencodableInputAndUnfittableSizesAreErrors) {
  EXPECT_FALSE(qrEncode(""));
  EXPECT_FALSE(qrEncode(std::string(3000, 'a')));
  EXPECT_FALSE(qrEncode("x", -1));
  auto m = qrEncode("https://farm.example/", 4);
  ASSERT_TRUE(m);
  EXPECT_FALSE(renderQr(*m, m->size - 1));
  EXPECT_TRUE(renderQr(*m, m->size));
  EXPECT_FALSE(renderQr(QrMatrix{}, 256));
  // Text with a NUL and non-ASCII bytes is still one symbol.
  EXPECT_TRUE(qrEncode(std::string("a\0b\xe5\x86\x9c", 6)));
}

}  // namespace
}  // namespace eng
