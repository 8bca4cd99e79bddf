// The software canvas painted into tiny surfaces and read back pixel by pixel: source-over blending,
// clipping at every edge for any coordinates (never a write outside, also checked by the sentinels
// around a view and by ASan), copies, fills, rounded shapes and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Color.h"
#include "Osp/Graphics/Rectangle.h"

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

std::uint32_t PixelAt(const Canvas& c, int x, int y) { return c.GetPixels()[y * c.GetStride() + x]; }

/// A bitmap whose every pixel is distinct and opaque: 0xFF, then x, y, and a tag.
Bitmap& PatternBitmap(int w, int h) {
  static Bitmap* bitmaps[64][64] = {};
  Bitmap*& b = bitmaps[w][h];
  if (b == nullptr) {
    b = new Bitmap;
    b->Construct(Dimension(w, h), BITMAP_PIXEL_FORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->GetPixels()[y * w + x] = 0xFF000000u | (x << 16) | (y << 8) | 0x5A;
  }
  return *b;
}

/// A canvas view over the middle of a larger buffer whose border holds a sentinel, so any write
/// outside the view shows.
class GuardedCanvas {
 public:
  static constexpr std::uint32_t kSentinel = 0xDEADBEEFu;
  static constexpr int kPad = 8;
  GuardedCanvas(int w, int h) : w_(w), h_(h), buffer_((w + 2 * kPad) * (h + 2 * kPad), kSentinel) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) buffer_[(y + kPad) * (w + 2 * kPad) + x + kPad] = 0xFF000000u;
    canvas.ConstructOver(buffer_.data() + kPad * (w + 2 * kPad) + kPad, w, h, w + 2 * kPad);
  }
  bool BorderIntact() const {
    for (int y = 0; y < h_ + 2 * kPad; ++y)
      for (int x = 0; x < w_ + 2 * kPad; ++x) {
        const bool inside = x >= kPad && x < kPad + w_ && y >= kPad && y < kPad + h_;
        if (!inside && buffer_[y * (w_ + 2 * kPad) + x] != kSentinel) return false;
      }
    return true;
  }
  Canvas canvas;

 private:
  int w_, h_;
  std::vector<std::uint32_t> buffer_;
};

}  // namespace

TEST(Rectangle, ContainsHasItsRightAndBottomEdgesOutside) {
  const Rectangle r(10, 20, 5, 3);
  struct Case { int x, y; bool inside; } cases[] = {
      {10, 20, true}, {14, 22, true}, {15, 20, false}, {10, 23, false}, {9, 20, false}, {10, 19, false},
      {14, 23, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.inside, r.Contains(Point(c.x, c.y))) << c.x << "," << c.y;
  EXPECT_FALSE(Rectangle(0, 0, 0, 5).Contains(Point(0, 0)));
  EXPECT_TRUE(Rectangle(INT_MAX - 1, 0, INT_MAX, 1).Contains(Point(INT_MAX - 1, 0)));  // no wrap-around
  EXPECT_EQ(Rectangle(2, 3, 4, 1), Rectangle(0, 0, 6, 4).GetIntersection(Rectangle(2, 3, 10, 10)));
  EXPECT_TRUE(Rectangle(0, 0, 2, 2).GetIntersection(Rectangle(2, 0, 2, 2)).IsEmpty());
  EXPECT_EQ(0xFFFFFFFFu, Color::COLOR_WHITE.GetRGB32());
  EXPECT_EQ(Color(255, 255, 255, 255), Color::COLOR_WHITE);
}

TEST(CanvasDrawBitmap, BlendsSourceOverWithTheSourcesAlpha) {
  struct Case { const char* name; std::uint32_t dst, src, expected; } cases[] = {
      {"opaque replaces", 0xFF0000FFu, 0xFF102030u, 0xFF102030u},
      {"transparent leaves", 0xFF0000FFu, 0x00FFFFFFu, 0xFF0000FFu},
      {"half over opaque", 0xFF0000FFu, 0x80FF0000u, 0xFF80007Fu},
      {"half over transparent keeps the colour", 0x00000000u, 0x80FF0000u, 0x80FF0000u},
      {"half over half", 0x800000FFu, 0x80FF0000u, 0xC0AA0055u},
  };
  for (const auto& c : cases) {
    Canvas canvas;
    ASSERT_EQ(E_SUCCESS, canvas.Construct(Rectangle(0, 0, 1, 1)));
    canvas.GetPixels()[0] = c.dst;
    Bitmap b;
    ASSERT_EQ(E_SUCCESS, b.Construct(Dimension(1, 1), BITMAP_PIXEL_FORMAT_ARGB8888));
    b.GetPixels()[0] = c.src;
    EXPECT_EQ(E_SUCCESS, canvas.DrawBitmap(Rectangle(0, 0, 1, 1), b, Rectangle(0, 0, 1, 1)));
    EXPECT_EQ(c.expected, PixelAt(canvas, 0, 0)) << c.name << std::hex << " got " << PixelAt(canvas, 0, 0);
  }
}

TEST(CanvasDrawBitmap, ClipsAtEveryEdgeForAnyCoordinates) {
  // Each destination pixel must show exactly the source pixel that lines up with it, and nothing may
  // land outside the 7 x 5 view.
  struct Case { Rectangle dst, src; } cases[] = {
      {{1, 1, 4, 3}, {2, 3, 4, 3}},            // inside
      {{-3, 1, 6, 3}, {0, 0, 6, 3}},           // left
      {{4, -2, 6, 4}, {1, 1, 6, 4}},           // right and top
      {{2, 3, 9, 9}, {0, 0, 9, 9}},            // bottom and right
      {{-5, -5, 20, 20}, {0, 0, 20, 20}},      // all four
      {{-2, 1, 4, 2}, {-3, -1, 4, 2}},         // source partly outside the bitmap
      {{1, 0, 5, 5}, {30, 30, 5, 5}},          // source partly outside, the far side
      {{INT_MIN, 0, 5, 5}, {0, 0, 5, 5}},      // huge
      {{INT_MAX - 2, INT_MAX - 2, 5, 5}, {0, 0, 5, 5}},
      {{-3, -3, INT_MAX, INT_MAX}, {0, 0, INT_MAX, INT_MAX}},
      {{0, 0, 5, 5}, {INT_MIN, INT_MIN, 5, 5}},
      {{1, 1, 3, 3}, {INT_MAX - 1, 0, 3, 3}},
  };
  const Bitmap& bitmap = PatternBitmap(32, 32);
  for (const auto& c : cases) {
    GuardedCanvas g(7, 5);
    EXPECT_EQ(E_SUCCESS, g.canvas.DrawBitmap(c.dst, bitmap, c.src));
    EXPECT_TRUE(g.BorderIntact()) << c.dst.x << "," << c.dst.y;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const long long u = static_cast<long long>(x) - c.dst.x, v = static_cast<long long>(y) - c.dst.y;
        const long long sx = c.src.x + u, sy = c.src.y + v;
        const bool covered = u >= 0 && v >= 0 && u < c.dst.width && v < c.dst.height && sx >= 0 && sy >= 0 &&
                             sx < 32 && sy < 32;
        const std::uint32_t expected = covered ? bitmap.GetPixels()[sy * 32 + sx] : 0xFF000000u;
        ASSERT_EQ(expected, PixelAt(g.canvas, x, y))
            << "dst " << c.dst.x << "," << c.dst.y << " src " << c.src.x << "," << c.src.y << " at " << x << "," << y;
      }
  }
}

TEST(CanvasDrawBitmap, SpriteLeftOfTheScreenDrawsItsVisiblePart) {
  Canvas screen;
  ASSERT_EQ(E_SUCCESS, screen.Construct(Rectangle(0, 0, 240, 400)));
  const Bitmap& sheet = PatternBitmap(63, 63);
  // A piece reaching 5 pixels left of the screen, as an effect selector at design x -10 does.
  EXPECT_EQ(E_SUCCESS, screen.DrawBitmap(Rectangle(-5, 114, 20, 30), sheet, Rectangle(10, 2, 20, 30)));
  EXPECT_EQ(sheet.GetPixels()[2 * 63 + 15], PixelAt(screen, 0, 114));
  EXPECT_EQ(sheet.GetPixels()[31 * 63 + 29], PixelAt(screen, 14, 143));
  EXPECT_EQ(0u, PixelAt(screen, 15, 114));
  EXPECT_EQ(0u, PixelAt(screen, 0, 144));
}

TEST(CanvasDrawBitmap, DifferentSizesScaleByNearestNeighbour) {
  Bitmap b;
  ASSERT_EQ(E_SUCCESS, b.Construct(Dimension(2, 2), BITMAP_PIXEL_FORMAT_ARGB8888));
  const std::uint32_t px[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  std::copy(px, px + 4, b.GetPixels());
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 4, 4)));
  EXPECT_EQ(E_SUCCESS, c.DrawBitmap(Rectangle(0, 0, 4, 4), b, Rectangle(0, 0, 2, 2)));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px[(y / 2) * 2 + x / 2], PixelAt(c, x, y)) << x << "," << y;
}

TEST(CanvasCopy, ReplacesPixelsIncludingAlphaAndHandlesOverlap) {
  Canvas src;
  ASSERT_EQ(E_SUCCESS, src.Construct(Rectangle(0, 0, 4, 4)));
  for (int i = 0; i < 16; ++i) src.GetPixels()[i] = 0x10000000u * (i % 3) + i;  // alphas 0, 16, 32: no blending
  Canvas dst;
  ASSERT_EQ(E_SUCCESS, dst.Construct(Rectangle(0, 0, 5, 5)));
  dst.SetBackgroundColor(Color(1, 2, 3));
  dst.Clear();
  EXPECT_EQ(E_SUCCESS, dst.Copy(Point(-1, 2), src, Rectangle(0, 0, 4, 4)));
  EXPECT_EQ(src.GetPixels()[1], PixelAt(dst, 0, 2));
  EXPECT_EQ(src.GetPixels()[2 * 4 + 3], PixelAt(dst, 2, 4));
  EXPECT_EQ(0xFF010203u, PixelAt(dst, 3, 2));
  EXPECT_EQ(0xFF010203u, PixelAt(dst, 0, 1));

  // Moving a block down and right within one canvas reads every source pixel before overwriting it.
  Canvas self;
  ASSERT_EQ(E_SUCCESS, self.Construct(Rectangle(0, 0, 4, 4)));
  for (int i = 0; i < 16; ++i) self.GetPixels()[i] = 0xFF000000u + i;
  EXPECT_EQ(E_SUCCESS, self.Copy(Point(1, 1), self, Rectangle(0, 0, 3, 3)));
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) EXPECT_EQ(0xFF000000u + (y - 1) * 4 + (x - 1), PixelAt(self, x, y));
}

TEST(CanvasView, DrawsIntoItsTargetOnlyWithinTheArea) {
  Canvas form;
  ASSERT_EQ(E_SUCCESS, form.Construct(Rectangle(0, 0, 6, 6)));
  Canvas view;
  // An area hanging over the form's right and bottom edges.
  ASSERT_EQ(E_SUCCESS, view.ConstructOver(form, Rectangle(3, 2, 5, 6)));
  EXPECT_EQ(Rectangle(0, 0, 5, 6), view.GetBounds());
  EXPECT_EQ(nullptr, view.GetPixels());  // not wholly inside its buffer
  EXPECT_EQ(E_SUCCESS, view.FillRectangle(Color::COLOR_RED, Rectangle(-100, -100, 1000, 1000)));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(x >= 3 && y >= 2 ? 0xFFFF0000u : 0u, PixelAt(form, x, y)) << x << "," << y;
  Color c;
  EXPECT_EQ(E_SUCCESS, view.GetPixel(Point(0, 0), c));
  EXPECT_EQ(Color::COLOR_RED, c);
  EXPECT_EQ(E_OUT_OF_RANGE, view.GetPixel(Point(3, 0), c));
}

TEST(CanvasFill, OpaqueReplacesTranslucentBlends) {
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 4, 1)));
  for (int i = 0; i < 4; ++i) c.GetPixels()[i] = 0xFF0000FFu;
  c.GetPixels()[3] = 0x00000000u;
  EXPECT_EQ(E_SUCCESS, c.FillRectangle(Color(0, 255, 0, 255), Rectangle(0, 0, 1, 1)));
  EXPECT_EQ(E_SUCCESS, c.FillRectangle(Color(0, 0, 0, 128), Rectangle(1, 0, 3, 1)));
  EXPECT_EQ(0xFF00FF00u, PixelAt(c, 0, 0));
  EXPECT_EQ(0xFF00007Fu, PixelAt(c, 1, 0));  // the dimming behind a popup
  EXPECT_EQ(0x80000000u, PixelAt(c, 3, 0));
}

TEST(CanvasRoundRectangle, CornersStayOutsideAndTheOutlineIsHollow) {
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 20, 12)));
  EXPECT_EQ(E_SUCCESS, c.FillRoundRectangle(Color::COLOR_WHITE, Rectangle(0, 0, 20, 12), Dimension(12, 12)));
  for (const Point p : {Point(0, 0), Point(19, 0), Point(0, 11), Point(19, 11), Point(1, 1)})
    EXPECT_EQ(0u, PixelAt(c, p.x, p.y)) << "corner " << p.x << "," << p.y;
  for (const Point p : {Point(10, 0), Point(0, 6), Point(19, 6), Point(10, 11), Point(10, 6), Point(4, 2)})
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(c, p.x, p.y)) << "inside " << p.x << "," << p.y;

  // The volume panel's look: a 5 x 5 arc only takes the very corner pixel.
  Canvas panel;
  ASSERT_EQ(E_SUCCESS, panel.Construct(Rectangle(0, 0, 8, 8)));
  panel.FillRoundRectangle(Color(255, 130, 0), Rectangle(0, 0, 8, 8), Dimension(5, 5));
  EXPECT_EQ(0u, PixelAt(panel, 0, 0));
  EXPECT_EQ(0xFFFF8200u, PixelAt(panel, 1, 0));
  EXPECT_EQ(0xFFFF8200u, PixelAt(panel, 0, 1));

  Canvas o;
  ASSERT_EQ(E_SUCCESS, o.Construct(Rectangle(0, 0, 20, 12)));
  o.SetForegroundColor(Color::COLOR_WHITE);
  o.SetLineWidth(1);
  EXPECT_EQ(E_SUCCESS, o.DrawRoundRectangle(Rectangle(0, 0, 20, 12), Dimension(6, 6)));
  EXPECT_EQ(0u, PixelAt(o, 0, 0));
  EXPECT_EQ(0u, PixelAt(o, 10, 6));
  EXPECT_EQ(0u, PixelAt(o, 10, 1));
  for (const Point p : {Point(10, 0), Point(0, 6), Point(19, 6), Point(10, 11)})
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(o, p.x, p.y)) << "edge " << p.x << "," << p.y;
  // The outline is closed: every row and column of it between the corners has its pixel.
  for (int y = 3; y < 9; ++y) EXPECT_EQ(0xFFFFFFFFu, PixelAt(o, 0, y)) << y;
}

TEST(CanvasDrawLine, IncludesBothEndsAndIsOnePixelPerStep) {
  struct Case { Point a, b; } cases[] = {
      {{1, 1}, {8, 3}}, {{8, 3}, {1, 1}}, {{2, 9}, {4, 0}}, {{0, 0}, {9, 9}}, {{5, 5}, {5, 5}}, {{9, 0}, {0, 2}},
  };
  for (const auto& c : cases) {
    Canvas canvas;
    ASSERT_EQ(E_SUCCESS, canvas.Construct(Rectangle(0, 0, 10, 10)));
    canvas.SetForegroundColor(Color::COLOR_WHITE);
    EXPECT_EQ(E_SUCCESS, canvas.DrawLine(c.a, c.b));
    const std::string name = std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " to " +
                             std::to_string(c.b.x) + "," + std::to_string(c.b.y);
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(canvas, c.a.x, c.a.y)) << name;
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(canvas, c.b.x, c.b.y)) << name;
    const int dx = std::abs(c.b.x - c.a.x), dy = std::abs(c.b.y - c.a.y);
    // Exactly one pixel on each step of the longer axis.
    for (int s = 0; s <= std::max(dx, dy); ++s) {
      int n = 0;
      for (int t = 0; t < 10; ++t) {
        const int x = dx >= dy ? std::min(c.a.x, c.b.x) + s : t, y = dx >= dy ? t : std::min(c.a.y, c.b.y) + s;
        n += PixelAt(canvas, x, y) != 0;
      }
      EXPECT_EQ(1, n) << name << " step " << s;
    }
  }
}

TEST(CanvasDrawLine, ClippedLinesKeepTheirPixelsAndNeverWriteOutside) {
  // A clipped line shows the same pixels the unclipped line has there: drawn on a big canvas and on
  // a small guarded view at an offset, the overlap must match.
  struct Case { Point a, b; } cases[] = {
      {{-50, -20}, {60, 33}}, {{3, -40}, {-9, 70}}, {{-100, 4}, {100, 4}}, {{12, 12}, {-30, -1}},
      {{6, 2}, {6, -90}}, {{-7, 9}, {40, -8}},
  };
  for (const auto& c : cases) {
    Canvas big;
    ASSERT_EQ(E_SUCCESS, big.Construct(Rectangle(0, 0, 300, 300)));
    big.SetForegroundColor(Color::COLOR_WHITE);
    big.DrawLine(Point(c.a.x + 150, c.a.y + 150), Point(c.b.x + 150, c.b.y + 150));
    GuardedCanvas g(9, 7);
    g.canvas.SetForegroundColor(Color::COLOR_WHITE);
    EXPECT_EQ(E_SUCCESS, g.canvas.DrawLine(c.a, c.b));
    EXPECT_TRUE(g.BorderIntact());
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(PixelAt(big, x + 150, y + 150) != 0, PixelAt(g.canvas, x, y) != 0xFF000000u)
            << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y << " at " << x << "," << y;
  }

  // Coordinates at the ends of the int range: only the visible part is walked and drawn.
  struct Huge { Point a, b; std::vector<Point> lit; int count; } huge[] = {
      {{INT_MIN, 3}, {INT_MAX, 3}, {{0, 3}, {8, 3}}, 9},
      {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {{0, 0}, {6, 6}}, 7},
      {{4, INT_MAX}, {4, INT_MIN}, {{4, 0}, {4, 6}}, 7},
      {{0, 0}, {INT_MAX, 1}, {{0, 0}, {8, 0}}, 9},
      {{INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}, {}, 0},
      {{-1000000000, 10}, {1000000000, 12}, {}, 0},
  };
  for (const auto& h : huge) {
    GuardedCanvas g(9, 7);
    g.canvas.SetForegroundColor(Color::COLOR_WHITE);
    EXPECT_EQ(E_SUCCESS, g.canvas.DrawLine(h.a, h.b));
    EXPECT_TRUE(g.BorderIntact());
    int count = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) count += PixelAt(g.canvas, x, y) != 0xFF000000u;
    EXPECT_EQ(h.count, count) << h.a.x << "," << h.a.y;
    for (const Point& p : h.lit) EXPECT_NE(0xFF000000u, PixelAt(g.canvas, p.x, p.y)) << p.x << "," << p.y;
  }
}

TEST(CanvasDrawLine, WideLinesUseASquarePen) {
  GuardedCanvas g(9, 7);
  g.canvas.SetForegroundColor(Color::COLOR_WHITE);
  ASSERT_EQ(E_SUCCESS, g.canvas.SetLineWidth(3));
  EXPECT_EQ(E_INVALID_ARG, g.canvas.SetLineWidth(0));
  EXPECT_EQ(3, g.canvas.GetLineWidth());
  EXPECT_EQ(E_SUCCESS, g.canvas.DrawLine(Point(-5, 3), Point(20, 3)));
  EXPECT_EQ(E_SUCCESS, g.canvas.DrawLine(Point(8, -100), Point(8, 100)));
  EXPECT_TRUE(g.BorderIntact());
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ((y >= 2 && y <= 4) || x >= 7, PixelAt(g.canvas, x, y) == 0xFFFFFFFFu) << x << "," << y;
}

TEST(Canvas, UnconstructedRefusesEveryDrawing) {
  Canvas c;
  Canvas other;
  ASSERT_EQ(E_SUCCESS, other.Construct(Rectangle(0, 0, 2, 2)));
  Bitmap b;
  const Rectangle r(0, 0, 1, 1);
  EXPECT_EQ(E_INVALID_STATE, c.Clear());
  EXPECT_EQ(E_INVALID_STATE, c.DrawLine(Point(0, 0), Point(1, 1)));
  EXPECT_EQ(E_INVALID_STATE, c.FillRectangle(Color::COLOR_WHITE, r));
  EXPECT_EQ(E_INVALID_STATE, c.FillRoundRectangle(Color::COLOR_WHITE, r, Dimension(1, 1)));
  EXPECT_EQ(E_INVALID_STATE, c.DrawRoundRectangle(r, Dimension(1, 1)));
  EXPECT_EQ(E_INVALID_STATE, c.DrawBitmap(r, PatternBitmap(2, 2), r));
  EXPECT_EQ(E_INVALID_STATE, c.Copy(Point(0, 0), other, r));
  EXPECT_EQ(E_INVALID_STATE, c.DrawText(Point(0, 0), "a"));
  EXPECT_EQ(nullptr, c.GetPixels());
  EXPECT_EQ(E_INVALID_ARG, other.DrawBitmap(r, b, r));
  EXPECT_EQ(E_INVALID_ARG, other.Copy(Point(0, 0), c, r));
  EXPECT_EQ(E_INVALID_ARG, Canvas().Construct(Rectangle(0, 0, 0, 5)));
}

// ---- Pixel scales: units in, the canvas's own pixels out ----

namespace {

/// `unit` (a canvas of scale s) shows exactly what `pixels` (scale 1, s times the size) shows.
::testing::AssertionResult SamePixels(const Canvas& unit, const Canvas& pixels) {
  if (unit.GetWidth() != pixels.GetWidth() || unit.GetHeight() != pixels.GetHeight())
    return ::testing::AssertionFailure() << "sizes " << unit.GetWidth() << "x" << unit.GetHeight() << " and "
                                         << pixels.GetWidth() << "x" << pixels.GetHeight();
  int differ = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < unit.GetHeight(); ++y)
    for (int x = 0; x < unit.GetWidth(); ++x)
      if (PixelAt(unit, x, y) != PixelAt(pixels, x, y) && differ++ == 0) {
        firstX = x;
        firstY = y;
      }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ, the first at " << firstX << "," << firstY;
}

Rectangle Times(const Rectangle& r, int s) { return Rectangle(r.x * s, r.y * s, r.width * s, r.height * s); }

}  // namespace

TEST(CanvasScale, ShapesInUnitsAreTheShapesOfTheirPixelsAtScaleOne) {
  // Each drawing in units at scale s, and the same drawing with every length s times, at scale 1.
  struct Case {
    const char* name;
    void (*draw)(Canvas& c, int s);  // s = 1 on the unit canvas, the scale on the pixel one
  };
  const Color translucent(10, 200, 30, 100);
  static const Color kTranslucent = translucent;
  const Case cases[] = {
      {"filled rectangle, part outside", [](Canvas& c, int s) { c.FillRectangle(Color(200, 0, 0), Times(Rectangle(-3, 2, 9, 30), s)); }},
      {"translucent rectangle", [](Canvas& c, int s) { c.FillRectangle(kTranslucent, Times(Rectangle(4, 1, 10, 6), s)); }},
      {"rounded rectangle", [](Canvas& c, int s) { c.FillRoundRectangle(Color(0, 0, 200), Times(Rectangle(1, 1, 20, 14), s), Dimension(10 * s, 6 * s)); }},
      {"ellipse", [](Canvas& c, int s) { c.FillEllipse(Color(0, 120, 0), Times(Rectangle(2, 3, 17, 11), s)); }},
      {"rounded outline, width 2", [](Canvas& c, int s) {
         c.SetForegroundColor(Color::COLOR_WHITE);
         c.SetLineWidth(2 * s);
         c.DrawRoundRectangle(Times(Rectangle(0, 0, 22, 16), s), Dimension(16 * s, 16 * s));
       }},
      {"rectangle outline, width 3", [](Canvas& c, int s) {
         c.SetForegroundColor(Color::COLOR_WHITE);
         c.SetLineWidth(3 * s);
         c.DrawRectangle(Times(Rectangle(2, 2, 15, 12), s));
       }},
      {"one unit", [](Canvas& c, int s) {
         c.SetForegroundColor(Color(1, 2, 3));
         if (s == 1) c.SetPixel(Point(5, 7));
         else c.FillRectangle(Color(1, 2, 3), Rectangle(5 * s, 7 * s, s, s));
       }},
      {"axis lines, widths 1 to 3", [](Canvas& c, int s) {
         // In units: lines; in pixels: the units a pen of the width covers from end to end.
         c.SetForegroundColor(Color::COLOR_WHITE);
         for (int w = 1; w <= 3; ++w) {
           const int before = (w - 1) / 2;
           if (s == 1) {
             c.SetLineWidth(w);
             c.DrawLine(Point(1, 4 * w), Point(18, 4 * w));
             c.DrawLine(Point(20 - w, 1), Point(20 - w, 15));
           } else {
             c.FillRectangle(Color::COLOR_WHITE, Times(Rectangle(1 - before, 4 * w - before, 18 + w - 1, w), s));
             c.FillRectangle(Color::COLOR_WHITE, Times(Rectangle(20 - w - before, 1 - before, w, 15 + w - 1), s));
           }
         }
       }},
      {"cleared part, clipped", [](Canvas& c, int s) {
         c.FillRectangle(Color(9, 9, 9), Times(Rectangle(0, 0, 24, 18), s));
         c.SetClipBounds(Times(Rectangle(3, 4, 10, 5), s));
         c.Clear(Times(Rectangle(0, 5, 24, 2), s));
         c.FillRectangle(Color(200, 200, 0), Times(Rectangle(0, 0, 5, 18), s));
       }},
  };
  for (int s : {2, 3}) {
    for (const Case& c : cases) {
      Canvas unit, pixels;
      ASSERT_EQ(E_SUCCESS, unit.Construct(Rectangle(0, 0, 24, 18), s));
      ASSERT_EQ(E_SUCCESS, pixels.Construct(Rectangle(0, 0, 24 * s, 18 * s), 1));
      c.draw(unit, 1);
      c.draw(pixels, s);
      EXPECT_TRUE(SamePixels(unit, pixels)) << c.name << " at " << s << "x";
    }
  }
}

TEST(CanvasScale, UnitsAndPixelsOfACanvas) {
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(5, 5, 24, 18), 3));
  EXPECT_EQ(3, c.GetPixelScale());
  EXPECT_EQ(Rectangle(0, 0, 24, 18), c.GetBounds());
  EXPECT_EQ(72, c.GetWidth());
  EXPECT_EQ(54, c.GetHeight());
  ASSERT_EQ(E_SUCCESS, c.SetClipBounds(Rectangle(20, -4, 10, 10)));
  EXPECT_EQ(Rectangle(20, 0, 4, 6), c.GetClipBounds());
  ASSERT_EQ(E_SUCCESS, c.SetClipBounds(Rectangle()));
  c.SetForegroundColor(Color(1, 2, 3));
  ASSERT_EQ(E_SUCCESS, c.SetPixel(Point(23, 17)));
  Color got;
  ASSERT_EQ(E_SUCCESS, c.GetPixel(Point(23, 17), got));
  EXPECT_EQ(Color(1, 2, 3).GetRGB32(), got.GetRGB32());
  EXPECT_EQ(E_OUT_OF_RANGE, c.GetPixel(Point(24, 17), got));
  EXPECT_EQ(0xFF010203u, PixelAt(c, 71, 53));
  EXPECT_EQ(0xFF010203u, PixelAt(c, 69, 51));
  EXPECT_EQ(0u, PixelAt(c, 68, 53));

  // A view at a unit offset is of its target's scale and writes the target's pixels of its units.
  Canvas view;
  ASSERT_EQ(E_SUCCESS, view.ConstructOver(c, Rectangle(2, 1, 4, 3)));
  EXPECT_EQ(3, view.GetPixelScale());
  EXPECT_EQ(Rectangle(0, 0, 4, 3), view.GetBounds());
  view.FillRectangle(Color(7, 7, 7), Rectangle(0, 0, 1, 1));
  EXPECT_EQ(0xFF070707u, PixelAt(c, 6, 3));
  EXPECT_EQ(0xFF070707u, PixelAt(c, 8, 5));
  EXPECT_EQ(0u, PixelAt(c, 9, 5));
  EXPECT_EQ(0u, PixelAt(c, 5, 3));

  // Scales and sizes outside the limits are refused.
  Canvas refused;
  EXPECT_EQ(E_INVALID_ARG, refused.Construct(Rectangle(0, 0, 10, 10), 0));
  EXPECT_EQ(E_INVALID_ARG, refused.Construct(Rectangle(0, 0, 10, 10), 9));
  EXPECT_EQ(E_INVALID_ARG, refused.Construct(Rectangle(0, 0, 3000, 10), 8));
  std::vector<std::uint32_t> px(7 * 4);
  EXPECT_EQ(E_INVALID_ARG, refused.ConstructOver(px.data(), 7, 4, 7, 2));
  EXPECT_FALSE(refused.IsConstructed());

  // An owned canvas made anew at another scale: blank, the same units; a view cannot be.
  ASSERT_EQ(E_SUCCESS, c.SetPixelScale(2));
  EXPECT_EQ(2, c.GetPixelScale());
  EXPECT_EQ(Rectangle(0, 0, 24, 18), c.GetBounds());
  EXPECT_EQ(48, c.GetWidth());
  for (int y = 0; y < c.GetHeight(); ++y)
    for (int x = 0; x < c.GetWidth(); ++x) ASSERT_EQ(0u, PixelAt(c, x, y));
  EXPECT_EQ(E_INVALID_ARG, c.SetPixelScale(9));
  EXPECT_EQ(2, c.GetPixelScale());
  Canvas over;
  ASSERT_EQ(E_SUCCESS, over.ConstructOver(c, Rectangle(0, 0, 4, 4)));
  EXPECT_EQ(E_INVALID_STATE, over.SetPixelScale(1));
}

TEST(CanvasScale, ALineInUnitsStepsByPixelsAndCoversItsEndUnits) {
  for (int s : {2, 3}) {
    Canvas c;
    ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 12, 6), s));
    c.SetForegroundColor(Color::COLOR_WHITE);
    ASSERT_EQ(E_SUCCESS, c.DrawLine(Point(0, 0), Point(11, 4)));
    // Each end unit is covered whole.
    for (auto [ux, uy] : {std::pair{0, 0}, {11, 4}})
      for (int y = uy * s; y < (uy + 1) * s; ++y)
        for (int x = ux * s; x < (ux + 1) * s; ++x) EXPECT_EQ(0xFFFFFFFFu, PixelAt(c, x, y)) << s << "x " << x << "," << y;
    // The steps fall inside units: some unit is partly lit, which a line drawn at 1x and magnified
    // never has. And every lit pixel is of a unit the 1x line lights, or a neighbour of one.
    Canvas one;
    ASSERT_EQ(E_SUCCESS, one.Construct(Rectangle(0, 0, 12, 6), 1));
    one.SetForegroundColor(Color::COLOR_WHITE);
    one.DrawLine(Point(0, 0), Point(11, 4));
    int partial = 0;
    for (int uy = 0; uy < 6; ++uy)
      for (int ux = 0; ux < 12; ++ux) {
        int lit = 0;
        for (int y = uy * s; y < (uy + 1) * s; ++y)
          for (int x = ux * s; x < (ux + 1) * s; ++x) lit += PixelAt(c, x, y) != 0;
        partial += lit > 0 && lit < s * s;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = ux + dx, ny = uy + dy;
            near |= nx >= 0 && ny >= 0 && nx < 12 && ny < 6 && PixelAt(one, nx, ny) != 0;
          }
        if (lit > 0) {
          EXPECT_TRUE(near) << s << "x: unit " << ux << "," << uy << " lit far from the 1x line";
        }
      }
    EXPECT_GT(partial, 3) << s << "x";
  }
}

TEST(CanvasScale, BitmapsAreDrawnFromPixelsOfTheCanvassScale) {
  // 4 x 3 units at 2x: 8 x 6 distinct pixels.
  std::vector<std::uint32_t> twice(8 * 6);
  for (int i = 0; i < 48; ++i) twice[i] = 0xFF000000u | static_cast<std::uint32_t>(i + 1);
  auto b = std::make_unique<Bitmap>();
  ASSERT_EQ(E_INVALID_ARG, b->Construct(std::vector<std::uint32_t>(7 * 6), 7, 6, 2));  // not whole units
  ASSERT_EQ(E_SUCCESS, b->Construct(std::vector<std::uint32_t>(twice), 8, 6, 2));
  EXPECT_EQ(2, b->GetPixelScale());

  // On a 2x canvas, pixel for pixel.
  Canvas c2;
  ASSERT_EQ(E_SUCCESS, c2.Construct(Rectangle(0, 0, 6, 5), 2));
  ASSERT_EQ(E_SUCCESS, c2.DrawBitmap(Point(1, 1), *b));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(twice[y * 8 + x], PixelAt(c2, 2 + x, 2 + y));
  EXPECT_EQ(0u, PixelAt(c2, 10, 2));

  // On a 1x canvas with no other scale of it: the pixel at each unit's top left.
  Canvas c1;
  ASSERT_EQ(E_SUCCESS, c1.Construct(Rectangle(0, 0, 6, 5), 1));
  ASSERT_EQ(E_SUCCESS, c1.DrawBitmap(Point(0, 0), *b));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(twice[(2 * y) * 8 + 2 * x], PixelAt(c1, x, y));
  EXPECT_EQ(0u, PixelAt(c1, 4, 0));

  // With a loader for its other scales, a 1x canvas draws the 1x image, made once for all drawings.
  int made = 0;
  b->SetVariantLoader([&made](int scale) -> std::unique_ptr<Bitmap> {
    ++made;
    if (scale != 1) return nullptr;
    auto v = std::make_unique<Bitmap>();
    std::vector<std::uint32_t> px(4 * 3);
    for (int i = 0; i < 12; ++i) px[i] = 0xFF100000u | static_cast<std::uint32_t>(i);
    v->Construct(std::move(px), 4, 3, 1);
    return v;
  });
  c1.Clear();
  c1.DrawBitmap(Point(0, 0), *b);
  c1.DrawBitmap(Rectangle(2, 2, 2, 2), *b, Rectangle(1, 1, 2, 2));
  EXPECT_EQ(1, made);
  EXPECT_EQ(0xFF100000u, PixelAt(c1, 0, 0));
  EXPECT_EQ(0xFF100008u, PixelAt(c1, 0, 2));
  EXPECT_EQ(0xFF100005u, PixelAt(c1, 2, 2));  // the image's unit (1, 1) at (2, 2), 1:1
  EXPECT_EQ(0xFF10000Au, PixelAt(c1, 3, 3));
  // A scale the loader has nothing for draws from the bitmap's own pixels, and is asked once.
  Canvas c3;
  ASSERT_EQ(E_SUCCESS, c3.Construct(Rectangle(0, 0, 4, 3), 3));
  c3.DrawBitmap(Point(0, 0), *b);
  c3.DrawBitmap(Point(0, 0), *b);
  EXPECT_EQ(2, made);
  EXPECT_EQ(twice[0], PixelAt(c3, 0, 0));
  EXPECT_EQ(twice[2 * 8 + 2], PixelAt(c3, 3, 3));  // 3x pixel 3 lies at 2x pixel 2
}

TEST(CanvasScale, CopiesMapEachSidesUnitsToItsOwnPixels) {
  Canvas one, two;
  ASSERT_EQ(E_SUCCESS, one.Construct(Rectangle(0, 0, 4, 4), 1));
  ASSERT_EQ(E_SUCCESS, two.Construct(Rectangle(0, 0, 4, 4), 2));
  for (int i = 0; i < 16; ++i) one.GetPixels()[i] = 0xFF000000u + i;
  ASSERT_EQ(E_SUCCESS, two.Copy(Point(1, 1), one, Rectangle(0, 0, 2, 2)));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(0xFF000000u + (y / 2) * 4 + x / 2, PixelAt(two, 2 + x, 2 + y));
  EXPECT_EQ(0u, PixelAt(two, 1, 2));
  Canvas back;
  ASSERT_EQ(E_SUCCESS, back.Construct(Rectangle(0, 0, 4, 4), 2));
  ASSERT_EQ(E_SUCCESS, back.Copy(Point(0, 0), two, two.GetBounds()));
  EXPECT_TRUE(SamePixels(back, two));
}
