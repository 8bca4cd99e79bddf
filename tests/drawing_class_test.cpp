// The sprite drawer over a synthetic sheet in which every pixel encodes its own position, so a pixel
// read back from the canvas names exactly which sheet pixel was copied there. Each case lists the
// copies it expects (screen rectangle <- sheet rectangle); every other canvas pixel must stay
// untouched, which also checks clipping, glyph heights and that nothing is drawn twice. The sheet is
// decoded at the drawer's first use, once; the waveform strip's noted drawing is checked against the
// same drawing done at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/DrawingClass.h"
#include "graphics/SpriteSheet.h"
#include "graphics/WaveStrip.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Rectangle.h"
#include "Osp/Io/Storage.h"
#include "platform/driver/FrameworkDriver.h"

using Osp::Graphics::Canvas;
using Osp::Graphics::Rectangle;

namespace {

constexpr int kSheetWidth = 656;
constexpr int kSheetHeight = 608;

// Opaque, and distinct for every sheet position; an untouched canvas pixel is transparent black.
std::uint32_t Encode(int x, int y) { return 0xFF000000u | (static_cast<std::uint32_t>(x) << 10) | y; }

// One folder per process: ctest runs the cases of this file as parallel processes.
const std::string& FixtureDir() {
  static const std::string dir = [] {
    std::string pattern = std::string(ZANIFON_BINARY_DIR) + "/tests/drawing_class_fixture-XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  return dir;
}

/// `alpha` replaces the encoded pixels' opaque alpha.
void WriteSyntheticSheet(const std::string& path, std::uint32_t alpha = 0xFF) {
  std::vector<std::uint32_t> sheet(static_cast<std::size_t>(kSheetWidth) * kSheetHeight);
  for (int y = 0; y < kSheetHeight; ++y) {
    for (int x = 0; x < kSheetWidth; ++x)
      sheet[static_cast<std::size_t>(y) * kSheetWidth + x] = (Encode(x, y) & 0x00FFFFFFu) | (alpha << 24);
  }
  std::string error;
  ASSERT_TRUE(platform::FrameworkDriver::WritePng(sheet.data(), kSheetWidth, kSheetHeight, kSheetWidth, path, error)) << error;
}

class DrawingClassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteSyntheticSheet(FixtureDir() + "/sheet.png");
    WriteSyntheticSheet(FixtureDir() + "/translucent.png", 0x80);
    std::ofstream(FixtureDir() + "/not-an-image.png") << "this is text, not a PNG\n";
    Osp::Io::StorageConfig config;
    config.resourceDir = FixtureDir();
    config.rootDir = FixtureDir() + "/root";
    Osp::Io::Storage::Configure(config);
  }
  static void TearDownTestSuite() {
    Osp::Io::Storage::Configure(Osp::Io::StorageConfig());
    std::filesystem::remove_all(FixtureDir());
  }

  void SetUp() override { ASSERT_EQ(canvas.Construct(Rectangle(0, 0, 240, 400)), Osp::Base::E_SUCCESS); }

  struct Copy {
    Rectangle screen;  // where on the canvas, before clipping
    int sheetX, sheetY;
  };

  // Every canvas pixel is either inside one expected copy, holding the matching sheet pixel, or
  // untouched.
  void ExpectExactly(const std::vector<Copy>& copies, const std::string& what) {
    int wrong = 0;
    for (int y = 0; y < canvas.GetHeight(); ++y) {
      for (int x = 0; x < canvas.GetWidth(); ++x) {
        std::uint32_t want = 0;
        for (const Copy& c : copies) {
          if (c.screen.Contains(Osp::Graphics::Point(x, y))) {
            want = Encode(c.sheetX + (x - c.screen.x), c.sheetY + (y - c.screen.y));
          }
        }
        const std::uint32_t got = canvas.GetPixels()[y * canvas.GetStride() + x];
        if (got != want && ++wrong <= 5) {
          ADD_FAILURE() << what << ": screen (" << x << ", " << y << ") holds 0x" << std::hex << got
                        << " (sheet " << std::dec << ((got >> 10) & 0x3FF) << ", " << (got & 0x3FF)
                        << "), want 0x" << std::hex << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }

  Canvas canvas;
};

TEST_F(DrawingClassTest, SpriteCopiesHalveDesignRectanglesAndClipAtTheScreenEdge) {
  struct Case {
    const char* name;
    bool design;  // FDrawSpriteToCanvas, else FDrawSpriteToCanvasWOResize
    Rectangle dst, src;
    Copy expected;
  };
  const Case cases[] = {
      // The "High pitch" artwork starts left of the screen; its left 5 columns are clipped.
      {"selector left of the screen", true, Rectangle(-10, 228, 188, 296), Rectangle(871, 0, 188, 296),
       {Rectangle(-5, 114, 94, 148), 435, 0}},
      // Truncation toward zero: -11 becomes -5, not -6; 147 becomes 73; 947 becomes 473.
      {"odd negative x", true, Rectangle(-11, 76, 147, 147), Rectangle(0, 947, 147, 147),
       {Rectangle(-5, 38, 73, 73), 0, 473}},
      {"pressed record look", true, Rectangle(5, 76, 147, 147), Rectangle(0, 947, 147, 147),
       {Rectangle(2, 38, 73, 73), 0, 473}},
      {"footer label, unhalved", false, Rectangle(62, 364, 127, 18), Rectangle(240, 374, 127, 18),
       {Rectangle(62, 364, 127, 18), 240, 374}},
      {"width 0 takes the source size", false, Rectangle(10, 20, 0, 5), Rectangle(100, 200, 30, 40),
       {Rectangle(10, 20, 30, 40), 100, 200}},
      {"height 0 takes the source size", false, Rectangle(10, 20, 7, 0), Rectangle(100, 200, 30, 40),
       {Rectangle(10, 20, 30, 40), 100, 200}},
      {"bottom-right corner clipped", false, Rectangle(200, 380, 60, 40), Rectangle(0, 0, 60, 40),
       {Rectangle(200, 380, 60, 40), 0, 0}},
  };
  for (const Case& c : cases) {
    canvas.Clear();
    DrawingClass drawing("/Res/sheet.png");
    ASSERT_NE(drawing.GetSheet(), nullptr);
    if (c.design) {
      drawing.FDrawSpriteToCanvas(&canvas, c.dst, c.src);
    } else {
      drawing.FDrawSpriteToCanvasWOResize(&canvas, c.dst, c.src);
    }
    ExpectExactly({c.expected}, c.name);
  }
}

TEST_F(DrawingClassTest, NumbersGrowLeftFromTheBottomRightCornerWithoutGaps) {
  struct Case {
    const char* name;
    Rectangle rect;
    const char* text;
    int size;
    std::vector<Copy> expected;
  };
  const Case cases[] = {
      // Pen at (200, 217): "0" rightmost, then "3" one glyph width (33) to its left; 54 rows of
      // each 55-row cell.
      {"countdown 30", Rectangle(220, 324, 180, 111), "30", 1,
       {{Rectangle(167, 163, 33, 54), 623, 0}, {Rectangle(134, 163, 33, 54), 623, 183}}},
      {"countdown 5", Rectangle(220, 324, 180, 111), "5", 1, {{Rectangle(167, 163, 33, 54), 623, 305}}},
      {"countdown 9, the last large cell", Rectangle(220, 324, 180, 111), "9", 1,
       {{Rectangle(167, 163, 33, 54), 623, 549}}},
      // The volume digit: pen (139, 331); small "3" is the third cell, 24 of its 25 rows.
      {"volume digit 3", Rectangle(240, 619, 39, 45), "3", 2, {{Rectangle(122, 307, 17, 24), 324, 450}}},
      // The small set holds "1" to "5": "0" shows the first cell, "7" the fifth.
      {"small 0", Rectangle(240, 619, 39, 45), "0", 2, {{Rectangle(122, 307, 17, 24), 324, 400}}},
      {"small 7", Rectangle(240, 619, 39, 45), "7", 2, {{Rectangle(122, 307, 17, 24), 324, 500}}},
      {"small 15", Rectangle(240, 619, 39, 45), "15", 7,
       {{Rectangle(122, 307, 17, 24), 324, 500}, {Rectangle(105, 307, 17, 24), 324, 400}}},
      {"empty text", Rectangle(240, 619, 39, 45), "", 1, {}},
  };
  for (const Case& c : cases) {
    canvas.Clear();
    DrawingClass drawing("/Res/sheet.png");
    drawing.FDrawNumbersToCanvas(&canvas, c.rect, c.text, c.size);
    ExpectExactly(c.expected, c.name);
  }
}

TEST_F(DrawingClassTest, ASheetThatCannotBeDecodedDrawsNothing) {
  for (const char* path : {"/Res/missing.png", "/Res/not-an-image.png"}) {
    canvas.Clear();
    DrawingClass drawing(path);
    EXPECT_EQ(drawing.GetSheet(), nullptr) << path;
    drawing.FDrawSpriteToCanvas(&canvas, Rectangle(0, 0, 480, 800), Rectangle(0, 0, 480, 800));
    drawing.FDrawSpriteToCanvasWOResize(&canvas, Rectangle(10, 10, 0, 0), Rectangle(0, 0, 20, 20));
    drawing.FDrawNumbersToCanvas(&canvas, Rectangle(220, 324, 180, 111), "30", 1);
    ExpectExactly({}, path);
  }
}

// The drawer reads its file at the first drawing, not when it is made, and only then: a sheet put in
// place after the drawer was made is drawn, one replaced or removed after the first drawing is still
// drawn as first read, and one that was missing at the first drawing stays missing.
TEST_F(DrawingClassTest, TheSheetIsReadAtTheFirstDrawingAndOnlyThen) {
  namespace fs = std::filesystem;
  const std::string late = FixtureDir() + "/late.png";
  const Copy piece = {Rectangle(10, 20, 30, 40), 100, 200};
  auto drawPiece = [&](DrawingClass& drawing) {
    canvas.Clear();
    drawing.FDrawSpriteToCanvasWOResize(&canvas, piece.screen, Rectangle(100, 200, 30, 40));
  };

  fs::remove(late);
  DrawingClass drawing("/Res/late.png");
  fs::copy_file(FixtureDir() + "/sheet.png", late);
  drawPiece(drawing);
  ExpectExactly({piece}, "sheet put in place after the drawer was made");
  fs::copy_file(FixtureDir() + "/not-an-image.png", late, fs::copy_options::overwrite_existing);
  drawPiece(drawing);
  ExpectExactly({piece}, "sheet replaced after the first drawing");
  fs::remove(late);
  drawPiece(drawing);
  ExpectExactly({piece}, "sheet removed after the first drawing");

  DrawingClass missing("/Res/late.png");
  drawPiece(missing);
  fs::copy_file(FixtureDir() + "/sheet.png", late);
  drawPiece(missing);
  ExpectExactly({}, "sheet that was missing at the first drawing");
  fs::remove(late);
}

// Strips noted one after the other and drawn together give the canvas what drawing each at once
// gives. With a translucent background, or none (no sheet), an earlier strip shows through a later
// one, so every strip noted counts, in its order.
TEST_F(DrawingClassTest, NotedWaveStripsDrawAsIfDrawnAtOnce) {
  using Osp::Graphics::Point;
  struct Line {
    Point from, to;
  };
  const std::vector<std::vector<Line>> strips = {
      {{Point(0, 38), Point(80, 0)}, {Point(80, 0), Point(160, 76)}, {Point(80, 10), Point(80, 60)}},
      {{Point(0, 70), Point(161, 5)}},
  };
  for (const char* path : {"/Res/sheet.png", "/Res/translucent.png", "/Res/missing.png"}) {
    DrawingClass drawing(path);
    Canvas atOnce, noted;
    ASSERT_EQ(atOnce.Construct(Sprites::kWaveStripBackground.screen), Osp::Base::E_SUCCESS);
    ASSERT_EQ(noted.Construct(Sprites::kWaveStripBackground.screen), Osp::Base::E_SUCCESS);
    WaveStrip each, together;
    for (const auto& lines : strips) {
      each.Begin();
      together.Begin();
      for (const Line& l : lines) {
        each.Line(l.from, l.to);
        together.Line(l.from, l.to);
      }
      each.DrawPending(atOnce, drawing);
      EXPECT_FALSE(each.IsPending());
    }
    EXPECT_TRUE(together.IsPending());
    together.DrawPending(noted, drawing);
    EXPECT_FALSE(together.IsPending());

    int differ = 0, lit = 0;
    for (int y = 0; y < atOnce.GetHeight(); ++y)
      for (int x = 0; x < atOnce.GetWidth(); ++x) {
        const std::uint32_t a = atOnce.GetPixels()[y * atOnce.GetStride() + x];
        differ += a != noted.GetPixels()[y * noted.GetStride() + x];
        lit += a == 0xFFFFFFFFu;
      }
    EXPECT_EQ(differ, 0) << path;
    EXPECT_GT(lit, 160) << path << ": the lines are drawn in white";
  }
}

}  // namespace
