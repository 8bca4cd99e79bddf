#pragma once
// The map of the sprite sheet res/sprite.png (656 x 608 pixels) and of the screen drawn from it: for
// every piece, where it lies in the sheet and where the screen shows it. Nothing else in the program
// names a position in the sheet or of the screen's artwork.
//
// Most pieces are given in design units (DesignGrid.h) and drawn with
// DrawingClass::FDrawSpriteToCanvas, which halves both rectangles; the pieces marked "pixels" are given
// in screen and sheet pixels and drawn unhalved.

#include "graphics/DesignGrid.h"
#include "Osp/Graphics/Rectangle.h"

namespace Sprites {

using Rect = Osp::Graphics::Rectangle;

/// The sheet's size in pixels: every rectangle below lies inside it, and a sheet of another size is
/// not the one this map describes.
constexpr int kSheetWidth = 656;
constexpr int kSheetHeight = 608;

/// A piece copied whole: `screen` is where it goes, `sheet` where it lies, of the same size.
struct Piece {
  Rect screen;
  Rect sheet;
};

/// The piece of the size of `screen` whose top-left corner lies at (sheetX, sheetY) in the sheet.
constexpr Piece At(Rect screen, int sheetX, int sheetY) {
  return Piece{screen, Rect(sheetX, sheetY, screen.width, screen.height)};
}

/// A button artwork's two looks in the sheet: normal, and held (pressed, or for the effect selectors,
/// selected).
struct Looks {
  Rect normal;
  Rect held;
};

/// An on-screen button: `place` is where it lies (its touch area derives from it), `looks` its
/// artwork at the same size.
struct ButtonArt {
  Rect place;
  Looks looks;
};

constexpr Looks LooksAt(Rect place, int normalX, int normalY, int heldX, int heldY) {
  return Looks{Rect(normalX, normalY, place.width, place.height), Rect(heldX, heldY, place.width, place.height)};
}
constexpr ButtonArt ButtonAt(Rect place, int normalX, int normalY, int heldX, int heldY) {
  return ButtonArt{place, LooksAt(place, normalX, normalY, heldX, heldY)};
}

// ---- The screen, back to front (design units) ----

constexpr Piece kBackground = At(Rect(0, 0, 480, 800), 0, 0);
/// The display's message while there is no waveform and no recording.
constexpr Piece kIdleMessage = At(Rect(170, 127, 242, 43), 480, 705);
/// The recording indicator blinks between its long and its short frame: one piece cut at two widths.
constexpr Piece kRecordingLong = At(Rect(230, 127, 97, 42), 722, 705);
constexpr Piece kRecordingShort = At(Rect(230, 127, 67, 42), 722, 705);
/// The gloss over the display.
constexpr Piece kDisplayOverlay = At(Rect(77, 67, 386, 82), 0, 1094);
/// The badges behind the countdown while recording and while playing.
constexpr Piece kRecordingBadge = At(Rect(31, 310, 216, 140), 871, 888);
constexpr Piece kPlayingBadge = At(Rect(67, 320, 174, 120), 871, 1024);
/// Where the countdown's digits end: their bottom-right corner.
constexpr Rect kCountdownDigits(220, 324, 180, 111);
/// Where the volume level's digit ends, on the Volume button.
constexpr Rect kVolumeDigit(240, 619, 39, 45);

// ---- The buttons (design units); the held look lies next to the normal one ----

constexpr ButtonArt kRecordButton = ButtonAt(Rect(5, 76, 147, 147), 0, 800, 0, 947);
constexpr ButtonArt kPlayButton = ButtonAt(Rect(5, 560, 147, 147), 147, 800, 147, 947);
/// Shown by the record button while recording and by the play button while playing (both transport
/// buttons are the same size).
constexpr Looks kStopLooks = LooksAt(kRecordButton.place, 294, 800, 294, 947);
constexpr ButtonArt kSaveButton = ButtonAt(Rect(345, 589, 104, 104), 441, 800, 441, 904);
/// Shows held while the volume panel is open.
constexpr ButtonArt kVolumeButton = ButtonAt(Rect(197, 589, 104, 104), 545, 800, 545, 904);
constexpr ButtonArt kAboutButton = ButtonAt(Rect(305, 710, 170, 80), 441, 1008, 441, 1088);
/// The effect selectors; their artworks overlap the neighbours', and "High pitch" starts left of the
/// screen. Held is the selected look.
constexpr ButtonArt kHighPitchButton = ButtonAt(Rect(-10, 228, 188, 296), 871, 0, 1059, 0);
constexpr ButtonArt kLowPitchButton = ButtonAt(Rect(146, 228, 188, 296), 871, 296, 1059, 296);
constexpr ButtonArt kRobotVoiceButton = ButtonAt(Rect(302, 228, 188, 296), 871, 592, 1059, 592);

/// The volume panel's entry for `level` 1 to 5, stacked from level 5 at the top; no artwork of its
/// own, it is filled in plain colours.
constexpr Rect VolumeEntry(int level) { return Rect(178, 274 + 60 * (5 - level), 141, 60); }
/// Where an entry's level digit ends.
constexpr Rect VolumeEntryDigit(const Rect& entry) { return Rect(entry.x + 45, entry.y + 10, 39, entry.height - 20); }

// ---- Pixels ----

/// The volume panel's rounded box under its entries, screen pixels.
constexpr Rect kVolumePanel(88, 127, 72, 225);
/// The header panel over the display.
constexpr Piece kHeaderPanel = At(Rect(38, 33, 194, 81), 240, 0);
/// The footer's label; it moves right while recording or playing.
constexpr Piece kFooterLabelIdle = At(Rect(11, 364, 127, 18), 240, 374);
constexpr Piece kFooterLabelBusy = At(Rect(62, 364, 127, 18), 240, 374);
/// The waveform strip: a canvas of its own, copied onto the screen at this place.
constexpr Rect kWaveStrip(70, 35, 161, 77);
/// The display's dark background, drawn into the strip's canvas (strip coordinates) under the curve.
constexpr Piece kWaveStripBackground = At(Rect(0, 0, kWaveStrip.width, kWaveStrip.height), 272, 2);

/// One column of equal digit cells, pixels. A glyph is a cell without its last row.
struct GlyphColumn {
  int x;
  int y;
  int cellWidth;
  int cellHeight;
  int pitch;  ///< from one cell's top to the next
};
/// "0" to "9", for the countdown.
constexpr GlyphColumn kLargeDigits = {623, 0, 33, 55, 61};
/// "1" to "5" only, for the volume level.
constexpr GlyphColumn kSmallDigits = {324, 400, 17, 25, 25};

}  // namespace Sprites
