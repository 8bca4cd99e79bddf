#pragma once
// A colour with straight (not premultiplied) alpha: 255 is opaque, 0 fully transparent.

#include <cstdint>

#include "Osp/Base/BaseTypes.h"

namespace Osp { namespace Graphics {

// Holds four separate channel bytes and converts them to and from one packed 32-bit pixel;
// FromRGB32 and GetRGB32 are exact inverses, and the packed setter and both comparisons are built
// on them.
class Color {
 public:
  /// Opaque black.
  constexpr Color() = default;
  constexpr Color(Base::byte r, Base::byte g, Base::byte b, Base::byte a = 255) : r_(r), g_(g), b_(b), a_(a) {}
  /// From 0xAARRGGBB.
  static constexpr Color FromRGB32(std::uint32_t argb) {
    // Each cast keeps only the low byte of the shifted value, so no masks are needed: 0x80FF0000
    // >> 16 is 0x80FF, which leaves red 0xFF, and >> 24 leaves alpha 0x80.
    return Color(static_cast<Base::byte>(argb >> 16), static_cast<Base::byte>(argb >> 8),
                 static_cast<Base::byte>(argb), static_cast<Base::byte>(argb >> 24));
  }

  constexpr Base::byte GetRed() const { return r_; }
  constexpr Base::byte GetGreen() const { return g_; }
  constexpr Base::byte GetBlue() const { return b_; }
  constexpr Base::byte GetAlpha() const { return a_; }
  // Leaving out `a` makes the colour opaque; it does not keep the current alpha.
  void SetColorComponents(Base::byte r, Base::byte g, Base::byte b, Base::byte a = 255) {
    r_ = r; g_ = g; b_ = b; a_ = a;
  }
  void SetRed(Base::byte v) { r_ = v; }
  void SetGreen(Base::byte v) { g_ = v; }
  void SetBlue(Base::byte v) { b_ = v; }
  void SetAlpha(Base::byte v) { a_ = v; }

  /// 0xAARRGGBB, the layout of every pixel buffer in this layer.
  constexpr std::uint32_t GetRGB32() const {
    // Widened before shifting because a byte promotes to signed int, where 255 << 24 does not fit.
    return (std::uint32_t{a_} << 24) | (std::uint32_t{r_} << 16) | (std::uint32_t{g_} << 8) | b_;
  }
  // Alpha is replaced too: 0x00FF0000 gives a fully transparent red.
  void SetRGB32(std::uint32_t argb) { *this = FromRGB32(argb); }

  // Alpha counts, so two fully transparent colours with different red values are unequal.
  constexpr bool operator==(const Color& o) const { return GetRGB32() == o.GetRGB32(); }
  constexpr bool operator!=(const Color& o) const { return !(*this == o); }

  // Only declared here, since Color is incomplete inside its own body; each constant needs one
  // definition outside the class.
  static const Color COLOR_WHITE;    ///< (255, 255, 255)
  static const Color COLOR_BLACK;    ///< (0, 0, 0)
  static const Color COLOR_RED;      ///< (255, 0, 0)
  static const Color COLOR_GREEN;    ///< (0, 255, 0)
  static const Color COLOR_BLUE;     ///< (0, 0, 255)
  static const Color COLOR_YELLOW;   ///< (255, 255, 0)
  static const Color COLOR_CYAN;     ///< (0, 255, 255)
  static const Color COLOR_MAGENTA;  ///< (255, 0, 255)
  static const Color COLOR_GREY;     ///< (128, 128, 128)

 private:
  Base::byte r_ = 0;
  Base::byte g_ = 0;
  Base::byte b_ = 0;
  Base::byte a_ = 255;
};

}}  // namespace Osp::Graphics
