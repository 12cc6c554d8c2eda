// The share tools: where a poster's blocks land, texture scaling, gallery names and paths, and
// the QR code.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/core/context.h"
#include "client/core/utils/utils.h"
#include "client/invite/invite_share.h"
#include "engine/app/app.h"
#include "engine/qr/qr.h"
#include "tests/client/net/net_fixture.h"

using farm::invite::UITool;

namespace {

// Checks UITool's share helpers against positions, pixels and file names worked out by hand. The
// bitmap and QR tests run without a fixture; the gallery test uses this one because it needs an
// app to supply the pictures directory. The clock and the local offset it sets are static
// overrides in farm::Utils that outlive a test, so the destructor clears both and later tests do
// not inherit a fixed time.
struct Share : ::testing::Test {
  nettest::Game game{farm::testing::ServerScope::PerTest};
  farmtest::Servers& servers = game.servers();
  ~Share() override {
    farm::Utils::SetNowMsForTests(std::nullopt);
    farm::Utils::SetLocalOffsetForTests(std::nullopt);
  }
};

}  // namespace

TEST(ShareImage, BlocksAreCentredOnTheirPreviewPositionFromThePosterCentre) {
  struct Case {
    eng::Vec2 pos;
    int w, h;
    int x, y;
  };
  // The centre plus the position is cut toward zero, then half the size in whole pixels is taken
  // off. For -300 and width 185 that is 540 - 300 - 92 = 148. For 10.9 and width 181, 550.9
  // becomes 550, less 90 is 460. For -600.5, -60.5 becomes -60, less 50 is -110; rounding down
  // would give -111.
  for (Case c : {Case{{-300, 500}, 185, 185, 148, 1368}, Case{{0, 560}, 185, 185, 448, 1428},
                 Case{{0, -560}, 180, 180, 450, 310}, Case{{10.9f, -0.5f}, 181, 3, 460, 958},
                 Case{{-600.5f, 0}, 100, 100, -110, 910}}) {
    auto at = UITool::BlockOrigin(c.pos, {c.w, c.h}, {1080, 1920});
    EXPECT_EQ(at[0], c.x) << c.pos.x << "," << c.pos.y;
    EXPECT_EQ(at[1], c.y) << c.pos.x << "," << c.pos.y;
  }
}

TEST(ShareImage, ThePosterTakesTheBlocksPixelsAlphaIncludedAndClipsWhatFallsOutside) {
  eng::Bitmap templ(1080, 1920, {10, 20, 30, 255});
  eng::Bitmap avatar(185, 185, {200, 0, 0, 128});
  eng::Bitmap qr(180, 180, {0, 0, 0, 255});
  eng::Bitmap poster = UITool::CreateShareImage(templ, &avatar, {-300, 500}, qr, {0, -560});
  // The avatar's alpha of 128 must arrive unchanged: its pixels replace the poster's and are not
  // blended with them.
  EXPECT_EQ(poster.getPixel(148, 1368), (eng::Rgba8{200, 0, 0, 128}));
  EXPECT_EQ(poster.getPixel(147, 1368), (eng::Rgba8{10, 20, 30, 255}));
  // The block is 185 pixels wide and high, so offset 184 is its last pixel on both axes.
  EXPECT_EQ(poster.getPixel(148 + 184, 1368 + 184), (eng::Rgba8{200, 0, 0, 128}));
  EXPECT_EQ(poster.getPixel(450, 310), (eng::Rgba8{0, 0, 0, 255}));
  // Blocks moved past an edge by the layout are cut at the edge.
  eng::Bitmap edge = UITool::CreateShareImage(templ, &avatar, {-600, 900}, qr, {560, -1000});
  EXPECT_EQ(edge.width(), 1080);
  // The avatar starts at x = 540 - 600 - 92 = -152 and y = 960 + 900 - 92 = 1768, so it still
  // covers columns 0 to 32 and the rows up to 1919.
  EXPECT_EQ(edge.getPixel(0, 1919), (eng::Rgba8{200, 0, 0, 128}));
  EXPECT_EQ(edge.getPixel(1079, 0), (eng::Rgba8{0, 0, 0, 255}));
  // No avatar yet: the poster is made without it.
  eng::Bitmap bare = UITool::CreateShareImage(templ, nullptr, {-300, 500}, qr, {0, -560});
  EXPECT_EQ(bare.getPixel(148, 1368), (eng::Rgba8{10, 20, 30, 255}));
}

TEST(ShareImage, ScalingSamplesTheSourceAtXOverWidthWithoutAHalfPixelOffset) {
  eng::Bitmap src(2, 2);
  src.setPixel(0, 0, {0, 0, 0, 255});
  src.setPixel(1, 0, {200, 0, 0, 255});
  src.setPixel(0, 1, {0, 200, 0, 255});
  src.setPixel(1, 1, {200, 200, 0, 255});
  // Going from 2 to 4 pixels, column x reads the source at x / 4, which gives red 0, 0, 100, 200.
  // Sampling at pixel centres would give 0, 50, 150, 200 instead.
  eng::Bitmap out = UITool::ScaleTexture(src, 4, 4);
  ASSERT_EQ(out.width(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(out.getPixel(x, y), eng::Rgba8::fromColor(src.sampleBilinear(x * 0.25f, y * 0.25f))) << x << "," << y;
  // 0 and 0.25 both read the first texel (its centre is at 0.25), 0.5 blends, 0.75 is the second.
  EXPECT_EQ(out.getPixel(0, 0).r, 0);
  EXPECT_EQ(out.getPixel(1, 0).r, 0);
  EXPECT_EQ(out.getPixel(2, 0).r, 100);
  EXPECT_EQ(out.getPixel(3, 0).r, 200);
  EXPECT_EQ(out.getPixel(3, 3), (eng::Rgba8{200, 200, 0, 255}));
}

TEST_F(Share, GalleryNamesHaveNoZeroPaddingAndTwoSavesInOneSecondWriteOneFile) {
  farm::Utils::SetLocalOffsetForTests(0);
  // 2026-01-05 14:30:07 and 2026-12-25 03:04:05 UTC.
  EXPECT_EQ(UITool::GalleryName(1767623407), "image514307.png");
  // Day, hour, minute and second are joined as plain numbers: 25, 3, 4 and 5 make 25345.
  EXPECT_EQ(UITool::GalleryName(1798167845), "image25345.png");
  std::string dir = UITool::GalleryDir();
  EXPECT_EQ(dir, eng::files::joinPath(game.app().dirs().picturesDir(), "DCIM/Game")) << "off Android";
  farm::Utils::SetNowMsForTests(1767623407000.0);
  std::string first = UITool::SaveTexture2Local(eng::Bitmap(4, 4, {1, 2, 3, 255}), "1");
  // 900 ms later is still the same second, so the name repeats and the second save replaces the
  // first.
  farm::Utils::SetNowMsForTests(1767623407900.0);
  std::string second = UITool::SaveTexture2Local(eng::Bitmap(4, 4, {9, 9, 9, 255}), "1");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, eng::files::joinPath(dir, "image514307.png"));
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(eng::Bitmap::load(first)->getPixel(0, 0), (eng::Rgba8{9, 9, 9, 255})) << "the later save wins";
}

TEST(ShareImage, TheQrCodeFillsItsSquareWithModulesAndATooLongLinkGivesNone) {
  std::string url = "http://127.0.0.1:8080/invite/FM100001";
  auto qr = UITool::GeneQRCode(url, 256, 256);
  ASSERT_TRUE(qr);
  auto m = eng::qrEncode(url, 0);
  ASSERT_TRUE(m);
  // Modules take a whole number of pixels and the remainder is split around them. A code of 29
  // modules would get 256 / 29 = 8 pixels each, 232 in total, and a margin of 12.
  int multiple = 256 / m->size, margin = (256 - m->size * multiple) / 2;
  // The top-left finder pattern starts right after the white margin (no quiet zone).
  EXPECT_EQ(qr->getPixel(margin, 255 - margin), (eng::Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(qr->getPixel(margin - 1, 255 - margin), (eng::Rgba8{255, 255, 255, 255}));
  // A QR code holds at most 2953 bytes, so 4000 letters cannot be encoded.
  EXPECT_FALSE(UITool::GeneQRCode(std::string(4000, 'x'), 256, 256));
  // The smallest QR code has 21 modules a side, and 10 / 21 leaves zero pixels for one.
  EXPECT_FALSE(UITool::GeneQRCode(url, 10, 10)) << "modules would be smaller than a pixel";
}
