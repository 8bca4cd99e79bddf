#include "Osp/Graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/src/graphics/Blend.h"
#include "platform/src/graphics/FontFace.h"
#include "platform/src/graphics/PixelLimits.h"

namespace Osp { namespace Graphics {

using Base::E_INVALID_ARG;
using Base::E_INVALID_STATE;
using Base::E_OUT_OF_RANGE;
using Base::E_SUCCESS;
using Base::E_SYSTEM;
using Base::result;
typedef long long i64;

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 400;
constexpr int kMaxLineWidth = 256;
constexpr int kDefaultFontSize = 16;

/// A half-open area [x0, x1) x [y0, y1) in 64 bits, for arithmetic that may leave the int range.
struct Area {
  i64 x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Area AreaOf(const Rectangle& r) { return Area{r.x, r.y, i64{r.x} + r.width, i64{r.y} + r.height}; }

Area Intersect(const Area& a, const Area& b) {
  return Area{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

/// The pixels of a rectangle of units at `scale`.
Area PixelsOf(const Rectangle& r, int scale) {
  return Area{i64{r.x} * scale, i64{r.y} * scale, (i64{r.x} + r.width) * scale, (i64{r.y} + r.height) * scale};
}

/// Only for areas lying within an int rectangle.
Rectangle ToRectangle(const Area& a) {
  if (a.Empty()) return Rectangle();
  return Rectangle(static_cast<int>(a.x0), static_cast<int>(a.y0), static_cast<int>(a.x1 - a.x0),
                   static_cast<int>(a.y1 - a.y0));
}

const Font& DefaultFont() {
  static const Font font = [] {
    Font f;
    f.Construct(FONT_STYLE_PLAIN, kDefaultFontSize);
    return f;
  }();
  return font;
}

/// Columns a rounded shape leaves out at one end of row `row` of `height` rows, for a corner ellipse of
/// arcWidth x arcHeight (already clamped to the shape). The row is measured at its centre.
i64 CornerInset(i64 row, i64 height, i64 arcWidth, i64 arcHeight) {
  if (arcWidth <= 0 || arcHeight <= 0) return 0;
  const i64 edge = std::min(row, height - 1 - row);
  const double rx = arcWidth / 2.0;
  const double ry = arcHeight / 2.0;
  const double dy = ry - (edge + 0.5);
  if (dy <= 0.0) return 0;
  const double t = dy / ry;
  const double halfWidth = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
  return static_cast<i64>(std::floor(rx - halfWidth + 0.5));
}

}  // namespace

int Canvas::GetScreenPixelScale() { return ScreenPixelScale(); }

result Canvas::Construct() { return Construct(Rectangle(0, 0, kScreenWidth, kScreenHeight)); }

result Canvas::Construct(const Rectangle& rect) { return Construct(rect, ScreenPixelScale()); }

result Canvas::Construct(const Rectangle& rect, int pixelScale) {
  if (IsConstructed()) return E_INVALID_STATE;
  if (!IsAllowedScaledSize(rect.width, rect.height, pixelScale)) return E_INVALID_ARG;
  const int w = rect.width * pixelScale, h = rect.height * pixelScale;
  if (!own_.Reset(static_cast<std::size_t>(w) * h)) return Base::E_OUT_OF_MEMORY;
  return InitView(own_.data(), w, Rectangle(0, 0, w, h), 0, 0, w, h, pixelScale);
}

result Canvas::SetPixelScale(int pixelScale) {
  if (!IsConstructed() || own_.empty() || base_ != own_.data()) return E_INVALID_STATE;
  if (pixelScale == scale_) return E_SUCCESS;
  if (!IsAllowedScaledSize(unitWidth_, unitHeight_, pixelScale)) return E_INVALID_ARG;
  const int w = unitWidth_ * pixelScale, h = unitHeight_ * pixelScale;
  // The old pixels go first: never both at once.
  if (!own_.Reset(static_cast<std::size_t>(w) * h)) {
    base_ = nullptr;
    return Base::E_OUT_OF_MEMORY;
  }
  return InitView(own_.data(), w, Rectangle(0, 0, w, h), 0, 0, w, h, pixelScale);
}

result Canvas::ConstructOver(Canvas& target, const Rectangle& area) {
  if (IsConstructed()) return E_INVALID_STATE;
  if (!target.IsConstructed() || !IsAllowedScaledSize(area.width, area.height, target.scale_)) return E_INVALID_ARG;
  const int s = target.scale_;
  // The target's drawable part, in buffer pixels: a view never reaches beyond its target.
  const Rectangle region(target.drawable_.x + target.originX_, target.drawable_.y + target.originY_,
                         target.drawable_.width, target.drawable_.height);
  return InitView(target.base_, target.stride_, region, target.originX_ + i64{area.x} * s,
                  target.originY_ + i64{area.y} * s, area.width * s, area.height * s, s);
}

result Canvas::ConstructOver(Bitmap& bitmap) {
  if (!bitmap.IsConstructed()) return E_INVALID_ARG;
  return ConstructOver(bitmap.GetPixels(), bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetStride(),
                       bitmap.GetPixelScale());
}

result Canvas::ConstructOver(std::uint32_t* pixels, int width, int height, int stride) {
  return ConstructOver(pixels, width, height, stride, 1);
}

result Canvas::ConstructOver(std::uint32_t* pixels, int width, int height, int stride, int pixelScale) {
  if (IsConstructed()) return E_INVALID_STATE;
  if (pixels == nullptr || !IsAllowedSurfaceSize(width, height) || stride < width ||
      !IsAllowedPixelScale(pixelScale) || width % pixelScale != 0 || height % pixelScale != 0)
    return E_INVALID_ARG;
  return InitView(pixels, stride, Rectangle(0, 0, width, height), 0, 0, width, height, pixelScale);
}

result Canvas::InitView(std::uint32_t* base, int stride, const Rectangle& region, i64 originX, i64 originY,
                        int width, int height, int scale) {
  const Area local = Intersect(Area{region.x - originX, region.y - originY, region.x - originX + region.width,
                                    region.y - originY + region.height},
                               Area{0, 0, width, height});
  base_ = base;
  stride_ = stride;
  width_ = width;
  height_ = height;
  scale_ = scale;
  unitWidth_ = width / scale;
  unitHeight_ = height / scale;
  drawable_ = ToRectangle(local);
  // With a drawable part, the origin lies within 16384 pixels of the buffer, so it fits an int.
  originX_ = drawable_.IsEmpty() ? 0 : static_cast<int>(originX);
  originY_ = drawable_.IsEmpty() ? 0 : static_cast<int>(originY);
  clip_ = drawable_;
  return E_SUCCESS;
}

std::uint32_t* Canvas::GetPixels() {
  return (IsConstructed() && drawable_ == Rectangle(0, 0, width_, height_)) ? At(0, 0) : nullptr;
}

const std::uint32_t* Canvas::GetPixels() const {
  return (IsConstructed() && drawable_ == Rectangle(0, 0, width_, height_)) ? At(0, 0) : nullptr;
}

result Canvas::SetClipBounds(const Rectangle& rect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  clip_ = rect.IsEmpty() ? drawable_ : ToRectangle(Intersect(AreaOf(drawable_), PixelsOf(rect, scale_)));
  return E_SUCCESS;
}

Rectangle Canvas::GetClipBounds() const {
  // The clip lies on whole units: the drawable part does, and so does every rectangle of units.
  return Rectangle(clip_.x / scale_, clip_.y / scale_, clip_.width / scale_, clip_.height / scale_);
}

result Canvas::SetLineWidth(int width) {
  if (width < 1 || width > kMaxLineWidth) return E_INVALID_ARG;
  lineWidth_ = width;
  return E_SUCCESS;
}

result Canvas::SetFont(const Font& font) {
  if (!font.IsConstructed()) return E_INVALID_ARG;
  font_ = font;
  return E_SUCCESS;
}

const Font& Canvas::GetFont() const { return font_.IsConstructed() ? font_ : DefaultFont(); }

void Canvas::FillClipped(i64 x, i64 y, i64 width, i64 height, std::uint32_t argb) {
  const Area a = Intersect(Area{x, y, x + width, y + height}, AreaOf(clip_));
  if (a.Empty()) return;
  const std::uint32_t alpha = argb >> 24;
  if (alpha == 0) return;
  const int x0 = static_cast<int>(a.x0);
  const int n = static_cast<int>(a.x1 - a.x0);
  for (int row = static_cast<int>(a.y0); row < a.y1; ++row) {
    std::uint32_t* p = At(x0, row);
    if (alpha == 255) {
      std::fill_n(p, n, argb);
    } else {
      BlendColorRow(p, argb, n);
    }
  }
}

result Canvas::Clear() { return Clear(GetBounds()); }

result Canvas::Clear(const Rectangle& rect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  const Rectangle r = ToRectangle(Intersect(AreaOf(clip_), PixelsOf(rect, scale_)));
  const std::uint32_t argb = background_.GetRGB32();
  for (int row = r.y; row < r.y + r.height; ++row) std::fill_n(At(r.x, row), r.width, argb);
  return E_SUCCESS;
}

result Canvas::SetPixel(const Point& p) {
  if (!IsConstructed()) return E_INVALID_STATE;
  FillClipped(i64{p.x} * scale_, i64{p.y} * scale_, scale_, scale_, foreground_.GetRGB32());
  return E_SUCCESS;
}

result Canvas::GetPixel(const Point& p, Color& color) const {
  if (!IsConstructed()) return E_INVALID_STATE;
  const i64 x = i64{p.x} * scale_, y = i64{p.y} * scale_;
  if (x < drawable_.x || y < drawable_.y || x >= i64{drawable_.x} + drawable_.width ||
      y >= i64{drawable_.y} + drawable_.height)
    return E_OUT_OF_RANGE;
  color = Color::FromRGB32(*At(static_cast<int>(x), static_cast<int>(y)));
  return E_SUCCESS;
}

result Canvas::DrawLine(const Point& from, const Point& to) {
  if (!IsConstructed()) return E_INVALID_STATE;
  const std::uint32_t argb = foreground_.GetRGB32();
  if ((argb >> 24) == 0 || clip_.IsEmpty()) return E_SUCCESS;

  // The pen is a square of lineWidth_ units, pen pixels; a pen at pixel c covers [c - before, c -
  // before + pen). The pen at an end covers the units a pen of the line width covers at 1x there:
  // [(e - unitBefore) s, (e - unitBefore + lineWidth) s), so its centre pixel is (e - unitBefore) s +
  // before, which at scale 1 is e itself.
  const i64 s = scale_;
  const i64 pen = i64{lineWidth_} * s;
  const i64 before = (pen - 1) / 2;
  const i64 after = pen - 1 - before;
  const i64 unitBefore = (lineWidth_ - 1) / 2;
  const i64 fromX = (from.x - unitBefore) * s + before, fromY = (from.y - unitBefore) * s + before;
  const i64 toX = (to.x - unitBefore) * s + before, toY = (to.y - unitBefore) * s + before;
  // Pen positions whose square can touch the clip area.
  const i64 winX0 = clip_.x - after, winX1 = i64{clip_.x} + clip_.width - 1 + before;
  const i64 winY0 = clip_.y - after, winY1 = i64{clip_.y} + clip_.height - 1 + before;

  // The line is walked along its major axis a, step i = 0..da; the minor offset at step i is
  // floor((2 i db + da) / (2 da)), which is Bresenham's choice and hits both ends exactly. The steps
  // that can be visible are found arithmetically, so a line of any length costs only its visible part.
  const i64 dxs = toX - fromX, dys = toY - fromY;
  const bool xMajor = std::llabs(dxs) >= std::llabs(dys);
  const i64 a0 = xMajor ? fromX : fromY, b0 = xMajor ? fromY : fromX;
  const i64 da = std::llabs(xMajor ? dxs : dys), db = std::llabs(xMajor ? dys : dxs);
  const i64 sa = (xMajor ? dxs : dys) >= 0 ? 1 : -1, sb = (xMajor ? dys : dxs) >= 0 ? 1 : -1;
  const i64 aMin = xMajor ? winX0 : winY0, aMax = xMajor ? winX1 : winY1;
  const i64 bMin = xMajor ? winY0 : winX0, bMax = xMajor ? winY1 : winX1;

  i64 iLo = sa > 0 ? aMin - a0 : a0 - aMax;
  i64 iHi = sa > 0 ? aMax - a0 : a0 - aMin;
  iLo = std::max<i64>(iLo, 0);
  iHi = std::min(iHi, da);
  i64 kLo = sb > 0 ? bMin - b0 : b0 - bMax;
  i64 kHi = sb > 0 ? bMax - b0 : b0 - bMin;
  kLo = std::max<i64>(kLo, 0);
  kHi = std::min(kHi, db);
  if (iLo > iHi || kLo > kHi) return E_SUCCESS;
  if (db > 0) {
    typedef __int128 i128;
    // k(i) >= kLo  <=>  i >= ceil((2 da kLo - da) / (2 db))
    const i128 nLo = i128{2} * da * kLo - da;
    const i128 firstI = nLo <= 0 ? 0 : (nLo + 2 * db - 1) / (2 * db);
    // k(i) <= kHi  <=>  2 i db + da < 2 da (kHi + 1)  <=>  i <= ceil(nHi / (2 db)) - 1
    const i128 nHi = i128{2} * da * (kHi + 1) - da;
    const i128 lastI = (nHi + 2 * db - 1) / (2 * db) - 1;
    iLo = std::max<i64>(iLo, static_cast<i64>(std::min<i128>(firstI, i128{da} + 1)));
    iHi = std::min<i64>(iHi, static_cast<i64>(std::max<i128>(lastI, -1)));
    if (iLo > iHi) return E_SUCCESS;
  }

  const i64 twoDa = 2 * da, twoDb = 2 * db;
  i64 k = 0, rem = 0;
  if (da > 0) {
    const __int128 num = __int128{2} * iLo * db + da;
    k = static_cast<i64>(num / twoDa);
    rem = static_cast<i64>(num % twoDa);
  }
  const Area clip = AreaOf(clip_);
  for (i64 i = iLo; i <= iHi; ++i) {
    const i64 a = a0 + sa * i, b = b0 + sb * k;
    const i64 x = xMajor ? a : b, y = xMajor ? b : a;
    if (pen == 1) {  // scale 1, width 1
      if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1) {
        std::uint32_t* p = At(static_cast<int>(x), static_cast<int>(y));
        *p = BlendOver(*p, argb);
      }
    } else {
      FillClipped(x - before, y - before, pen, pen, argb);
    }
    rem += twoDb;
    if (rem >= twoDa && da > 0) {
      rem -= twoDa;
      ++k;
    }
  }
  return E_SUCCESS;
}

result Canvas::DrawRectangle(const Rectangle& rect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (rect.IsEmpty()) return E_SUCCESS;
  const std::uint32_t argb = foreground_.GetRGB32();
  const i64 s = scale_;
  const i64 line = i64{lineWidth_} * s;
  const i64 x = rect.x * s, y = rect.y * s, w = rect.width * s, h = rect.height * s;
  if (2 * line >= w || 2 * line >= h) {
    FillClipped(x, y, w, h, argb);
    return E_SUCCESS;
  }
  FillClipped(x, y, w, line, argb);
  FillClipped(x, y + h - line, w, line, argb);
  FillClipped(x, y + line, line, h - 2 * line, argb);
  FillClipped(x + w - line, y + line, line, h - 2 * line, argb);
  return E_SUCCESS;
}

result Canvas::FillRectangle(const Color& color, const Rectangle& rect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (!rect.IsEmpty()) {
    const i64 s = scale_;
    FillClipped(rect.x * s, rect.y * s, rect.width * s, rect.height * s, color.GetRGB32());
  }
  return E_SUCCESS;
}

void Canvas::FillRoundShape(const Rectangle& unitRect, const Dimension& unitArc, int unitOutline, std::uint32_t argb) {
  if (unitRect.IsEmpty() || (argb >> 24) == 0) return;
  // Laid out in pixels: the rectangle, its corner ellipses and the outline all s times their units, so
  // the corners are as round as the pixels allow. At scale 1 the numbers are the units themselves.
  const i64 s = scale_;
  const i64 rx = unitRect.x * s, ry = unitRect.y * s;
  const i64 w = unitRect.width * s, h = unitRect.height * s;
  const i64 aw = std::clamp<i64>(i64{unitArc.width} * s, 0, w), ah = std::clamp<i64>(i64{unitArc.height} * s, 0, h);
  const i64 outline = i64{unitOutline} * s;
  // The inner shape an outline leaves open: the rectangle moved in by `outline`, its arcs shrunk alike.
  const bool hollow = outline > 0 && 2 * outline < w && 2 * outline < h;
  const i64 iw = hollow ? w - 2 * outline : 0, ih = hollow ? h - 2 * outline : 0;
  const i64 iaw = std::max<i64>(0, aw - 2 * outline), iah = std::max<i64>(0, ah - 2 * outline);

  const i64 first = std::max<i64>(0, i64{clip_.y} - ry);
  const i64 last = std::min<i64>(h, i64{clip_.y} + clip_.height - ry);
  for (i64 row = first; row < last; ++row) {
    const i64 inset = CornerInset(row, h, aw, ah);
    const i64 x0 = rx + inset, x1 = rx + w - inset;  // [x0, x1)
    const i64 y = ry + row;
    const i64 innerRow = row - outline;
    if (!hollow || innerRow < 0 || innerRow >= ih) {
      FillClipped(x0, y, x1 - x0, 1, argb);
      continue;
    }
    const i64 innerInset = CornerInset(innerRow, ih, iaw, iah);
    const i64 ix0 = std::max(x0, rx + outline + innerInset);
    const i64 ix1 = std::min(x1, rx + outline + iw - innerInset);
    FillClipped(x0, y, ix0 - x0, 1, argb);
    FillClipped(ix1, y, x1 - ix1, 1, argb);
  }
}

result Canvas::FillRoundRectangle(const Color& color, const Rectangle& rect, const Dimension& arc) {
  if (!IsConstructed()) return E_INVALID_STATE;
  FillRoundShape(rect, arc, 0, color.GetRGB32());
  return E_SUCCESS;
}

result Canvas::DrawRoundRectangle(const Rectangle& rect, const Dimension& arc) {
  if (!IsConstructed()) return E_INVALID_STATE;
  FillRoundShape(rect, arc, lineWidth_, foreground_.GetRGB32());
  return E_SUCCESS;
}

result Canvas::FillEllipse(const Color& color, const Rectangle& bounds) {
  if (!IsConstructed()) return E_INVALID_STATE;
  FillRoundShape(bounds, Dimension(bounds.width, bounds.height), 0, color.GetRGB32());
  return E_SUCCESS;
}

result Canvas::DrawBitmap(const Point& p, const Bitmap& bitmap) {
  const int bs = bitmap.GetPixelScale();
  const int w = bitmap.GetWidth() / bs, h = bitmap.GetHeight() / bs;
  return DrawBitmap(Rectangle(p.x, p.y, w, h), bitmap, Rectangle(0, 0, w, h));
}

result Canvas::DrawBitmap(const Rectangle& unitDst, const Bitmap& unitBitmap, const Rectangle& unitSrc) {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (!unitBitmap.IsConstructed()) return E_INVALID_ARG;
  if (unitDst.IsEmpty() || unitSrc.IsEmpty()) return E_SUCCESS;
  // From here on in pixels: the destination's at this canvas's scale, the source's at the scale of the
  // bitmap's pixels drawn from (this scale's variant when the bitmap has one).
  const Bitmap& bitmap = unitBitmap.ForPixelScale(scale_);
  const Area dst = PixelsOf(unitDst, scale_);
  const Area src = PixelsOf(unitSrc, bitmap.GetPixelScale());
  const i64 dstW = dst.x1 - dst.x0, dstH = dst.y1 - dst.y0, srcW = src.x1 - src.x0, srcH = src.y1 - src.y0;
  const std::uint32_t* pixels = bitmap.GetPixels();
  const i64 stride = bitmap.GetStride();
  const Area clip = AreaOf(clip_);

  if (dstW == srcW && dstH == srcH) {
    // Trim the source to the bitmap, then the destination to the clip, moving the other side alike.
    i64 sx = src.x0, sy = src.y0, dx = dst.x0, dy = dst.y0, w = srcW, h = srcH;
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = std::min(w, bitmap.GetWidth() - sx);
    h = std::min(h, bitmap.GetHeight() - sy);
    if (dx < clip.x0) { sx += clip.x0 - dx; w -= clip.x0 - dx; dx = clip.x0; }
    if (dy < clip.y0) { sy += clip.y0 - dy; h -= clip.y0 - dy; dy = clip.y0; }
    w = std::min(w, clip.x1 - dx);
    h = std::min(h, clip.y1 - dy);
    if (w <= 0 || h <= 0) return E_SUCCESS;
    for (i64 row = 0; row < h; ++row) {
      const std::uint32_t* s = pixels + (sy + row) * stride + sx;
      BlendRow(At(static_cast<int>(dx), static_cast<int>(dy + row)), s, w);
    }
    return E_SUCCESS;
  }

  // Scaled: each destination pixel takes the source pixel its centre falls on.
  const Area target = Intersect(dst, clip);
  for (i64 y = target.y0; y < target.y1; ++y) {
    const i64 sy = src.y0 + (y - dst.y0) * srcH / dstH;
    if (sy < 0 || sy >= bitmap.GetHeight()) continue;
    std::uint32_t* d = At(static_cast<int>(target.x0), static_cast<int>(y));
    for (i64 x = target.x0; x < target.x1; ++x, ++d) {
      const i64 sx = src.x0 + (x - dst.x0) * srcW / dstW;
      if (sx < 0 || sx >= bitmap.GetWidth()) continue;
      *d = BlendOver(*d, pixels[sy * stride + sx]);
    }
  }
  return E_SUCCESS;
}

result Canvas::Copy(const Point& dst, const Canvas& src, const Rectangle& srcRect) {
  return Copy(Rectangle(dst.x, dst.y, srcRect.width, srcRect.height), src, srcRect);
}

result Canvas::Copy(const Rectangle& unitDst, const Canvas& src, const Rectangle& unitSrcRect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (!src.IsConstructed()) return E_INVALID_ARG;
  if (unitDst.IsEmpty() || unitSrcRect.IsEmpty()) return E_SUCCESS;
  const Area clip = AreaOf(clip_);
  const Area from = AreaOf(src.drawable_);
  // In pixels, each side at its own canvas's scale.
  const Area dst = PixelsOf(unitDst, scale_);
  const Area srcRect = PixelsOf(unitSrcRect, src.scale_);
  const i64 dstW = dst.x1 - dst.x0, dstH = dst.y1 - dst.y0, srcW = srcRect.x1 - srcRect.x0, srcH = srcRect.y1 - srcRect.y0;

  if (dstW == srcW && dstH == srcH) {
    i64 sx = srcRect.x0, sy = srcRect.y0, dx = dst.x0, dy = dst.y0, w = srcW, h = srcH;
    if (sx < from.x0) { dx += from.x0 - sx; w -= from.x0 - sx; sx = from.x0; }
    if (sy < from.y0) { dy += from.y0 - sy; h -= from.y0 - sy; sy = from.y0; }
    w = std::min(w, from.x1 - sx);
    h = std::min(h, from.y1 - sy);
    if (dx < clip.x0) { sx += clip.x0 - dx; w -= clip.x0 - dx; dx = clip.x0; }
    if (dy < clip.y0) { sy += clip.y0 - dy; h -= clip.y0 - dy; dy = clip.y0; }
    w = std::min(w, clip.x1 - dx);
    h = std::min(h, clip.y1 - dy);
    if (w <= 0 || h <= 0) return E_SUCCESS;
    // Rows sharing one buffer are copied in the order that never reads a row already overwritten.
    const bool upwards = std::greater<const std::uint32_t*>()(
        At(static_cast<int>(dx), static_cast<int>(dy)), src.At(static_cast<int>(sx), static_cast<int>(sy)));
    for (i64 n = 0; n < h; ++n) {
      const i64 row = upwards ? h - 1 - n : n;
      std::memmove(At(static_cast<int>(dx), static_cast<int>(dy + row)),
                   src.At(static_cast<int>(sx), static_cast<int>(sy + row)),
                   static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    }
    return E_SUCCESS;
  }

  const Area target = Intersect(dst, clip);
  for (i64 y = target.y0; y < target.y1; ++y) {
    const i64 sy = srcRect.y0 + (y - dst.y0) * srcH / dstH;
    if (sy < from.y0 || sy >= from.y1) continue;
    for (i64 x = target.x0; x < target.x1; ++x) {
      const i64 sx = srcRect.x0 + (x - dst.x0) * srcW / dstW;
      if (sx < from.x0 || sx >= from.x1) continue;
      *At(static_cast<int>(x), static_cast<int>(y)) = *src.At(static_cast<int>(sx), static_cast<int>(sy));
    }
  }
  return E_SUCCESS;
}

result Canvas::DrawText(const Point& p, const Base::String& text) { return DrawText(p, text.ToUtf8()); }

result Canvas::DrawText(const Point& p, const std::string& utf8) {
  if (!IsConstructed()) return E_INVALID_STATE;
  const Font& font = GetFont();
  FontFace* face = font.GetFaceAt(scale_);
  if (face == nullptr) return E_SYSTEM;
  const std::shared_ptr<const TextMask> mask = face->Render(utf8);
  if (!mask) return E_SUCCESS;
  const std::uint32_t argb = foreground_.GetRGB32();
  if ((argb >> 24) == 0) return E_SUCCESS;
  // The text rasterised at s times the size, its line box at the unit position's pixel, moved down so
  // that its baseline lies where the 1x layout puts it (font.GetAscent() units below p): the face's
  // own ascent at that size is rounded up from s times a fraction, never more than s times the 1x one.
  const i64 px = i64{p.x} * scale_;
  const i64 py = i64{p.y} * scale_ + (scale_ == 1 ? 0 : i64{font.GetAscent()} * scale_ - face->Ascent());
  const Area a = Intersect(Area{px, py, px + mask->width, py + mask->height}, AreaOf(clip_));
  for (i64 y = a.y0; y < a.y1; ++y) {
    const std::uint8_t* cover = mask->coverage.data() + (y - py) * mask->width + (a.x0 - px);
    std::uint32_t* d = At(static_cast<int>(a.x0), static_cast<int>(y));
    for (i64 i = 0; i < a.x1 - a.x0; ++i) {
      if (cover[i] != 0) d[i] = BlendOver(d[i], WithCoverage(argb, cover[i]));
    }
  }
  return E_SUCCESS;
}

}}  // namespace Osp::Graphics
