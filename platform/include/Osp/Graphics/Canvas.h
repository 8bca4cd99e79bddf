#pragma once
// A software drawing surface of ARGB8888 pixels (0xAARRGGBB, straight alpha). Either owns its
// pixels (Construct) or is a view over pixels owned elsewhere (ConstructOver: a form's buffer, a
// bitmap, a part of another canvas), in which case drawing lands in those pixels and the owner must
// outlive the view.
//
// Every operation clips to the canvas (and to the clip bounds, when set), for any coordinates
// including negative and huge ones; nothing is ever written outside. Operations on an unconstructed
// canvas return E_INVALID_STATE and draw nothing. No operation allocates, except the first drawing of
// a text string (its rendering is then cached by the font). One thread at a time.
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

  /// An off-screen canvas the size of the 240 x 400 screen.
  Base::result Construct();
  /// An off-screen canvas of the rectangle's size (its position is not used), every pixel transparent
  /// black. E_INVALID_ARG for a size below 1 x 1 or above 16384; E_INVALID_STATE when constructed.
  Base::result Construct(const Rectangle& rect);
  /// A view over `area` of `target` (in target's coordinates): this canvas's (0, 0) is the area's top
  /// left, its bounds are the area's size, and only the part of the area inside `target` can be drawn.
  /// The view starts with default colours, line width and font, no clip bounds.
  Base::result ConstructOver(Canvas& target, const Rectangle& area);
  /// A view over all of a bitmap's pixels.
  Base::result ConstructOver(Bitmap& bitmap);
  /// A view over `width` x `height` pixels laid `stride` pixels apart (stride >= width).
  Base::result ConstructOver(std::uint32_t* pixels, int width, int height, int stride);
  bool IsConstructed() const { return base_ != nullptr; }

  /// (0, 0, width, height).
  Rectangle GetBounds() const { return Rectangle(0, 0, width_, height_); }
  /// Restricts all drawing to `rect` (intersected with the bounds); the bounds themselves when empty.
  Base::result SetClipBounds(const Rectangle& rect);
  Rectangle GetClipBounds() const { return clip_; }

  void SetForegroundColor(const Color& color) { foreground_ = color; }
  Color GetForegroundColor() const { return foreground_; }
  void SetBackgroundColor(const Color& color) { background_ = color; }
  Color GetBackgroundColor() const { return background_; }
  /// Width in pixels of lines and outlines, 1 by default. E_INVALID_ARG outside 1..256 (kept unchanged).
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

  /// Sets one pixel to the foreground colour (blending a translucent one).
  Base::result SetPixel(const Point& p);
  /// E_OUT_OF_RANGE for a point outside the bounds.
  Base::result GetPixel(const Point& p, Color& color) const;

  /// A line from `from` to `to`, both ends included, in the foreground colour; one pixel wide at
  /// line width 1, a square pen of the line width otherwise.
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
  /// The part `src` of the bitmap into `dst`, source-over. Equal sizes copy 1:1; differing sizes scale
  /// by nearest neighbour. Parts of `src` outside the bitmap and of `dst` outside the canvas are not
  /// drawn; the rest stays where it would have been. E_INVALID_ARG for an unconstructed bitmap.
  Base::result DrawBitmap(const Rectangle& dst, const Bitmap& bitmap, const Rectangle& src);

  /// Replaces the pixels at `dst` with the part `srcRect` of `src` (no blending, alpha copied too).
  /// `src` may be this canvas or share its pixels; overlapping areas copy as if through a temporary.
  Base::result Copy(const Point& dst, const Canvas& src, const Rectangle& srcRect);
  /// The same into `dst` (its size; differing sizes scale by nearest neighbour, and then the two
  /// areas must not overlap).
  Base::result Copy(const Rectangle& dst, const Canvas& src, const Rectangle& srcRect);

  /// One line of text in the font and foreground colour; `p` is the top left of the line box (the
  /// baseline lies GetAscent() below it). "\n" is not a line break here.
  Base::result DrawText(const Point& p, const Base::String& text);
  Base::result DrawText(const Point& p, const std::string& utf8);
  Base::result DrawText(const Point& p, const char* utf8) { return DrawText(p, std::string(utf8 ? utf8 : "")); }

  /// The pixels for the compositor and snapshots: row y starts at GetPixels() + y * GetStride().
  /// Null before construction, and for a view whose area is not wholly inside its buffer.
  std::uint32_t* GetPixels();
  const std::uint32_t* GetPixels() const;
  /// Pixels (not bytes) from one row to the next.
  int GetStride() const { return stride_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

 private:
  /// Points this canvas at `base`: its (0, 0) at buffer position (originX, originY), drawable only
  /// within `region` (buffer coordinates).
  Base::result InitView(std::uint32_t* base, int stride, const Rectangle& region, long long originX,
                        long long originY, int width, int height);
  /// Only for points inside drawable_.
  std::uint32_t* At(int x, int y) const {
    return base_ + static_cast<std::ptrdiff_t>(y + originY_) * stride_ + (x + originX_);
  }
  /// Fills (replacing when opaque, blending when translucent) the part of the area inside clip_.
  void FillClipped(long long x, long long y, long long width, long long height, std::uint32_t argb);
  /// The rounded shape, or its outline `outline` pixels thick when outline > 0.
  void FillRoundShape(const Rectangle& rect, const Dimension& arc, int outline, std::uint32_t argb);

  std::vector<std::uint32_t> own_;
  /// The buffer the pixels live in (own_ or someone else's).
  std::uint32_t* base_ = nullptr;
  /// Where this canvas's (0, 0) lies in the buffer; outside it for a view whose area starts outside,
  /// which is why `drawable_` limits every access.
  int originX_ = 0;
  int originY_ = 0;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  /// The part of GetBounds() that lies inside the buffer.
  Rectangle drawable_;
  /// drawable_ intersected with the clip bounds: every write stays in here.
  Rectangle clip_;
  Color foreground_ = Color::COLOR_WHITE;
  Color background_ = Color(0, 0, 0, 0);
  int lineWidth_ = 1;
  Font font_;
};

}}  // namespace Osp::Graphics
