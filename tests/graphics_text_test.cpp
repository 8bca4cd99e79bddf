// Text through FreeType and HarfBuzz with the DejaVu Sans that fontconfig finds: it draws in the
// canvas's colour, measures consistently, kerns, wraps within a width, and the app's texts come out
// pixel for pixel as they always have. No display needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Font.h"
#include "platform/src/graphics/FontFace.h"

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

TEST(Font, PairsAreKernedAndMasksGrowToHoldEveryGlyph) {
  Font f;
  ASSERT_EQ(E_SUCCESS, f.Construct(FONT_STYLE_PLAIN, 16));
  // DejaVu Sans kerns these pairs: together they measure less than their two letters side by side.
  for (const char* pair : {"AV", "VA", "AT", "LT"}) {
    const std::string a(1, pair[0]), b(1, pair[1]);
    EXPECT_LT(f.GetTextWidth(pair), f.GetTextWidth(a) + f.GetTextWidth(b)) << pair;
  }
  // Render's mask is exactly as wide as the measured text, and grows rather than clips: DejaVu's
  // underscore at 16 pixels reaches a row below the line height, and that row is drawn.
  std::string error;
  const std::shared_ptr<FontFace> face = FontFace::Get(false, 16, &error);
  ASSERT_NE(nullptr, face) << error;
  for (const char* text : {"AVATAR", "gjpqy", "\xc3\x85ngstr\xc3\xb6m", "a_b"}) {
    const std::shared_ptr<const TextMask> mask = face->Render(text);
    ASSERT_NE(nullptr, mask) << text;
    EXPECT_EQ(face->TextWidth(text), mask->width) << text;
    EXPECT_GE(mask->height, face->LineHeight()) << text;
  }
  const std::shared_ptr<const TextMask> underscore = face->Render("_");
  ASSERT_NE(nullptr, underscore);
  ASSERT_GT(underscore->height, face->LineHeight());
  int lastRowInk = 0;
  for (int x = 0; x < underscore->width; ++x)
    lastRowInk += underscore->coverage[static_cast<std::size_t>(underscore->height - 1) * underscore->width + x];
  EXPECT_GT(lastRowInk, 0);
}

TEST(Font, TheAppsTextsRenderAsTheyAlwaysHave) {
  // The popups' and message boxes' texts at the sizes the skin uses (14 plain, 15 bold). The
  // checksums were taken from SDL_ttf 2.20 (light hinting, blended, HarfBuzz shaping) with Debian
  // 12's FreeType, HarfBuzz and fonts-dejavu-core, before text moved to FreeType and HarfBuzz
  // directly: a mismatch means some glyph moved, or one of those packages renders differently.
  const char* texts[] = {"About Zanifon", "Zanifon 1.0.0", "A small voice changer:", "record up to 30 seconds of",
                         "speech, then hear it as High", "pitch, Low pitch or Robot", "voice.", "Saved sounds go to",
                         "Music/Zanifon in your music", "folder, or to Media/Sounds", "on the memory card.", "OK",
                         "Save sound", "File name:", "Save to phone", "Into Music/Zanifon", "Save to memory card",
                         "Into Media/Sounds on the memory card", "Cancel", "Please wait", "Processing sound", "Done",
                         "No recording", "Record sound first!", "File with that filename already exists!",
                         "AVATAR Tokyo, Wavy \"quoted\" fi"};
  struct Case {
    bool bold;
    int size, lineHeight, ascent;
    std::uint64_t checksum;
  } cases[] = {
      {false, 14, 17, 13, 0xa06717b5e10572d5ull},
      {true, 15, 18, 14, 0xceb3d93903d3fce6ull},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::shared_ptr<FontFace> face = FontFace::Get(c.bold, c.size, &error);
    ASSERT_NE(nullptr, face) << error;
    EXPECT_EQ(c.lineHeight, face->LineHeight()) << c.size;
    EXPECT_EQ(c.ascent, face->Ascent()) << c.size;
    // FNV-1a over each text's width, mask size and coverage.
    std::uint64_t h = 1469598103934665603ull;
    auto mixByte = [&](std::uint8_t b) {
      h ^= b;
      h *= 1099511628211ull;
    };
    auto mix = [&](std::uint64_t v) {
      for (int k = 0; k < 8; ++k) mixByte(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    for (const char* t : texts) {
      const std::shared_ptr<const TextMask> m = face->Render(t);
      ASSERT_NE(nullptr, m) << t;
      mix(static_cast<std::uint64_t>(face->TextWidth(t)));
      mix(static_cast<std::uint64_t>(m->width));
      mix(static_cast<std::uint64_t>(m->height));
      for (std::uint8_t v : m->coverage) mixByte(v);
    }
    EXPECT_EQ(c.checksum, h) << (c.bold ? "bold " : "plain ") << c.size << ": 0x" << std::hex << h;
  }
}
