#pragma once
// A position in pixels on a canvas or the screen; x grows to the right, y downwards.

namespace Osp { namespace Graphics {

class Point {
 public:
  constexpr Point() = default;
  constexpr Point(int x, int y) : x(x), y(y) {}

  void SetPosition(int newX, int newY) { x = newX; y = newY; }
  void SetPosition(const Point& p) { *this = p; }

  constexpr bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Point& o) const { return !(*this == o); }

  int x = 0;
  int y = 0;
};

}}  // namespace Osp::Graphics
