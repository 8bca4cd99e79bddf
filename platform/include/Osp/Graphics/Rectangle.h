#pragma once
// An axis-aligned area in pixels: the columns x .. x+width-1 and rows y .. y+height-1. A width or
// height of 0 or less is empty. The arithmetic is done in 64 bits where it could overflow, so huge
// coordinates give correct (empty or clipped) answers instead of wrapping.

#include "Osp/Graphics/Dimension.h"
#include "Osp/Graphics/Point.h"

namespace Osp { namespace Graphics {

class Rectangle {
 public:
  constexpr Rectangle() = default;
  constexpr Rectangle(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
  constexpr Rectangle(const Point& topLeft, const Dimension& size)
      : x(topLeft.x), y(topLeft.y), width(size.width), height(size.height) {}

  void SetBounds(int newX, int newY, int newWidth, int newHeight);
  void SetBounds(const Point& topLeft, const Dimension& size);
  void SetPosition(int newX, int newY) { x = newX; y = newY; }
  void SetPosition(const Point& p) { x = p.x; y = p.y; }
  void SetSize(int newWidth, int newHeight) { width = newWidth; height = newHeight; }
  void SetSize(const Dimension& d) { width = d.width; height = d.height; }

  /// True for x <= p.x < x + width and y <= p.y < y + height: the right and bottom edges are outside.
  bool Contains(const Point& p) const;
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  /// Whether the two areas share at least one pixel.
  bool IsIntersected(const Rectangle& other) const;
  /// The shared area; an empty rectangle (width and height 0) when there is none.
  Rectangle GetIntersection(const Rectangle& other) const;

  Point GetTopLeft() const { return Point(x, y); }
  /// The corner just past the area: (x + width, y + height).
  Point GetBottomRight() const { return Point(x + width, y + height); }
  Point GetCenter() const { return Point(x + width / 2, y + height / 2); }
  Dimension GetSize() const { return Dimension(width, height); }

  constexpr bool operator==(const Rectangle& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  constexpr bool operator!=(const Rectangle& o) const { return !(*this == o); }

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

}}  // namespace Osp::Graphics
