/*
 * Copies pieces of one sheet, decoded on first use, onto a canvas. The sprite methods funnel into
 * the native one, with design rectangles halved on the way; the digit method calls the canvas
 * itself. Both paths call GetSheet before they dereference `sheet`, since that call is what fills
 * it.
 */
#include "graphics/DrawingClass.h"

#include "graphics/DesignGrid.h"
#include "graphics/SpriteSheet.h"
#include "Osp/Base/BaseTypes.h"
#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/BitmapPixelFormat.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Media/Image.h"

using Osp::Graphics::Canvas;
using Osp::Graphics::Rectangle;

namespace {

// The cell of a digit; the small set holds only the glyphs "1" to "5".
int CellOf(int digit, bool large) {
  if (large) return digit;
  if (digit <= 1) return 0;
  if (digit >= 5) return 4;
  // The small column starts at "1", so 3 lies in cell 2.
  return digit - 1;
}

}  // namespace

DrawingClass::DrawingClass(Osp::Base::String path) : path(path), sheet(nullptr), decodeTried(false) {}

DrawingClass::~DrawingClass() {
  if (sheet != nullptr) delete sheet;
}

const Osp::Graphics::Bitmap* DrawingClass::GetSheet() {
  if (!decodeTried) {
    // Set before decoding, so a failed decode leaves `sheet` null and is not repeated at every
    // later draw.
    decodeTried = true;
    // The canvas's own format: every copy is drawn from the decoded pixels as they are.
    Osp::Media::Image image;
    image.Construct();
    sheet = image.DecodeN(path, Osp::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
  }
  return sheet;
}

void DrawingClass::FDrawSpriteToCanvasNative(Canvas* canvas, Rectangle dst, Rectangle src) {
  if (canvas == nullptr || GetSheet() == nullptr) return;
  if (dst.width == 0 || dst.height == 0) dst.SetSize(src.width, src.height);
  canvas->DrawBitmap(dst, *sheet, src);
}

void DrawingClass::FDrawSpriteToCanvasWOResize(Canvas* canvas, Rectangle dst, Rectangle src) {
  FDrawSpriteToCanvasNative(canvas, dst, src);
}

void DrawingClass::FDrawSpriteToCanvas(Canvas* canvas, Rectangle dst, Rectangle src) {
  // Halving comes before the zero-size test: a design width of 1 becomes 0, and the piece then
  // takes the halved source size.
  FDrawSpriteToCanvasNative(canvas, DesignToPixels(dst), DesignToPixels(src));
}

void DrawingClass::FDrawNumbersToCanvas(Canvas* canvas, Rectangle rect, Osp::Base::String text, int size) {
  if (canvas == nullptr || GetSheet() == nullptr) return;
  const Rectangle r = DesignToPixels(rect);
  // The pen is the right edge of the next glyph. Sprites::kVolumeDigit halves to (120, 309, 19,
  // 22), so the pen starts at 139, 331 and a small digit lands at (122, 307).
  int penX = r.x + r.width;
  const int penY = r.y + r.height;
  const bool large = size == 1;
  const Sprites::GlyphColumn& set = large ? Sprites::kLargeDigits : Sprites::kSmallDigits;
  const int glyphWidth = set.cellWidth;
  const int glyphHeight = set.cellHeight - 1;  // the last row of a cell is never taken
  for (int i = text.GetLength() - 1; i >= 0; --i) {
    Osp::Base::mchar ch = 0;
    text.GetCharAt(i, ch);
    if (ch < U'0' || ch > U'9') continue;
    const int cell = CellOf(static_cast<int>(ch - U'0'), large);
    const Rectangle src(set.x, set.y + set.pitch * cell, glyphWidth, glyphHeight);
    const Rectangle dst(penX - glyphWidth, penY - glyphHeight, glyphWidth, glyphHeight);
    canvas->DrawBitmap(dst, *sheet, src);
    penX -= glyphWidth;
  }
}
