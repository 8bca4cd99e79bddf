#pragma once
// The look of the framework's ready-made pieces: the dimming behind a popup or message box, popup
// panels, buttons, labels, progress bars, edit fields and message boxes. Pure drawing: every function
// takes the rectangles and state to show and paints them on a canvas; the controls keep their state.
// The palette and type sizes live in Skin.cpp, matched to the app's artwork (warm orange accent,
// deep navy panels, white DejaVu Sans). Main thread.

#include <vector>

#include "Osp/Base/String.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Color.h"
#include "Osp/Graphics/Dimension.h"
#include "Osp/Graphics/Font.h"
#include "Osp/Graphics/Rectangle.h"

namespace Osp { namespace Ui {

class Skin {
 public:
  enum class ButtonState { Normal, Pressed, Disabled };
  enum class Align { Left, Center, Right };

  /// Where a message box's parts lie on the screen, in screen pixels.
  struct MessageBoxLayout {
    Graphics::Rectangle panel;
    Graphics::Rectangle title;
    Graphics::Rectangle text;
    /// The one button; hit-test taps against it.
    Graphics::Rectangle okButton;
    /// The wrapped lines of the text.
    std::vector<Base::String> lines;
  };

  /// Smallest height at which a button is comfortable for a finger, in screen pixels.
  static constexpr int kMinButtonHeight = 40;

  /// Darkens the whole canvas (its clip bounds) so a popup or box above it stands out.
  static void DrawDim(Graphics::Canvas& canvas);

  /// A popup panel filling `panel`, with a title bar along its top when `title` is not empty.
  static void DrawPopup(Graphics::Canvas& canvas, const Graphics::Rectangle& panel, const Base::String& title);
  /// The area of a popup panel that its controls may use, below the title bar if there is one.
  static Graphics::Rectangle PopupContentBounds(const Graphics::Rectangle& panel, bool hasTitle);
  /// A rectangle of `size` centred in `area` (for popups: centred on the screen).
  static Graphics::Rectangle CenterIn(const Graphics::Rectangle& area, const Graphics::Dimension& size);

  /// A push button with its text centred. Disabled is drawn greyed out. `focused`: a white ring inside
  /// its edge marks it as the one Enter acts on.
  static void DrawButton(Graphics::Canvas& canvas, const Graphics::Rectangle& rect, const Base::String& text,
                         ButtonState state, bool focused = false);

  /// Text wrapped at words within `rect` (and at "\n"), lines aligned as asked, the block centred
  /// vertically; lines that do not fit below are cut off. No background.
  static void DrawLabel(Graphics::Canvas& canvas, const Graphics::Rectangle& rect, const Base::String& text,
                        Align align);

  /// A bar filled to (value - min) / (max - min), value clamped to the range; an empty range shows
  /// an empty bar.
  static void DrawProgress(Graphics::Canvas& canvas, const Graphics::Rectangle& rect, int value, int min, int max);

  /// An edit field showing `text` on one line. `cursor` is a character index 0..length; the cursor bar
  /// is drawn when `focused` and `cursorVisible` (blinking is the caller's). `scrollX` is the field's
  /// horizontal scroll in pixels, kept by the caller: it is adjusted here so the cursor stays inside.
  /// The characters selectionStart..selectionEnd - 1 (character indexes) are drawn selected, on the
  /// accent colour; none when the two are equal.
  static void DrawEditField(Graphics::Canvas& canvas, const Graphics::Rectangle& rect, const Base::String& text,
                            int cursor, bool focused, bool cursorVisible, int& scrollX, int selectionStart = 0,
                            int selectionEnd = 0);
  /// The character index a tap at screen x lands nearest to, for the same rectangle, text and scroll.
  static int EditFieldIndexAt(const Graphics::Rectangle& rect, const Base::String& text, int scrollX, int x);

  /// Lays out a box with a title, wrapped text and one OK button, centred in `screen`.
  static MessageBoxLayout LayoutMessageBox(const Graphics::Rectangle& screen, const Base::String& title,
                                           const Base::String& text);
  /// Draws the box laid out by LayoutMessageBox (not the dimming: call DrawDim first).
  static void DrawMessageBox(Graphics::Canvas& canvas, const MessageBoxLayout& layout, const Base::String& title,
                             bool okPressed);

  /// The fonts of the pieces above; constructed on first use (Font::CheckAvailable must have passed).
  static const Graphics::Font& TextFont();
  static const Graphics::Font& BoldFont();
};

}}  // namespace Osp::Ui
