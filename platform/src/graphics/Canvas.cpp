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
int CornerInset(int row, int height, int arcWidth, int arcHeight) {
  if (arcWidth <= 0 || arcHeight <= 0) return 0;
  const int edge = std::min(row, height - 1 - row);
  const double rx = arcWidth / 2.0;
  const double ry = arcHeight / 2.0;
  const double dy = ry - (edge + 0.5);
  if (dy <= 0.0) return 0;
  const double t = dy / ry;
  const double halfWidth = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
  return static_cast<int>(std::floor(rx - halfWidth + 0.5));
}

}  // namespace

result Canvas::Construct() { return Construct(Rectangle(0, 0, kScreenWidth, kScreenHeight)); }

result Canvas::Construct(const Rectangle& rect) {
  if (IsConstructed()) return E_INVALID_STATE;
  if (!IsAllowedSurfaceSize(rect.width, rect.height)) return E_INVALID_ARG;
  own_.assign(static_cast<std::size_t>(rect.width) * rect.height, 0u);
  return InitView(own_.data(), rect.width, Rectangle(0, 0, rect.width, rect.height), 0, 0, rect.width,
                  rect.height);
}

result Canvas::ConstructOver(Canvas& target, const Rectangle& area) {
  if (IsConstructed()) return E_INVALID_STATE;
  if (!target.IsConstructed() || !IsAllowedSurfaceSize(area.width, area.height)) return E_INVALID_ARG;
  // The target's drawable part, in buffer coordinates: a view never reaches beyond its target.
  const Rectangle region(target.drawable_.x + target.originX_, target.drawable_.y + target.originY_,
                         target.drawable_.width, target.drawable_.height);
  return InitView(target.base_, target.stride_, region, i64{target.originX_} + area.x,
                  i64{target.originY_} + area.y, area.width, area.height);
}

result Canvas::ConstructOver(Bitmap& bitmap) {
  if (!bitmap.IsConstructed()) return E_INVALID_ARG;
  return ConstructOver(bitmap.GetPixels(), bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetStride());
}

result Canvas::ConstructOver(std::uint32_t* pixels, int width, int height, int stride) {
  if (IsConstructed()) return E_INVALID_STATE;
  if (pixels == nullptr || !IsAllowedSurfaceSize(width, height) || stride < width) return E_INVALID_ARG;
  return InitView(pixels, stride, Rectangle(0, 0, width, height), 0, 0, width, height);
}

result Canvas::InitView(std::uint32_t* base, int stride, const Rectangle& region, i64 originX, i64 originY,
                        int width, int height) {
  const Area local = Intersect(Area{region.x - originX, region.y - originY, region.x - originX + region.width,
                                    region.y - originY + region.height},
                               Area{0, 0, width, height});
  base_ = base;
  stride_ = stride;
  width_ = width;
  height_ = height;
  drawable_ = ToRectangle(local);
  // With a drawable part, the origin lies within 16384 pixels of the buffer, so it fits an int.
  originX_ = drawable_.IsEmpty() ? 0 : static_cast<int>(originX);
  originY_ = drawable_.IsEmpty() ? 0 : static_cast<int>(originY);
  clip_ = drawable_;
  return E_SUCCESS;
}

std::uint32_t* Canvas::GetPixels() {
  return (IsConstructed() && drawable_ == GetBounds()) ? At(0, 0) : nullptr;
}

const std::uint32_t* Canvas::GetPixels() const {
  return (IsConstructed() && drawable_ == GetBounds()) ? At(0, 0) : nullptr;
}

result Canvas::SetClipBounds(const Rectangle& rect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  clip_ = rect.IsEmpty() ? drawable_ : drawable_.GetIntersection(rect);
  return E_SUCCESS;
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
  const Rectangle r = clip_.GetIntersection(rect);
  const std::uint32_t argb = background_.GetRGB32();
  for (int row = r.y; row < r.y + r.height; ++row) std::fill_n(At(r.x, row), r.width, argb);
  return E_SUCCESS;
}

result Canvas::SetPixel(const Point& p) {
  if (!IsConstructed()) return E_INVALID_STATE;
  FillClipped(p.x, p.y, 1, 1, foreground_.GetRGB32());
  return E_SUCCESS;
}

result Canvas::GetPixel(const Point& p, Color& color) const {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (!drawable_.Contains(p)) return E_OUT_OF_RANGE;
  color = Color::FromRGB32(*At(p.x, p.y));
  return E_SUCCESS;
}

result Canvas::DrawLine(const Point& from, const Point& to) {
  if (!IsConstructed()) return E_INVALID_STATE;
  const std::uint32_t argb = foreground_.GetRGB32();
  if ((argb >> 24) == 0 || clip_.IsEmpty()) return E_SUCCESS;

  // The pen is a square of lineWidth_ pixels; a pen at c covers [c - before, c - before + pen).
  const i64 pen = lineWidth_;
  const i64 before = (pen - 1) / 2;
  const i64 after = pen - 1 - before;
  // Pen positions whose square can touch the clip area.
  const i64 winX0 = clip_.x - after, winX1 = i64{clip_.x} + clip_.width - 1 + before;
  const i64 winY0 = clip_.y - after, winY1 = i64{clip_.y} + clip_.height - 1 + before;

  // The line is walked along its major axis a, step i = 0..da; the minor offset at step i is
  // floor((2 i db + da) / (2 da)), which is Bresenham's choice and hits both ends exactly. The steps
  // that can be visible are found arithmetically, so a line of any length costs only its visible part.
  const i64 dxs = i64{to.x} - from.x, dys = i64{to.y} - from.y;
  const bool xMajor = std::llabs(dxs) >= std::llabs(dys);
  const i64 a0 = xMajor ? from.x : from.y, b0 = xMajor ? from.y : from.x;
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
    if (pen == 1) {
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
  const i64 line = lineWidth_;
  const i64 x = rect.x, y = rect.y, w = rect.width, h = rect.height;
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
  if (!rect.IsEmpty()) FillClipped(rect.x, rect.y, rect.width, rect.height, color.GetRGB32());
  return E_SUCCESS;
}

void Canvas::FillRoundShape(const Rectangle& rect, const Dimension& arc, int outline, std::uint32_t argb) {
  if (rect.IsEmpty() || (argb >> 24) == 0) return;
  const int w = rect.width, h = rect.height;
  const int aw = std::clamp(arc.width, 0, w), ah = std::clamp(arc.height, 0, h);
  // The inner shape an outline leaves open: the rectangle moved in by `outline`, its arcs shrunk alike.
  const bool hollow = outline > 0 && 2 * i64{outline} < w && 2 * i64{outline} < h;
  const int iw = hollow ? w - 2 * outline : 0, ih = hollow ? h - 2 * outline : 0;
  const int iaw = std::max(0, aw - 2 * outline), iah = std::max(0, ah - 2 * outline);

  const i64 first = std::max<i64>(0, i64{clip_.y} - rect.y);
  const i64 last = std::min<i64>(h, i64{clip_.y} + clip_.height - rect.y);
  for (i64 r = first; r < last; ++r) {
    const int row = static_cast<int>(r);
    const int inset = CornerInset(row, h, aw, ah);
    const i64 x0 = i64{rect.x} + inset, x1 = i64{rect.x} + w - inset;  // [x0, x1)
    const i64 y = i64{rect.y} + row;
    const int innerRow = row - outline;
    if (!hollow || innerRow < 0 || innerRow >= ih) {
      FillClipped(x0, y, x1 - x0, 1, argb);
      continue;
    }
    const int innerInset = CornerInset(innerRow, ih, iaw, iah);
    const i64 ix0 = std::max(x0, i64{rect.x} + outline + innerInset);
    const i64 ix1 = std::min(x1, i64{rect.x} + outline + iw - innerInset);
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
  return DrawBitmap(Rectangle(p.x, p.y, bitmap.GetWidth(), bitmap.GetHeight()), bitmap,
                    Rectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
}

result Canvas::DrawBitmap(const Rectangle& dst, const Bitmap& bitmap, const Rectangle& src) {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (!bitmap.IsConstructed()) return E_INVALID_ARG;
  if (dst.IsEmpty() || src.IsEmpty()) return E_SUCCESS;
  const std::uint32_t* pixels = bitmap.GetPixels();
  const int stride = bitmap.GetStride();
  const Area clip = AreaOf(clip_);

  if (dst.width == src.width && dst.height == src.height) {
    // Trim the source to the bitmap, then the destination to the clip, moving the other side alike.
    i64 sx = src.x, sy = src.y, dx = dst.x, dy = dst.y, w = src.width, h = src.height;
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
  const Area target = Intersect(AreaOf(dst), clip);
  for (i64 y = target.y0; y < target.y1; ++y) {
    const i64 sy = src.y + (y - dst.y) * src.height / dst.height;
    if (sy < 0 || sy >= bitmap.GetHeight()) continue;
    std::uint32_t* d = At(static_cast<int>(target.x0), static_cast<int>(y));
    for (i64 x = target.x0; x < target.x1; ++x, ++d) {
      const i64 sx = src.x + (x - dst.x) * src.width / dst.width;
      if (sx < 0 || sx >= bitmap.GetWidth()) continue;
      *d = BlendOver(*d, pixels[sy * stride + sx]);
    }
  }
  return E_SUCCESS;
}

result Canvas::Copy(const Point& dst, const Canvas& src, const Rectangle& srcRect) {
  return Copy(Rectangle(dst.x, dst.y, srcRect.width, srcRect.height), src, srcRect);
}

result Canvas::Copy(const Rectangle& dst, const Canvas& src, const Rectangle& srcRect) {
  if (!IsConstructed()) return E_INVALID_STATE;
  if (!src.IsConstructed()) return E_INVALID_ARG;
  if (dst.IsEmpty() || srcRect.IsEmpty()) return E_SUCCESS;
  const Area clip = AreaOf(clip_);
  const Area from = AreaOf(src.drawable_);

  if (dst.width == srcRect.width && dst.height == srcRect.height) {
    i64 sx = srcRect.x, sy = srcRect.y, dx = dst.x, dy = dst.y, w = srcRect.width, h = srcRect.height;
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

  const Area target = Intersect(AreaOf(dst), clip);
  for (i64 y = target.y0; y < target.y1; ++y) {
    const i64 sy = srcRect.y + (y - dst.y) * srcRect.height / dst.height;
    if (sy < from.y0 || sy >= from.y1) continue;
    for (i64 x = target.x0; x < target.x1; ++x) {
      const i64 sx = srcRect.x + (x - dst.x) * srcRect.width / dst.width;
      if (sx < from.x0 || sx >= from.x1) continue;
      *At(static_cast<int>(x), static_cast<int>(y)) = *src.At(static_cast<int>(sx), static_cast<int>(sy));
    }
  }
  return E_SUCCESS;
}

result Canvas::DrawText(const Point& p, const Base::String& text) { return DrawText(p, text.ToUtf8()); }

result Canvas::DrawText(const Point& p, const std::string& utf8) {
  if (!IsConstructed()) return E_INVALID_STATE;
  FontFace* face = GetFont().GetFace();
  if (face == nullptr) return E_SYSTEM;
  const std::shared_ptr<const TextMask> mask = face->Render(utf8);
  if (!mask) return E_SUCCESS;
  const std::uint32_t argb = foreground_.GetRGB32();
  if ((argb >> 24) == 0) return E_SUCCESS;
  const Area a = Intersect(Area{p.x, p.y, i64{p.x} + mask->width, i64{p.y} + mask->height}, AreaOf(clip_));
  for (i64 y = a.y0; y < a.y1; ++y) {
    const std::uint8_t* cover = mask->coverage.data() + (y - p.y) * mask->width + (a.x0 - p.x);
    std::uint32_t* d = At(static_cast<int>(a.x0), static_cast<int>(y));
    for (i64 i = 0; i < a.x1 - a.x0; ++i) {
      if (cover[i] != 0) d[i] = BlendOver(d[i], WithCoverage(argb, cover[i]));
    }
  }
  return E_SUCCESS;
}

}}  // namespace Osp::Graphics
