#pragma once
// The design grid: 480 x 800 units, twice the 240 x 400 screen. The screen's pieces, its buttons and
// their touch areas are laid out on it. The sprite sheet is stored at the screen's scale, so the one
// halving below maps a design rectangle to its screen pixels and a design sheet rectangle to its sheet
// pixels alike.

#include "Osp/Graphics/Rectangle.h"

/// Each of x, y, width and height divided by 2 with C++ integer division, which truncates toward
/// zero: -10 becomes -5, -11 becomes -5 (not -6), 147 becomes 73.
constexpr Osp::Graphics::Rectangle DesignToPixels(const Osp::Graphics::Rectangle& design) {
  return Osp::Graphics::Rectangle(design.x / 2, design.y / 2, design.width / 2, design.height / 2);
}
