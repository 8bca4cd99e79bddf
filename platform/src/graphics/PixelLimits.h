#pragma once
// Size limits shared by bitmaps and canvases: large enough for any image the app decodes, small
// enough that width * height * 4 never overflows and a bad size fails instead of exhausting memory.

namespace Osp { namespace Graphics {

constexpr int kMaxSurfaceSide = 16384;

inline bool IsAllowedSurfaceSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

}}  // namespace Osp::Graphics
