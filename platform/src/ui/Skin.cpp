/*
 * Draws the look of popups, buttons, labels, progress bars, edit fields and message boxes, and
 * works out the geometry that goes with it. The functions keep no state between calls apart from
 * the two shared fonts; what must last, such as an edit field's scroll position, belongs to the
 * caller. Most drawing runs under a CanvasState, which puts the canvas's settings back on leaving.
 * LayoutMessageBox comes before DrawMessageBox, and its rectangles serve hit testing as well.
 */
#include "platform/src/ui/Skin.h"

#include <algorithm>
#include <cstdint>

namespace Osp { namespace Ui {

using Graphics::Canvas;
using Graphics::Color;
using Graphics::Dimension;
using Graphics::Font;
using Graphics::Point;
using Graphics::Rectangle;

namespace {

// ---- the palette, taken from the sprite sheet's artwork ----
const Color kDim(0, 0, 0, 128);                 // over the screen behind a popup or box
const Color kPanel(27, 42, 74);                 // popup and box body: the header panel's navy
const Color kPanelBorder(255, 130, 0);          // the volume panel's orange
const Color kTitleBar(11, 35, 80);              // deeper navy behind a title
const Color kText(255, 255, 255);
const Color kAccent(255, 130, 0);               // buttons, progress, focus
const Color kAccentPressed(196, 92, 0);
const Color kDisabled(108, 126, 153);           // greyed button body
const Color kDisabledText(190, 200, 214);
const Color kTrack(14, 26, 48);                 // progress bar groove
const Color kTrackBorder(143, 164, 190);
const Color kFieldFill(227, 236, 246);
const Color kFieldText(11, 35, 80);
const Color kFieldBorder(108, 126, 153);

// ---- type and geometry, in screen pixels ----
constexpr int kTextSize = 14;
constexpr int kBoldSize = 15;
constexpr int kPanelArc = 16;
constexpr int kButtonArc = 12;
constexpr int kFocusInset = 3;  // the focus ring's distance from a button's edge
constexpr int kTitleBarHeight = 34;
constexpr int kPanelPadding = 10;
constexpr int kFieldPadding = 6;
constexpr int kBoxMargin = 10;
constexpr int kBoxMaxWidth = 220;
constexpr int kBoxButtonWidth = 104;
constexpr int kBoxButtonHeight = 44;
constexpr int kBoxGap = 10;

/// Restores the canvas's colours, line width, font and clip bounds when the Skin is done with it.
class CanvasState {
 public:
  // Reads the settings at once, so it must be made before the first change to the canvas, and the
  // canvas must outlive it.
  explicit CanvasState(Canvas& canvas)
      : canvas_(canvas),
        foreground_(canvas.GetForegroundColor()),
        lineWidth_(canvas.GetLineWidth()),
        font_(canvas.GetFont()),
        clip_(canvas.GetClipBounds()) {}
  ~CanvasState() {
    canvas_.SetForegroundColor(foreground_);
    canvas_.SetLineWidth(lineWidth_);
    // A canvas that had no constructed font keeps the one set last, as there is none to put back.
    if (font_.IsConstructed()) canvas_.SetFont(font_);
    canvas_.SetClipBounds(clip_);
  }
  /// Narrows the clip to `rect`; false when nothing of it can be drawn.
  bool ClipTo(const Rectangle& rect) {
    // Cuts against the clip saved at the start, not the current one, so a second call replaces the
    // first instead of narrowing it further.
    const Rectangle r = clip_.GetIntersection(rect);
    if (r.IsEmpty()) return false;
    canvas_.SetClipBounds(r);
    return true;
  }
  void Unclip() { canvas_.SetClipBounds(clip_); }

 private:
  Canvas& canvas_;
  Color foreground_;
  int lineWidth_;
  Font font_;
  Rectangle clip_;
};

void DrawTextLine(Canvas& canvas, const Font& font, const Color& color, const Point& p, const Base::String& text) {
  canvas.SetFont(font);
  canvas.SetForegroundColor(color);
  canvas.DrawText(p, text);
}

/// x at which a line of `width` pixels starts in `rect` for the alignment.
int AlignedX(const Rectangle& rect, int width, Skin::Align align) {
  // For a rectangle at x 10, 100 wide, and a line of 40: Left gives 10, Right 70 and Center 40. A
  // line wider than the rectangle starts left of it unless aligned Left, so callers clip.
  switch (align) {
    case Skin::Align::Left: return rect.x;
    case Skin::Align::Right: return rect.x + rect.width - width;
    case Skin::Align::Center: break;
  }
  return rect.x + (rect.width - width) / 2;
}

/// Horizontal pixel position of the cursor before character `index` of `text`.
int PrefixWidth(const Font& font, const Base::String& text, int index) {
  Dimension d;
  font.GetTextExtent(text, index, d);
  // At the start of the text the answer is 0, whatever was measured.
  return index <= 0 ? 0 : d.width;
}

Font MakeFont(int style, int size) {
  Font f;
  f.Construct(style, size);
  return f;
}

}  // namespace

const Font& Skin::TextFont() {
  // Built at the first call and kept, so the reference stays valid for later callers.
  static const Font font = MakeFont(Graphics::FONT_STYLE_PLAIN, kTextSize);
  return font;
}

const Font& Skin::BoldFont() {
  static const Font font = MakeFont(Graphics::FONT_STYLE_BOLD, kBoldSize);
  return font;
}

void Skin::DrawDim(Canvas& canvas) { canvas.FillRectangle(kDim, canvas.GetBounds()); }

void Skin::DrawPopup(Canvas& canvas, const Rectangle& panel, const Base::String& title) {
  CanvasState state(canvas);
  const Dimension arc(kPanelArc, kPanelArc);
  canvas.FillRoundRectangle(kPanel, panel, arc);
  if (!title.IsEmpty()) {
    // A panel lower than the title bar cuts the bar to its own height.
    const Rectangle bar(panel.x, panel.y, panel.width, std::min(kTitleBarHeight, panel.height));
    // The bar's rounded top comes from the panel shape; its lower corners stay square.
    canvas.FillRoundRectangle(kTitleBar, bar, arc);
    // Covers the lower half of the rounded bar with a plain rectangle: of 34 pixels, the lower 17.
    canvas.FillRectangle(kTitleBar, Rectangle(bar.x, bar.y + bar.height / 2, bar.width, bar.height - bar.height / 2));
    canvas.FillRectangle(kAccent, Rectangle(bar.x, bar.y + bar.height - 2, bar.width, 2));
    const Font& font = BoldFont();
    // Leaves out the two-pixel accent line at the bar's foot.
    const Rectangle textArea(bar.x + kPanelPadding, bar.y, bar.width - 2 * kPanelPadding, bar.height - 2);
    if (state.ClipTo(textArea)) {
      const int w = font.GetTextWidth(title.ToUtf8());
      // The width is capped at the area's, so a title too long starts at the left edge and loses
      // only its end.
      DrawTextLine(canvas, font, kText,
                   Point(AlignedX(textArea, std::min(w, textArea.width), Align::Center),
                         textArea.y + (textArea.height - font.GetLineHeight()) / 2),
                   title);
    }
    // The border below runs round the whole panel and would be cut to the title's area otherwise.
    state.Unclip();
  }
  canvas.SetForegroundColor(kPanelBorder);
  canvas.SetLineWidth(2);
  canvas.DrawRoundRectangle(panel, arc);
}

Rectangle Skin::PopupContentBounds(const Rectangle& panel, bool hasTitle) {
  // With a title, a panel of 200 by 150 at the origin leaves (10, 34, 180, 106). Sizes stop at 0
  // when the panel is too small.
  const int top = hasTitle ? kTitleBarHeight : kPanelPadding;
  return Rectangle(panel.x + kPanelPadding, panel.y + top, std::max(0, panel.width - 2 * kPanelPadding),
                   std::max(0, panel.height - top - kPanelPadding));
}

Rectangle Skin::CenterIn(const Rectangle& area, const Dimension& size) {
  // A size larger than the area gives a position before the area's start; nothing is clamped here.
  return Rectangle(area.x + (area.width - size.width) / 2, area.y + (area.height - size.height) / 2, size.width,
                   size.height);
}

void Skin::DrawButton(Canvas& canvas, const Rectangle& rect, const Base::String& text, ButtonState state,
                      bool focused) {
  CanvasState saved(canvas);
  const Color fill = state == ButtonState::Disabled ? kDisabled
                     : state == ButtonState::Pressed ? kAccentPressed
                                                     : kAccent;
  canvas.FillRoundRectangle(fill, rect, Dimension(kButtonArc, kButtonArc));
  // The inset takes 3 pixels from each side, so a button of 6 or less in either direction has no
  // room for a ring.
  if (focused && rect.width > 2 * kFocusInset && rect.height > 2 * kFocusInset) {
    canvas.SetForegroundColor(kText);
    canvas.SetLineWidth(2);
    canvas.DrawRoundRectangle(Rectangle(rect.x + kFocusInset, rect.y + kFocusInset, rect.width - 2 * kFocusInset,
                                        rect.height - 2 * kFocusInset),
                              Dimension(kButtonArc - kFocusInset, kButtonArc - kFocusInset));
  }
  const Font& font = BoldFont();
  // The clip keeps a long caption inside the button. Being centred, it loses both ends: 80 pixels
  // of text in a button of 60 start 10 to its left.
  if (!saved.ClipTo(rect)) return;
  const int w = font.GetTextWidth(text.ToUtf8());
  // Pressed text sinks by a pixel, like the sprite buttons' pressed looks.
  const int sink = state == ButtonState::Pressed ? 1 : 0;
  DrawTextLine(canvas, font, state == ButtonState::Disabled ? kDisabledText : kText,
               Point(AlignedX(rect, w, Align::Center), rect.y + (rect.height - font.GetLineHeight()) / 2 + sink),
               text);
}

void Skin::DrawLabel(Canvas& canvas, const Rectangle& rect, const Base::String& text, Align align) {
  if (rect.IsEmpty()) return;
  CanvasState saved(canvas);
  if (!saved.ClipTo(rect)) return;
  const Font& font = TextFont();
  // Wrapped to the label's width, so the height of the block is known before the first line is
  // placed.
  const std::vector<Base::String> lines = font.WrapText(text, rect.width);
  const int lineHeight = font.GetLineHeight();
  const int blockHeight = static_cast<int>(lines.size()) * lineHeight;
  // A block taller than the label starts at its top, so the first lines are the ones shown.
  int y = rect.y + std::max(0, (rect.height - blockHeight) / 2);
  for (const Base::String& line : lines) {
    // Lines that would start below the label are skipped; one that starts inside it is cut by the
    // clip.
    if (y >= rect.y + rect.height) break;
    DrawTextLine(canvas, font, kText, Point(AlignedX(rect, font.GetTextWidth(line.ToUtf8()), align), y), line);
    y += lineHeight;
  }
}

void Skin::DrawProgress(Canvas& canvas, const Rectangle& rect, int value, int min, int max) {
  if (rect.IsEmpty()) return;
  CanvasState saved(canvas);
  // A bar lower than 12 pixels takes its height as the arc, which gives it fully round ends.
  const int arcSize = std::min(rect.height, 12);
  canvas.FillRoundRectangle(kTrack, rect, Dimension(arcSize, arcSize));
  canvas.SetForegroundColor(kTrackBorder);
  canvas.SetLineWidth(1);
  canvas.DrawRoundRectangle(rect, Dimension(arcSize, arcSize));
  // An empty range has no fraction to show and would divide by zero below, so only the groove is
  // drawn.
  if (max <= min) return;
  const long long v = std::clamp(value, min, max);
  const Rectangle inner(rect.x + 2, rect.y + 2, rect.width - 4, rect.height - 4);
  // Computed in long long, as the product and the span of the range can exceed an int. A value of
  // 50 in 0 to 200 fills 25 of 100 inner pixels.
  const int filled = static_cast<int>((v - min) * inner.width / (static_cast<long long>(max) - min));
  if (filled <= 0 || inner.IsEmpty()) return;
  const int innerArc = std::max(0, arcSize - 4);
  // The arc is no wider than the filled part, so a bar of 3 pixels gets an arc 3 wide.
  canvas.FillRoundRectangle(kAccent, Rectangle(inner.x, inner.y, filled, inner.height),
                            Dimension(std::min(innerArc, filled), innerArc));
}

// Besides drawing, it updates the caller's `scrollX` so that the cursor stays in view; pass the
// same variable each time. A field too small to hold text leaves it unchanged.
void Skin::DrawEditField(Canvas& canvas, const Rectangle& rect, const Base::String& text, int cursor, bool focused,
                         bool cursorVisible, int& scrollX, int selectionStart, int selectionEnd) {
  if (rect.IsEmpty()) return;
  CanvasState saved(canvas);
  const Dimension arc(8, 8);
  canvas.FillRoundRectangle(kFieldFill, rect, arc);
  canvas.SetForegroundColor(focused ? kAccent : kFieldBorder);
  canvas.SetLineWidth(focused ? 2 : 1);
  canvas.DrawRoundRectangle(rect, arc);

  const Font& font = TextFont();
  const Rectangle inner(rect.x + kFieldPadding, rect.y + 2, rect.width - 2 * kFieldPadding, rect.height - 4);
  if (inner.IsEmpty()) return;
  // The caller's cursor may lie past the end after the text was shortened.
  cursor = std::clamp(cursor, 0, text.GetLength());
  const int cursorX = PrefixWidth(font, text, cursor);
  const int textWidth = font.GetTextWidth(text.ToUtf8());
  // Keep the cursor (2 pixels wide) inside, and scroll no further than the text needs.
  if (cursorX - scrollX > inner.width - 2) scrollX = cursorX - inner.width + 2;
  if (cursorX - scrollX < 0) scrollX = cursorX;
  // With 100 inner pixels and the cursor at 130, the step above gives 32, which leaves the
  // cursor's two pixels at the right edge. If the cursor then goes back to 40 in a text of 110,
  // the limit here pulls the scroll to 10, so no gap opens after the text.
  scrollX = std::clamp(scrollX, 0, std::max(0, std::max(textWidth, cursorX + 2) - inner.width));

  if (!saved.ClipTo(inner)) return;
  const int lineTop = inner.y + (inner.height - font.GetLineHeight()) / 2;
  selectionStart = std::clamp(selectionStart, 0, text.GetLength());
  // Clamped from the start upwards, so a reversed range such as 5 to 2 becomes empty and nothing
  // is marked.
  selectionEnd = std::clamp(selectionEnd, selectionStart, text.GetLength());
  if (selectionEnd > selectionStart) {
    const int from = PrefixWidth(font, text, selectionStart);
    // Filled before the text is drawn, which then lies over it.
    canvas.FillRectangle(kAccent, Rectangle(inner.x + from - scrollX, lineTop,
                                            PrefixWidth(font, text, selectionEnd) - from, font.GetLineHeight()));
  }
  DrawTextLine(canvas, font, kFieldText, Point(inner.x - scrollX, lineTop), text);
  if (focused && cursorVisible) {
    canvas.FillRectangle(kFieldText, Rectangle(inner.x + cursorX - scrollX, lineTop + 1, 2, font.GetLineHeight() - 2));
  }
}

int Skin::EditFieldIndexAt(const Rectangle& rect, const Base::String& text, int scrollX, int x) {
  const Font& font = TextFont();
  // Turns the touch into a distance from the start of the text, undoing the padding and scroll
  // that DrawEditField applies.
  const int target = x - (rect.x + kFieldPadding) + scrollX;
  int best = 0;
  int bestDistance = -1;
  for (int i = 0; i <= text.GetLength(); ++i) {
    const int d = std::abs(PrefixWidth(font, text, i) - target);
    // The nearest gap between characters wins, the earlier one on a tie: with gaps at 0, 8 and 16,
    // a target of 12 gives index 1. Touches beyond either end give the first or last position.
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

Skin::MessageBoxLayout Skin::LayoutMessageBox(const Rectangle& screen, const Base::String& title,
                                              const Base::String& text) {
  MessageBoxLayout layout;
  const Font& font = TextFont();
  const int width = std::min(kBoxMaxWidth, screen.width - 2 * kBoxMargin);
  const int textWidth = width - 2 * kPanelPadding;
  // At least 1, so a very narrow screen does not ask for wrapping to zero or a negative width.
  layout.lines = font.WrapText(text, std::max(1, textWidth));
  const int titleHeight = title.IsEmpty() ? 0 : kTitleBarHeight;
  // What remains for the text once margins, title, button and the three gaps are taken: on a
  // screen 400 high with a title, 400 - 20 - 34 - 44 - 30 = 272.
  const int maxTextHeight = std::max(0, screen.height - 2 * kBoxMargin - titleHeight - kBoxButtonHeight -
                                            3 * kBoxGap);
  // Longer text keeps all its lines in `layout.lines`, but its area stops here and DrawMessageBox
  // clips to it.
  const int textHeight = std::min(static_cast<int>(layout.lines.size()) * font.GetLineHeight(), maxTextHeight);
  const int height = titleHeight + kBoxGap + textHeight + kBoxGap + kBoxButtonHeight + kBoxGap;

  layout.panel = CenterIn(screen, Dimension(width, height));
  const Rectangle& p = layout.panel;
  layout.title = Rectangle(p.x, p.y, p.width, titleHeight);
  layout.text = Rectangle(p.x + kPanelPadding, p.y + titleHeight + kBoxGap, textWidth, textHeight);
  // MessageBox tests touches against this same rectangle, so the button answers where it is drawn.
  layout.okButton = Rectangle(p.x + (p.width - kBoxButtonWidth) / 2, layout.text.y + textHeight + kBoxGap,
                              kBoxButtonWidth, kBoxButtonHeight);
  return layout;
}

void Skin::DrawMessageBox(Canvas& canvas, const MessageBoxLayout& layout, const Base::String& title, bool okPressed) {
  DrawPopup(canvas, layout.panel, title);
  {
    // The inner block ends this state before the button is drawn; the button lies below the text
    // area and would be clipped away otherwise.
    CanvasState saved(canvas);
    if (saved.ClipTo(layout.text)) {
      const Font& font = TextFont();
      int y = layout.text.y;
      for (const Base::String& line : layout.lines) {
        DrawTextLine(canvas, font, kText,
                     Point(AlignedX(layout.text, font.GetTextWidth(line.ToUtf8()), Align::Center), y), line);
        y += font.GetLineHeight();
      }
    }
  }
  DrawButton(canvas, layout.okButton, "OK", okPressed ? ButtonState::Pressed : ButtonState::Normal);
}

}}  // namespace Osp::Ui
