#pragma once
// A size in pixels. Nothing forbids negative values; drawing treats them as empty.

namespace Osp { namespace Graphics {

class Dimension {
 public:
  constexpr Dimension() = default;
  constexpr Dimension(int width, int height) : width(width), height(height) {}

  void SetSize(int newWidth, int newHeight) { width = newWidth; height = newHeight; }

  constexpr bool operator==(const Dimension& o) const { return width == o.width && height == o.height; }
  constexpr bool operator!=(const Dimension& o) const { return !(*this == o); }

  int width = 0;
  int height = 0;
};

}}  // namespace Osp::Graphics
