/*
 * Works out bounds, containment and overlap for rectangles whose right and bottom edges lie
 * outside them, so one at x 0 with width 10 covers columns 0 to 9. Sums of a position and a size
 * are taken in 64 bits, since they can pass the range of int.
 */
#include "Osp/Graphics/Rectangle.h"

#include <algorithm>
#include <cstdint>

namespace Osp { namespace Graphics {

void Rectangle::SetBounds(int newX, int newY, int newWidth, int newHeight) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
}

void Rectangle::SetBounds(const Point& topLeft, const Dimension& size) {
  SetBounds(topLeft.x, topLeft.y, size.width, size.height);
}

bool Rectangle::Contains(const Point& p) const {
  return p.x >= x && p.y >= y && std::int64_t{p.x} < std::int64_t{x} + width &&
         std::int64_t{p.y} < std::int64_t{y} + height;
}

bool Rectangle::IsIntersected(const Rectangle& other) const { return !GetIntersection(other).IsEmpty(); }

Rectangle Rectangle::GetIntersection(const Rectangle& other) const {
  if (IsEmpty() || other.IsEmpty()) return Rectangle();
  const std::int64_t left = std::max(x, other.x);
  const std::int64_t top = std::max(y, other.y);
  const std::int64_t right = std::min(std::int64_t{x} + width, std::int64_t{other.x} + other.width);
  const std::int64_t bottom = std::min(std::int64_t{y} + height, std::int64_t{other.y} + other.height);
  // Rectangles that merely touch share no pixel: x 0 with width 10 and x 10 with width 5 give left
  // 10 and right 10, hence the default rectangle.
  if (right <= left || bottom <= top) return Rectangle();
  // Both sides lie within one of the inputs, so the size fits an int.
  return Rectangle(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top));
}

}}  // namespace Osp::Graphics
