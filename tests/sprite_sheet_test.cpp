// The sprite sheet res/sprite.png holds every piece the screen copies, at the rectangles the drawing
// code addresses (graphics/SpriteSheet.h). These tests decode the committed PNG and check each
// rectangle: inside the sheet, not empty, opaque where the piece covers what lies below, and the few
// colour properties the screen relies on (a dark display under a white waveform, light spots under
// dark digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/DesignGrid.h"
#include "graphics/SpriteSheet.h"
#include "support/PngFile.h"

namespace {

struct Rect {
  int x, y, w, h;
};

Rect Pixels(const Osp::Graphics::Rectangle& r) { return {r.x, r.y, r.width, r.height}; }
Rect Design(const Osp::Graphics::Rectangle& r) { return Pixels(DesignToPixels(r)); }
/// The glyph of cell `cell`: the cell without its last row.
Rect Glyph(const Sprites::GlyphColumn& column, int cell) {
  return {column.x, column.y + column.pitch * cell, column.cellWidth, column.cellHeight - 1};
}

enum class Fill { Any, Opaque };

struct Region {
  std::string name;
  Rect rect;
  Fill fill;
};

// Every rectangle the screen drawing reads, in sheet pixels, from the map the drawing code uses.
const std::vector<Region>& SheetMap() {
  static const std::vector<Region> regions = [] {
    using namespace Sprites;
    std::vector<Region> r = {
        {"background", Design(kBackground.sheet), Fill::Opaque},
        {"header panel", Pixels(kHeaderPanel.sheet), Fill::Any},
        {"display background", Pixels(kWaveStripBackground.sheet), Fill::Opaque},
        {"footer label", Pixels(kFooterLabelIdle.sheet), Fill::Any},
        {"footer label, busy", Pixels(kFooterLabelBusy.sheet), Fill::Any},
        {"idle message", Design(kIdleMessage.sheet), Fill::Any},
        {"recording indicator, long frame", Design(kRecordingLong.sheet), Fill::Any},
        {"recording indicator, short frame", Design(kRecordingShort.sheet), Fill::Any},
        {"display overlay", Design(kDisplayOverlay.sheet), Fill::Any},
        {"recording badge", Design(kRecordingBadge.sheet), Fill::Any},
        {"playing badge", Design(kPlayingBadge.sheet), Fill::Any},
    };
    const struct {
      const char* name;
      const Looks& looks;
    } buttons[] = {
        {"record", kRecordButton.looks},       {"play", kPlayButton.looks},
        {"stop", kStopLooks},                  {"save", kSaveButton.looks},
        {"volume", kVolumeButton.looks},       {"about", kAboutButton.looks},
        {"high pitch", kHighPitchButton.looks}, {"low pitch", kLowPitchButton.looks},
        {"robot voice", kRobotVoiceButton.looks},
    };
    for (const auto& b : buttons) {
      r.push_back({std::string(b.name) + ", normal", Design(b.looks.normal), Fill::Any});
      r.push_back({std::string(b.name) + ", held", Design(b.looks.held), Fill::Any});
    }
    for (int d = 0; d < 10; ++d) r.push_back({"large " + std::to_string(d), Glyph(kLargeDigits, d), Fill::Any});
    for (int k = 0; k < 5; ++k) r.push_back({"small " + std::to_string(k + 1), Glyph(kSmallDigits, k), Fill::Any});
    return r;
  }();
  return regions;
}

struct Pixel {
  int r, g, b, a;
  int Luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

// The decoded sheet as 32-bit ARGB (the tests' own decoder; the platform's gives the same pixels for it,
// as graphics_image_test checks).
class SpriteSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = std::string(ZANIFON_SOURCE_DIR) + "/res/sprite.png";
    std::string error;
    ASSERT_TRUE(LoadPngFile(path, sheet_, &error)) << error;
  }
  static void TearDownTestSuite() { sheet_ = PngImage(); }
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

  static PngImage sheet_;
};
PngImage SpriteSheetTest::sheet_;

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
  ForEach(Pixels(Sprites::kWaveStripBackground.sheet),
          [&](int, int, Pixel p) { brightest = std::max(brightest, p.Luma()); });
  EXPECT_LT(brightest, 96);
}

TEST_F(SpriteSheetTest, OverlayIsAGlossNotACover) {
  int strongest = 0;
  long covered = 0;
  const Rect overlay = Design(Sprites::kDisplayOverlay.sheet);
  ForEach(overlay, [&](int, int, Pixel p) {
    strongest = std::max(strongest, p.a);
    covered += p.a;
  });
  EXPECT_LE(strongest, 128);
  EXPECT_LT(covered, long(overlay.w) * overlay.h * 64);  // on average a quarter opaque at most
}

TEST_F(SpriteSheetTest, BadgesLeaveTheirSharedRowsEmpty) {
  // The rows (512..513) that hold both the bottom of the recording badge and the top of the playing
  // badge stay empty, so neither badge shows a piece of the other.
  const Rect recording = Design(Sprites::kRecordingBadge.sheet);
  const Rect playing = Design(Sprites::kPlayingBadge.sheet);
  int drawn = 0;
  ForEach({playing.x, playing.y, playing.w, recording.y + recording.h - playing.y},
          [&](int, int, Pixel p) { drawn += p.a > 0; });
  EXPECT_EQ(drawn, 0);
}

TEST_F(SpriteSheetTest, LongRecordingFrameHasMoreThanTheShortOne) {
  // The indicator blinks by alternating the two frames: the columns only the long frame shows
  // must hold something.
  const Rect longFrame = Design(Sprites::kRecordingLong.sheet);
  const Rect shortFrame = Design(Sprites::kRecordingShort.sheet);
  int drawn = 0;
  ForEach({shortFrame.x + shortFrame.w, longFrame.y, longFrame.w - shortFrame.w, longFrame.h},
          [&](int, int, Pixel p) { drawn += p.a > 0; });
  EXPECT_GT(drawn, 20);
}

TEST_F(SpriteSheetTest, DarkSmallDigitsLandOnLightSpots) {
  // The level digit is drawn on the Volume button at button-local (24, 13, 17, 24), and on white
  // and grey volume entries: the digits' ink is dark, the spot under it light and opaque.
  const Sprites::Looks& volume = Sprites::kVolumeButton.looks;
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "volume, pressed" : "volume, normal");
    const Rect look = Design(held ? volume.held : volume.normal);
    int darkest = 255, transparent = 0;
    ForEach({look.x + 24, look.y + 13, 17, 24}, [&](int, int, Pixel p) {
      darkest = std::min(darkest, p.Luma());
      transparent += p.a < 255;
    });
    EXPECT_GE(darkest, 170);
    EXPECT_EQ(transparent, 0);
  }
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("small " + std::to_string(k + 1));
    int ink = 0, lightInk = 0;
    ForEach(Glyph(Sprites::kSmallDigits, k), [&](int, int, Pixel p) {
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
    ForEach(Glyph(Sprites::kLargeDigits, d), [&](int, int, Pixel p) {
      if (p.a < 250) return;
      light += p.Luma() > 230;
      dark += p.Luma() < 70;
    });
    EXPECT_GT(light, 40);
    EXPECT_GT(dark, 40);
  }
}

}  // namespace
