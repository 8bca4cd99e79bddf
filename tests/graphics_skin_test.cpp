// The look of popups, buttons, progress bars, edit fields and message boxes: geometry a finger can
// use, and the state each piece shows read back from its pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Osp/Graphics/Canvas.h"
#include "platform/src/ui/Skin.h"

using namespace Osp::Base;
using namespace Osp::Graphics;
using Osp::Ui::Skin;

namespace {

const Rectangle kScreen(0, 0, 240, 400);

Color At(const Canvas& c, int x, int y) {
  Color color;
  c.GetPixel(Point(x, y), color);
  return color;
}

int Saturation(const Color& c) {
  return std::max({c.GetRed(), c.GetGreen(), c.GetBlue()}) - std::min({c.GetRed(), c.GetGreen(), c.GetBlue()});
}

}  // namespace

TEST(Skin, DimmingDarkensTheWholeScreenByHalf) {
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(kScreen));
  c.SetBackgroundColor(Color::COLOR_WHITE);
  c.Clear();
  Skin::DrawDim(c);
  for (const Point p : {Point(0, 0), Point(239, 399), Point(120, 200)}) {
    const Color d = At(c, p.x, p.y);
    EXPECT_EQ(255, d.GetAlpha());
    EXPECT_NEAR(128, d.GetRed(), 16) << p.x << "," << p.y;
  }
}

TEST(Skin, MessageBoxIsCentredWithAFingerSizedOkButtonInside) {
  const String text("The sound could not be saved because the memory card is full. Remove some files first.");
  const Skin::MessageBoxLayout box = Skin::LayoutMessageBox(kScreen, "Error", text);
  const Rectangle& p = box.panel;
  EXPECT_NEAR(120, p.x + p.width / 2, 1);
  EXPECT_NEAR(200, p.y + p.height / 2, 1);
  EXPECT_GT(box.lines.size(), 2u);  // wrapped, not cut
  EXPECT_GE(box.okButton.height, Skin::kMinButtonHeight);
  EXPECT_GE(box.okButton.width, Skin::kMinButtonHeight);
  for (const Rectangle& r : {box.title, box.text, box.okButton})
    EXPECT_EQ(r, p.GetIntersection(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
  EXPECT_FALSE(box.text.IsIntersected(box.okButton));
  for (const String& line : box.lines) EXPECT_LE(Skin::TextFont().GetTextWidth(line.ToUtf8()), box.text.width);

  // A text far too long for the screen still leaves the box and its button on the screen.
  String longText;
  for (int i = 0; i < 200; ++i) longText.Append("word ");
  const Skin::MessageBoxLayout tall = Skin::LayoutMessageBox(kScreen, "Error", longText);
  EXPECT_EQ(tall.panel, kScreen.GetIntersection(tall.panel));
  EXPECT_EQ(tall.okButton, tall.panel.GetIntersection(tall.okButton));

  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(kScreen));
  Skin::DrawMessageBox(c, box, "Error", false);
  const Point ok = box.okButton.GetCenter();
  const Color normal = At(c, box.okButton.x + 4, ok.y);
  EXPECT_EQ(0u, c.GetPixels()[0]);  // outside the box nothing is drawn
  EXPECT_NE(0u, At(c, p.x + p.width / 2, p.y + p.height / 2).GetRGB32());
  Skin::DrawMessageBox(c, box, "Error", true);
  EXPECT_NE(normal, At(c, box.okButton.x + 4, ok.y));  // a pressed button looks pressed
}

TEST(Skin, ButtonStatesLookDifferentAndDisabledIsGrey) {
  const Rectangle r(10, 10, 100, 44);
  Color looks[3];
  const Skin::ButtonState states[3] = {Skin::ButtonState::Normal, Skin::ButtonState::Pressed,
                                       Skin::ButtonState::Disabled};
  for (int i = 0; i < 3; ++i) {
    Canvas c;
    ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 120, 64)));
    Skin::DrawButton(c, r, "Save", states[i]);
    looks[i] = At(c, 16, 32);  // body, left of the text
    EXPECT_EQ(0u, At(c, 10, 10).GetRGB32()) << "rounded corner " << i;
  }
  EXPECT_NE(looks[0], looks[1]);
  EXPECT_LT(Saturation(looks[2]), Saturation(looks[0]) / 2);
}

TEST(Skin, ProgressFillsInProportionToTheValue) {
  struct Case { int value, min, max; int filledTo; } cases[] = {
      {50, 0, 100, 50}, {0, 0, 100, 0}, {100, 0, 100, 100}, {150, 0, 100, 100}, {-5, 0, 100, 0}, {5, 5, 5, 0},
  };
  for (const auto& c : cases) {
    Canvas canvas;
    ASSERT_EQ(E_SUCCESS, canvas.Construct(Rectangle(0, 0, 104, 12)));
    Skin::DrawProgress(canvas, Rectangle(0, 0, 104, 12), c.value, c.min, c.max);
    // The inner bar spans x 2..101; the fill is the accent, the rest the groove.
    for (int x = 10; x < 100; x += 10) {
      const bool filled = x - 2 < c.filledTo;
      const Color px = At(canvas, x, 6);
      EXPECT_EQ(filled, px == Color(255, 130, 0)) << c.value << " at " << x;
    }
  }
}

TEST(Skin, EditFieldScrollsToKeepTheCursorVisible) {
  const Rectangle r(0, 0, 120, 36);
  const String text("zanifon_1234567890_recording");
  Canvas c;
  ASSERT_EQ(E_SUCCESS, c.Construct(Rectangle(0, 0, 120, 36)));
  int scroll = 0;
  Skin::DrawEditField(c, r, text, text.GetLength(), true, true, scroll);
  const int textWidth = Skin::TextFont().GetTextWidth(text.ToUtf8());
  EXPECT_GT(scroll, 0);
  EXPECT_LE(textWidth - scroll, r.width);  // the end, and the cursor after it, are inside
  EXPECT_EQ(text.GetLength(), Skin::EditFieldIndexAt(r, text, scroll, r.width - 1));
  Skin::DrawEditField(c, r, text, 0, true, true, scroll);
  EXPECT_EQ(0, scroll);  // back at the start
  EXPECT_EQ(0, Skin::EditFieldIndexAt(r, text, scroll, 0));
  const int mid = Skin::EditFieldIndexAt(r, text, 0, 6 + Skin::TextFont().GetTextWidth("zanifon"));
  EXPECT_EQ(7, mid);
  // Focus shows as the accent ring.
  EXPECT_EQ(Color(255, 130, 0), At(c, 60, 0));
  Skin::DrawEditField(c, r, text, 0, false, false, scroll);
  EXPECT_NE(Color(255, 130, 0), At(c, 60, 0));
}
