#pragma once
// The sprite drawer: owns the decoded sprite sheet and copies rectangular pieces of it onto a canvas.
// Most requests come in design coordinates, the 480 x 800 grid twice the screen; the sheet is stored
// at the screen's scale, so halving a design rectangle (DesignToPixels in DesignGrid.h) gives both the
// screen position and the sheet position. Where each piece lies is in SpriteSheet.h.
//
// The sheet is decoded at the first drawing operation (or GetSheet), not before: a run in which nothing
// is ever drawn (nobody looks at the screen) never reads or decodes it. It is decoded once; when that
// fails, every drawing operation draws nothing from then on: the screen stays as it was instead of the
// application failing. Main thread only.

#include "Osp/Base/String.h"
#include "Osp/Graphics/Rectangle.h"

namespace Osp { namespace Graphics { class Bitmap; class Canvas; } }

class DrawingClass {
 public:
  /// The drawer of the image at the system path `path` (the application passes "/Res/sprite.png"),
  /// decoded at the first use as ARGB8888, the canvas's own format, and drawn from as decoded. A
  /// missing or undecodable file leaves the drawer without a sheet.
  explicit DrawingClass(Osp::Base::String path);
  virtual ~DrawingClass();
  DrawingClass(const DrawingClass&) = delete;
  DrawingClass& operator=(const DrawingClass&) = delete;

  /// Copies the sheet part `src` (sheet pixels) into `dst` (screen pixels), source-over; the canvas
  /// clips. A `dst` of width 0 or height 0 takes the size of `src` at its own position.
  void FDrawSpriteToCanvasNative(Osp::Graphics::Canvas* canvas, Osp::Graphics::Rectangle dst,
                                 Osp::Graphics::Rectangle src);
  /// The same, both rectangles passed on unchanged.
  void FDrawSpriteToCanvasWOResize(Osp::Graphics::Canvas* canvas, Osp::Graphics::Rectangle dst,
                                   Osp::Graphics::Rectangle src);
  /// The same with both rectangles in design coordinates, halved first.
  void FDrawSpriteToCanvas(Osp::Graphics::Canvas* canvas, Osp::Graphics::Rectangle dst,
                           Osp::Graphics::Rectangle src);
  /// Draws the decimal digits of `text` right-aligned on the bottom-right corner of `rect` (design
  /// coordinates, halved), growing leftwards without gaps and without clipping to `rect`. `size` 1
  /// takes the large digits (Sprites::kLargeDigits, 33 x 54, "0" to "9"); any other value the small
  /// ones (Sprites::kSmallDigits, 17 x 24), which hold only "1" to "5": "0" shows as "1" and "6" to
  /// "9" as "5". A character that is not an ASCII
  /// digit draws nothing and takes no room.
  void FDrawNumbersToCanvas(Osp::Graphics::Canvas* canvas, Osp::Graphics::Rectangle rect,
                            Osp::Base::String text, int size);

  /// The sheet, decoded now if it was not yet; null when it could not be decoded.
  const Osp::Graphics::Bitmap* GetSheet();

 private:
  Osp::Base::String path;
  Osp::Graphics::Bitmap* sheet;  ///< owned; null until decoded, and for good when that failed
  bool decodeTried;
};
