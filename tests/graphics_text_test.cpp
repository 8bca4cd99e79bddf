// Text through SDL_ttf with the DejaVu Sans that fontconfig finds: it draws in the canvas's colour,
// measures consistently, and wraps within a width. No display needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Font.h"

using namespace Osp::Base;
using namespace Osp::Graphics;

TEST(Font, DejaVuSansIsAvailable) {
  std::string error;
  EXPECT_TRUE(Font::CheckAvailable(error)) << error;
  Font f;
  EXPECT_EQ(E_INVALID_ARG, f.Construct(FONT_STYLE_PLAIN, 0));
  EXPECT_EQ(E_INVALID_ARG, f.Construct(0, 16));
  EXPECT_FALSE(f.IsConstructed());
  Dimension d;
  EXPECT_EQ(E_INVALID_STATE, f.GetTextExtent("abc", -1, d));
}

TEST(Font, MeasurementGrowsWithTheText) {
  Font plain, bold;
  ASSERT_EQ(E_SUCCESS, plain.Construct(FONT_STYLE_PLAIN, 16));
  ASSERT_EQ(E_SUCCESS, bold.Construct(FONT_STYLE_BOLD, 16));
  Dimension one, two, three, firstTwo;
  ASSERT_EQ(E_SUCCESS, plain.GetTextExtent("W", -1, one));
  ASSERT_EQ(E_SUCCESS, plain.GetTextExtent("WW", -1, two));
  ASSERT_EQ(E_SUCCESS, plain.GetTextExtent("WWW", -1, three));
  ASSERT_EQ(E_SUCCESS, plain.GetTextExtent("WWW", 2, firstTwo));
  EXPECT_GT(one.width, 0);
  EXPECT_LT(one.width, two.width);
  EXPECT_LT(two.width, three.width);
  EXPECT_EQ(two, firstTwo);
  EXPECT_GE(one.height, 16);
  EXPECT_GT(bold.GetTextWidth("Processing recording"), plain.GetTextWidth("Processing recording"));
  Font big;
  ASSERT_EQ(E_SUCCESS, big.Construct(FONT_STYLE_PLAIN, 32));
  EXPECT_GT(big.GetLineHeight(), plain.GetLineHeight());
}

TEST(CanvasDrawText, DrawsInTheForegroundColourOnlyNearThePoint) {
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 120, 40)));
  Font f;
  ASSERT_EQ(E_SUCCESS, f.Construct(FONT_STYLE_BOLD, 16));
  ASSERT_EQ(E_SUCCESS, c.SetFont(f));
  c.SetForegroundColor(Color(255, 130, 0));
  ASSERT_EQ(E_SUCCESS, c.DrawText(Point(10, 5), String("Zanifon")));
  const int width = f.GetTextWidth("Zanifon");
  int full = 0, partial = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const std::uint32_t p = c.GetPixels()[y * c.GetStride() + x];
      if (p == 0) continue;
      // Anti-aliased edges differ only in alpha: the colour itself is the foreground's.
      EXPECT_EQ(0x00FF8200u, p & 0x00FFFFFFu) << x << "," << y;
      EXPECT_TRUE(x >= 10 && x < 10 + width + 1 && y >= 5 && y < 5 + f.GetLineHeight()) << x << "," << y;
      (p >> 24 == 255 ? full : partial)++;
    }
  EXPECT_GT(full, 20);
  EXPECT_GT(partial, 0);

  // Text cut off at the canvas edge draws its visible part and nothing else.
  Canvas small;
  ASSERT_EQ(E_SUCCESS, small.Construct(Rectangle(0, 0, 8, 8)));
  small.SetFont(f);
  EXPECT_EQ(E_SUCCESS, small.DrawText(Point(-3, -6), std::string("Hello")));
  EXPECT_EQ(E_SUCCESS, small.DrawText(Point(2000000000, 0), std::string("Hello")));
  EXPECT_EQ(E_SUCCESS, small.DrawText(Point(0, 0), std::string()));
}

TEST(Font, WrapTextBreaksAtWordsWithinTheWidthAndHonoursNewlines) {
  Font f;
  ASSERT_EQ(E_SUCCESS, f.Construct(FONT_STYLE_PLAIN, 14));
  const int width = f.GetTextWidth("The file could");
  struct Case { const char* text; std::vector<std::string> lines; } cases[] = {
      {"The file could not be saved", {"The file could", "not be saved"}},
      {"One\nTwo", {"One", "Two"}},
      {"One\n\nTwo", {"One", "", "Two"}},
      {"", {""}},
      {"Short", {"Short"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const String& s : f.WrapText(c.text, width)) got.push_back(s.ToUtf8());
    EXPECT_EQ(c.lines, got) << c.text;
  }
  // A word wider than the width is split between characters; every line fits.
  const std::vector<String> lines = f.WrapText("Supercalifragilistic", f.GetTextWidth("Super"));
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const String& s : lines) {
    EXPECT_LE(f.GetTextWidth(s.ToUtf8()), f.GetTextWidth("Super")) << s.ToUtf8();
    joined += s.ToUtf8();
  }
  EXPECT_EQ("Supercalifragilistic", joined);
}
