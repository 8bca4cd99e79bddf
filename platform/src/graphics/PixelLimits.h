#pragma once
// Size limits shared by bitmaps and canvases: large enough for any image the app decodes, small
// enough that width * height * 4 never overflows and a bad size fails instead of exhausting memory.
// The limits hold for the pixels a surface really has (its drawing size times its pixel scale).

namespace Osp { namespace Graphics {

constexpr int kMaxSurfaceSide = 16384;
/// Pixels per drawing unit a canvas or bitmap may have: 1 (the phone screen's own) up to this.
constexpr int kMaxPixelScale = 8;

inline bool IsAllowedSurfaceSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

inline bool IsAllowedPixelScale(int scale) { return scale >= 1 && scale <= kMaxPixelScale; }

/// A surface of width x height drawing units at `scale` pixels per unit fits the limits.
inline bool IsAllowedScaledSize(int width, int height, int scale) {
  return IsAllowedPixelScale(scale) && IsAllowedSurfaceSize(width, height) &&
         width <= kMaxSurfaceSide / scale && height <= kMaxSurfaceSide / scale;
}

/// The pixel scale the screen is drawn at now (1 until the screen says otherwise): canvases made
/// without a scale of their own and images decoded from files take it. Main thread.
int ScreenPixelScale();
/// Set by the screen when the host asks for frames at another scale; clamped to 1..kMaxPixelScale.
void SetScreenPixelScale(int scale);

}}  // namespace Osp::Graphics
