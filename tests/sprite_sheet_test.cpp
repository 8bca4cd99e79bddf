// The sprite sheet res/sprite.png holds every piece the screen copies, at the rectangles the drawing
// code addresses. These tests decode the committed PNG and check each rectangle: inside the sheet,
// not empty, opaque where the piece covers what lies below, and the few colour properties the
// screen relies on (a dark display under a white waveform, light spots under dark digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "src/graphics/PngReader.h"

namespace {

struct Rect {
  int x, y, w, h;
};

enum class Fill { Any, Opaque };

struct Region {
  const char* name;
  Rect rect;
  Fill fill;
};

// Every rectangle the screen drawing reads, in sheet pixels.
const std::vector<Region>& SheetMap() {
  static const std::vector<Region> regions = [] {
    std::vector<Region> r = {
        {"background", {0, 0, 240, 400}, Fill::Opaque},
        {"header panel", {240, 0, 194, 81}, Fill::Any},
        {"display background", {272, 2, 161, 77}, Fill::Opaque},
        {"footer label", {240, 374, 127, 18}, Fill::Any},
        {"idle message", {240, 352, 121, 21}, Fill::Any},
        {"recording indicator, long frame", {361, 352, 48, 21}, Fill::Any},
        {"recording indicator, short frame", {361, 352, 33, 21}, Fill::Any},
        {"display overlay", {0, 547, 193, 41}, Fill::Any},
        {"recording badge", {435, 444, 108, 70}, Fill::Any},
        {"playing badge", {435, 512, 87, 60}, Fill::Any},
        {"record, normal", {0, 400, 73, 73}, Fill::Any},
        {"play, normal", {73, 400, 73, 73}, Fill::Any},
        {"stop, normal", {147, 400, 73, 73}, Fill::Any},
        {"record, pressed", {0, 473, 73, 73}, Fill::Any},
        {"play, pressed", {73, 473, 73, 73}, Fill::Any},
        {"stop, pressed", {147, 473, 73, 73}, Fill::Any},
        {"save, normal", {220, 400, 52, 52}, Fill::Any},
        {"volume, normal", {272, 400, 52, 52}, Fill::Any},
        {"save, pressed", {220, 452, 52, 52}, Fill::Any},
        {"volume, pressed", {272, 452, 52, 52}, Fill::Any},
        {"about, normal", {220, 504, 85, 40}, Fill::Any},
        {"about, pressed", {220, 544, 85, 40}, Fill::Any},
        {"high pitch", {435, 0, 94, 148}, Fill::Any},
        {"low pitch", {435, 148, 94, 148}, Fill::Any},
        {"robot voice", {435, 296, 94, 148}, Fill::Any},
        {"high pitch, selected", {529, 0, 94, 148}, Fill::Any},
        {"low pitch, selected", {529, 148, 94, 148}, Fill::Any},
        {"robot voice, selected", {529, 296, 94, 148}, Fill::Any},
    };
    static const char* const large[] = {"large 0", "large 1", "large 2", "large 3", "large 4",
                                        "large 5", "large 6", "large 7", "large 8", "large 9"};
    for (int d = 0; d < 10; ++d) r.push_back({large[d], {623, 61 * d, 33, 54}, Fill::Any});
    static const char* const small[] = {"small 1", "small 2", "small 3", "small 4", "small 5"};
    for (int k = 0; k < 5; ++k) r.push_back({small[k], {324, 400 + 25 * k, 17, 24}, Fill::Any});
    return r;
  }();
  return regions;
}

struct Pixel {
  int r, g, b, a;
  int Luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

// The decoded sheet as 32-bit ARGB, decoded the way the app decodes it.
class SpriteSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = std::string(ZANIFON_SOURCE_DIR) + "/res/sprite.png";
    std::string error;
    ASSERT_TRUE(Osp::Graphics::ReadPng(path, sheet_, &error)) << error;
  }
  static void TearDownTestSuite() { sheet_ = Osp::Graphics::DecodedPng(); }
  void SetUp() override { ASSERT_FALSE(sheet_.argb.empty()); }

  static Pixel At(int x, int y) {
    const uint32_t v = sheet_.argb[size_t(y) * sheet_.width + x];
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24)};
  }
  static bool Inside(const Rect& r) {
    return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= sheet_.width &&
           r.y + r.h <= sheet_.height;
  }
  template <typename F>
  static void ForEach(const Rect& r, F f) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) f(x, y, At(x, y));
  }

  static Osp::Graphics::DecodedPng sheet_;
};
Osp::Graphics::DecodedPng SpriteSheetTest::sheet_;

TEST_F(SpriteSheetTest, IsTheSizeTheMapAssumes) {
  // The deepest addressed row is the last large digit's (603); the sheet is drawn 656 x 608.
  EXPECT_EQ(sheet_.width, 656);
  EXPECT_EQ(sheet_.height, 608);
}

TEST_F(SpriteSheetTest, EveryRegionIsInsideAndDrawn) {
  for (const Region& region : SheetMap()) {
    SCOPED_TRACE(region.name);
    ASSERT_TRUE(Inside(region.rect));
    int drawn = 0, opaque = 0;
    ForEach(region.rect, [&](int, int, Pixel p) {
      drawn += p.a > 0;
      opaque += p.a == 255;
    });
    EXPECT_GT(drawn, 0) << "nothing drawn";
    if (region.fill == Fill::Opaque) {
      EXPECT_EQ(opaque, region.rect.w * region.rect.h) << "not opaque";
    }
  }
}

TEST_F(SpriteSheetTest, NothingLiesOutsideTheMappedRegions) {
  // Artwork that misses its rectangle shows up here as stray pixels.
  std::vector<bool> mapped(size_t(sheet_.width) * sheet_.height, false);
  for (const Region& region : SheetMap())
    ForEach(region.rect, [&](int x, int y, Pixel) { mapped[size_t(y) * sheet_.width + x] = true; });
  int stray = 0, firstX = -1, firstY = -1;
  ForEach({0, 0, sheet_.width, sheet_.height}, [&](int x, int y, Pixel p) {
    if (mapped[size_t(y) * sheet_.width + x] || p.a == 0) return;
    if (stray++ == 0) {
      firstX = x;
      firstY = y;
    }
  });
  EXPECT_EQ(stray, 0) << "first at (" << firstX << ", " << firstY << ")";
}

TEST_F(SpriteSheetTest, DisplayIsDarkUnderTheWhiteWaveform) {
  int brightest = 0;
  ForEach({272, 2, 161, 77}, [&](int, int, Pixel p) { brightest = std::max(brightest, p.Luma()); });
  EXPECT_LT(brightest, 96);
}

TEST_F(SpriteSheetTest, OverlayIsAGlossNotACover) {
  int strongest = 0;
  long covered = 0;
  ForEach({0, 547, 193, 41}, [&](int, int, Pixel p) {
    strongest = std::max(strongest, p.a);
    covered += p.a;
  });
  EXPECT_LE(strongest, 128);
  EXPECT_LT(covered, 193L * 41 * 64);  // on average a quarter opaque at most
}

TEST_F(SpriteSheetTest, BadgesLeaveTheirSharedRowsEmpty) {
  // Rows 512..513 belong to the bottom of the recording badge and the top of the playing badge.
  int drawn = 0;
  ForEach({435, 512, 87, 2}, [&](int, int, Pixel p) { drawn += p.a > 0; });
  EXPECT_EQ(drawn, 0);
}

TEST_F(SpriteSheetTest, LongRecordingFrameHasMoreThanTheShortOne) {
  // The indicator blinks by alternating the two frames: the columns only the long frame shows
  // must hold something.
  int drawn = 0;
  ForEach({361 + 33, 352, 48 - 33, 21}, [&](int, int, Pixel p) { drawn += p.a > 0; });
  EXPECT_GT(drawn, 20);
}

TEST_F(SpriteSheetTest, DarkSmallDigitsLandOnLightSpots) {
  // The level digit is drawn on the Volume button at button-local (24, 13, 17, 24), and on white
  // and grey volume entries: the digits' ink is dark, the spot under it light and opaque.
  for (int y : {400, 452}) {
    SCOPED_TRACE(y == 400 ? "volume, normal" : "volume, pressed");
    int darkest = 255, transparent = 0;
    ForEach({272 + 24, y + 13, 17, 24}, [&](int, int, Pixel p) {
      darkest = std::min(darkest, p.Luma());
      transparent += p.a < 255;
    });
    EXPECT_GE(darkest, 170);
    EXPECT_EQ(transparent, 0);
  }
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("small " + std::to_string(k + 1));
    int ink = 0, lightInk = 0;
    ForEach({324, 400 + 25 * k, 17, 24}, [&](int, int, Pixel p) {
      if (p.a < 200) return;
      ++ink;
      lightInk += p.Luma() > 100;
    });
    EXPECT_GT(ink, 20);
    EXPECT_EQ(lightInk, 0);
  }
}

TEST_F(SpriteSheetTest, LargeDigitsStandOutOnTheBackground) {
  // The countdown lies on the background: each digit carries light fill and a dark outline.
  for (int d = 0; d < 10; ++d) {
    SCOPED_TRACE("large " + std::to_string(d));
    int light = 0, dark = 0;
    ForEach({623, 61 * d, 33, 54}, [&](int, int, Pixel p) {
      if (p.a < 250) return;
      light += p.Luma() > 230;
      dark += p.Luma() < 70;
    });
    EXPECT_GT(light, 40);
    EXPECT_GT(dark, 40);
  }
}

}  // namespace
