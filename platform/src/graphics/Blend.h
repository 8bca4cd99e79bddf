#pragma once
// Source-over compositing of straight-alpha ARGB8888 pixels, in integers with exact rounding.
// Opaque and fully transparent sources, and opaque destinations (the screen), take short paths; the
// general case (translucent over translucent, off-screen canvases) divides by the result's alpha.

#include <cstdint>
#include <cstring>

namespace Osp { namespace Graphics {

/// round(x / 255) for 0 <= x <= 255 * 255.
inline std::uint32_t Div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

/// Div255 on the two 16-bit lanes of x at once (red and blue, or green alone); exact, since a lane
/// never exceeds 255 * 255 + 128 + 255 and so never carries into the other.
inline std::uint32_t Div255Lanes(std::uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

/// A translucent colour (alpha sa, 0 < sa < 255) over an opaque pixel: the screen's common case.
/// `srcRB` and `srcG` are the colour's 0x00RR00BB and 0x000000GG lanes already multiplied by sa.
inline std::uint32_t BlendOverOpaque(std::uint32_t dst, std::uint32_t srcRB, std::uint32_t srcG, std::uint32_t inv) {
  const std::uint32_t rb = Div255Lanes(srcRB + (dst & 0x00FF00FFu) * inv);
  const std::uint32_t g = Div255Lanes(srcG + ((dst >> 8) & 0xFFu) * inv);
  return 0xFF000000u | rb | (g << 8);
}

inline std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t sa = src >> 24;
  if (sa == 255) return src;
  if (sa == 0) return dst;
  const std::uint32_t da = dst >> 24;
  const std::uint32_t inv = 255 - sa;
  if (da == 255) return BlendOverOpaque(dst, (src & 0x00FF00FFu) * sa, ((src >> 8) & 0xFFu) * sa, inv);
  // Weights in 1/65025 units: the source's sa * 255, the destination's da * (255 - sa).
  const std::uint32_t ws = sa * 255;
  const std::uint32_t wd = da * inv;
  const std::uint32_t wa = ws + wd;  // the result's alpha * 255, > 0 because sa > 0
  const std::uint32_t half = wa / 2;
  const std::uint32_t r = (((src >> 16) & 255) * ws + ((dst >> 16) & 255) * wd + half) / wa;
  const std::uint32_t g = (((src >> 8) & 255) * ws + ((dst >> 8) & 255) * wd + half) / wa;
  const std::uint32_t b = ((src & 255) * ws + (dst & 255) * wd + half) / wa;
  const std::uint32_t a = Div255(wa);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

/// Source-over of a row of `n` bitmap pixels onto `dst`. Runs of opaque pixels (most of any sprite)
/// are copied as blocks; transparent ones are skipped.
inline void BlendRow(std::uint32_t* dst, const std::uint32_t* src, long long n) {
  long long i = 0;
  while (i < n) {
    const std::uint32_t a = src[i] >> 24;
    if (a == 255) {
      long long j = i + 1;
      while (j < n && (src[j] >> 24) == 255) ++j;
      std::memcpy(dst + i, src + i, static_cast<std::size_t>(j - i) * sizeof(std::uint32_t));
      i = j;
    } else {
      if (a != 0) dst[i] = BlendOver(dst[i], src[i]);
      ++i;
    }
  }
}

/// Source-over of one translucent colour (0 < alpha < 255) over a row of `n` pixels.
inline void BlendColorRow(std::uint32_t* dst, std::uint32_t argb, long long n) {
  const std::uint32_t sa = argb >> 24;
  const std::uint32_t inv = 255 - sa;
  const std::uint32_t srcRB = (argb & 0x00FF00FFu) * sa;
  const std::uint32_t srcG = ((argb >> 8) & 0xFFu) * sa;
  // An opaque row (the screen's) takes a branch-free loop the compiler can vectorise.
  std::uint32_t all = 0xFFFFFFFFu;
  for (long long i = 0; i < n; ++i) all &= dst[i];
  if ((all >> 24) == 255) {
    for (long long i = 0; i < n; ++i) dst[i] = BlendOverOpaque(dst[i], srcRB, srcG, inv);
    return;
  }
  for (long long i = 0; i < n; ++i) {
    const std::uint32_t d = dst[i];
    dst[i] = (d >> 24) == 255 ? BlendOverOpaque(d, srcRB, srcG, inv) : BlendOver(d, argb);
  }
}

/// `argb` with its alpha scaled by coverage / 255 (anti-aliased text and edges).
inline std::uint32_t WithCoverage(std::uint32_t argb, std::uint32_t coverage) {
  return (Div255((argb >> 24) * coverage) << 24) | (argb & 0x00FFFFFFu);
}

}}  // namespace Osp::Graphics
