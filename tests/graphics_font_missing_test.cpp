// A machine without DejaVu Sans: fontconfig is pointed at a configuration with no font folders, and
// the start-up check must say in one line what is missing instead of drawing with a substitute.
// Its own program, because the font search runs once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Font.h"

using namespace Osp::Base;
using namespace Osp::Graphics;

TEST(FontMissing, CheckAvailableNamesTheFontAndThePackage) {
  const std::string conf = std::string(ZANIFON_BINARY_DIR) + "/no-fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                         "<fontconfig><cachedir>/nonexistent-zanifon-cache</cachedir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  std::string error;
  EXPECT_FALSE(Font::CheckAvailable(error));
  EXPECT_EQ("No font found for \"DejaVu Sans\" (install fonts-dejavu-core)", error);
  Font f;
  EXPECT_EQ(E_SYSTEM, f.Construct(FONT_STYLE_PLAIN, 14));
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 4, 4)));
  EXPECT_EQ(E_SYSTEM, c.DrawText(Point(0, 0), String("x")));
  std::remove(conf.c_str());
}
