#pragma once
// Source-over compositing of straight-alpha ARGB8888 pixels, in integers with exact rounding.
// Opaque and fully transparent sources, and opaque destinations (the screen), take short paths; the
// general case (translucent over translucent, off-screen canvases) divides by the result's alpha.

#include <cstdint>

namespace Osp { namespace Graphics {

/// round(x / 255) for 0 <= x <= 255 * 255.
inline std::uint32_t Div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t sa = src >> 24;
  if (sa == 255) return src;
  if (sa == 0) return dst;
  const std::uint32_t da = dst >> 24;
  const std::uint32_t inv = 255 - sa;
  if (da == 255) {
    const std::uint32_t r = Div255(((src >> 16) & 255) * sa + ((dst >> 16) & 255) * inv);
    const std::uint32_t g = Div255(((src >> 8) & 255) * sa + ((dst >> 8) & 255) * inv);
    const std::uint32_t b = Div255((src & 255) * sa + (dst & 255) * inv);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
  }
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

/// `argb` with its alpha scaled by coverage / 255 (anti-aliased text and edges).
inline std::uint32_t WithCoverage(std::uint32_t argb, std::uint32_t coverage) {
  return (Div255((argb >> 24) * coverage) << 24) | (argb & 0x00FFFFFFu);
}

}}  // namespace Osp::Graphics
