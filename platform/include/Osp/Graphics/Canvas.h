#pragma once
// A software drawing surface of ARGB8888 pixels (0xAARRGGBB, straight alpha). Either owns its
// pixels (Construct) or is a view over pixels owned elsewhere (ConstructOver: a form's buffer, a
// bitmap, a part of another canvas), in which case drawing lands in those pixels and the owner must
// outlive the view.
//
// Coordinates are drawing units; a canvas has a pixel scale s (1 to 8) and s x s pixels for each unit,
// so a screen canvas is 240 x 400 units at any scale and 240s x 400s pixels. Every operation takes
// units and draws at the canvas's pixels: a rectangle of units covers exactly its s x s blocks, text
// is rasterised at s times its font's size, lines and rounded shapes are drawn on the pixel grid
// (thickness in units), and a bitmap's units map to its own pixel scale (Bitmap::GetPixelScale), so a
// bitmap of the canvas's scale is copied pixel for pixel. At scale 1 a unit is a pixel.
//
// Every operation clips to the canvas (and to the clip bounds, when set), for any coordinates
// including negative and huge ones; nothing is ever written outside. Operations on an unconstructed
// canvas return E_INVALID_STATE and draw nothing. No operation allocates, except the first drawing of
// a text string (its rendering is then cached by the font) and the first drawing of a decoded bitmap
// at a scale it was not decoded for (Bitmap::ForPixelScale). One thread at a time.
//
// Colour rules: FillRectangle / FillRoundRectangle / FillEllipse / lines / text replace the pixels
// with an opaque colour and blend a translucent one source-over; DrawBitmap always blends source-over
// with the bitmap's alpha; Copy and Clear replace.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Base/ZeroedStorage.h"
#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/Color.h"
#include "Osp/Graphics/Dimension.h"
#include "Osp/Graphics/Font.h"
#include "Osp/Graphics/Point.h"
#include "Osp/Graphics/Rectangle.h"

namespace Osp { namespace Graphics {

class Canvas : public Base::Object {
 public:
  Canvas() = default;
  ~Canvas() override = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// An off-screen canvas the size of the 240 x 400 screen, at the screen's pixel scale.
  Base::result Construct();
  /// An off-screen canvas of the rectangle's size in units (its position is not used), at the pixel
  /// scale the screen is drawn at now, every pixel transparent black. E_INVALID_ARG for a size below
  /// 1 x 1 or one whose pixels exceed 16384 either way; E_INVALID_STATE when constructed.
  Base::result Construct(const Rectangle& rect);
  /// The same at `pixelScale` (1 to 8; E_INVALID_ARG otherwise).
  Base::result Construct(const Rectangle& rect, int pixelScale);
  /// A view over `area` of `target` (in target's units), at the target's scale: this canvas's (0, 0)
  /// is the area's top left, its bounds are the area's size, and only the part of the area inside
  /// `target` can be drawn. The view starts with default colours, line width and font, no clip bounds.
  Base::result ConstructOver(Canvas& target, const Rectangle& area);
  /// A view over all of a bitmap's pixels, at the bitmap's pixel scale.
  Base::result ConstructOver(Bitmap& bitmap);
  /// A view over `width` x `height` pixels laid `stride` pixels apart (stride >= width), at scale 1.
  Base::result ConstructOver(std::uint32_t* pixels, int width, int height, int stride);
  /// The same at `pixelScale`: `width` and `height` are pixels, whole multiples of the scale (else
  /// E_INVALID_ARG), and the canvas is width / scale x height / scale units.
  Base::result ConstructOver(std::uint32_t* pixels, int width, int height, int stride, int pixelScale);
  bool IsConstructed() const { return base_ != nullptr; }
  /// For a canvas that owns its pixels (Construct): makes them anew at `pixelScale`, every pixel
  /// transparent black, with the same bounds in units, default clip bounds; the old pixels are freed
  /// first. Nothing when the canvas has that scale already. E_INVALID_ARG for a scale outside 1 to 8
  /// or one at which the pixels would exceed 16384 either way (the canvas stays as it was);
  /// E_INVALID_STATE for a view or an unconstructed canvas.
  Base::result SetPixelScale(int pixelScale);

  /// Pixels per unit each way; 1 before construction.
  int GetPixelScale() const { return scale_; }
  /// The pixel scale the screen is drawn at now, which Construct(rect) gives a canvas (1 headless
  /// unless a test asks for another; the window's whole-number scale in the window).
  static int GetScreenPixelScale();

  /// (0, 0, width, height) in units.
  Rectangle GetBounds() const { return Rectangle(0, 0, unitWidth_, unitHeight_); }
  /// Restricts all drawing to `rect` (intersected with the bounds); the bounds themselves when empty.
  Base::result SetClipBounds(const Rectangle& rect);
  Rectangle GetClipBounds() const;

  void SetForegroundColor(const Color& color) { foreground_ = color; }
  Color GetForegroundColor() const { return foreground_; }
  void SetBackgroundColor(const Color& color) { background_ = color; }
  Color GetBackgroundColor() const { return background_; }
  /// Width in units of lines and outlines, 1 by default. E_INVALID_ARG outside 1..256 (kept unchanged).
  Base::result SetLineWidth(int width);
  int GetLineWidth() const { return lineWidth_; }
  /// The font of DrawText; a 16-pixel plain DejaVu Sans until set. E_INVALID_ARG for an
  /// unconstructed font.
  Base::result SetFont(const Font& font);
  /// The font DrawText uses now.
  const Font& GetFont() const;

  /// Every pixel (within the clip bounds) set to the background colour (transparent black by default).
  Base::result Clear();
  Base::result Clear(const Rectangle& rect);

  /// Sets one unit (its s x s pixels) to the foreground colour (blending a translucent one).
  Base::result SetPixel(const Point& p);
  /// The colour of the unit's top-left pixel. E_OUT_OF_RANGE for a point outside the bounds.
  Base::result GetPixel(const Point& p, Color& color) const;

  /// A line from `from` to `to`, both end units included, in the foreground colour: a square pen of
  /// the line width (in units) walked along the pixels from the middle of one end unit to the middle
  /// of the other, so that at scale 1 a width-1 line is one pixel wide and at scale s its steps are
  /// single pixels, not s x s blocks.
  Base::result DrawLine(const Point& from, const Point& to);
  /// The outline of `rect`, inside it, of the line width.
  Base::result DrawRectangle(const Rectangle& rect);
  Base::result FillRectangle(const Color& color, const Rectangle& rect);
  /// `arc` is the size of the ellipse each corner follows (clamped to the rectangle's size);
  /// pixels outside the rounded shape are left alone.
  Base::result FillRoundRectangle(const Color& color, const Rectangle& rect, const Dimension& arc);
  /// The outline of the same shape, inside it, in the foreground colour and line width.
  Base::result DrawRoundRectangle(const Rectangle& rect, const Dimension& arc);
  Base::result FillEllipse(const Color& color, const Rectangle& bounds);

  /// The whole bitmap with its top left at `p`, source-over.
  Base::result DrawBitmap(const Point& p, const Bitmap& bitmap);
  /// The part `src` of the bitmap (in the bitmap's units) into `dst`, source-over. The bitmap is drawn
  /// from its pixels at this canvas's scale (Bitmap::ForPixelScale); areas of equal size in pixels
  /// copy 1:1, differing ones scale by nearest neighbour. Parts of `src` outside the bitmap and of
  /// `dst` outside the canvas are not drawn; the rest stays where it would have been. E_INVALID_ARG
  /// for an unconstructed bitmap.
  Base::result DrawBitmap(const Rectangle& dst, const Bitmap& bitmap, const Rectangle& src);

  /// Replaces the pixels at `dst` with the part `srcRect` of `src` (no blending, alpha copied too).
  /// `src` may be this canvas or share its pixels; overlapping areas copy as if through a temporary.
  /// Between canvases of different scales the pixels scale by nearest neighbour.
  Base::result Copy(const Point& dst, const Canvas& src, const Rectangle& srcRect);
  /// The same into `dst` (its size; areas differing in pixels scale by nearest neighbour, and then
  /// the two areas must not overlap).
  Base::result Copy(const Rectangle& dst, const Canvas& src, const Rectangle& srcRect);

  /// One line of text in the font and foreground colour; `p` is the top left of the line box (the
  /// baseline lies GetAscent() below it, at every scale). "\n" is not a line break here.
  Base::result DrawText(const Point& p, const Base::String& text);
  Base::result DrawText(const Point& p, const std::string& utf8);
  Base::result DrawText(const Point& p, const char* utf8) { return DrawText(p, std::string(utf8 ? utf8 : "")); }

  /// The pixels for the compositor and snapshots: pixel row y starts at GetPixels() + y * GetStride().
  /// Null before construction, and for a view whose area is not wholly inside its buffer.
  std::uint32_t* GetPixels();
  const std::uint32_t* GetPixels() const;
  /// Pixels (not bytes) from one row to the next.
  int GetStride() const { return stride_; }
  /// The size in pixels: GetBounds() times the pixel scale.
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

 private:
  /// Points this canvas at `base`: its (0, 0) at buffer pixel (originX, originY), drawable only
  /// within `region` (buffer pixels), width x height pixels at `scale` (both multiples of it).
  Base::result InitView(std::uint32_t* base, int stride, const Rectangle& region, long long originX,
                        long long originY, int width, int height, int scale);
  /// Pixel (x, y) of this canvas; only for pixels inside drawable_.
  std::uint32_t* At(int x, int y) const {
    return base_ + static_cast<std::ptrdiff_t>(y + originY_) * stride_ + (x + originX_);
  }
  /// Fills (replacing when opaque, blending when translucent) the part of the pixel area inside clip_.
  void FillClipped(long long x, long long y, long long width, long long height, std::uint32_t argb);
  /// The rounded shape of the unit rectangle and arc, or its outline `outline` units thick when
  /// outline > 0, on the pixel grid.
  void FillRoundShape(const Rectangle& rect, const Dimension& arc, int outline, std::uint32_t argb);

  /// Its own pixels, zeroed (transparent black) until drawn: pages never drawn into are never touched.
  Base::ZeroedArray<std::uint32_t> own_;
  /// The buffer the pixels live in (own_ or someone else's).
  std::uint32_t* base_ = nullptr;
  /// Where this canvas's pixel (0, 0) lies in the buffer; outside it for a view whose area starts
  /// outside, which is why `drawable_` limits every access.
  int originX_ = 0;
  int originY_ = 0;
  /// In pixels.
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  int scale_ = 1;
  /// In units.
  int unitWidth_ = 0;
  int unitHeight_ = 0;
  /// The part of the canvas's pixels that lies inside the buffer (whole units: views lie on units).
  Rectangle drawable_;
  /// drawable_ intersected with the clip bounds, in pixels: every write stays in here.
  Rectangle clip_;
  Color foreground_ = Color::COLOR_WHITE;
  Color background_ = Color(0, 0, 0, 0);
  int lineWidth_ = 1;
  Font font_;
};

}}  // namespace Osp::Graphics
