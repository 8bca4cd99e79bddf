#pragma once
// An image held in memory: ARGB8888 pixels (0xAARRGGBB, straight alpha), row-major, GetStride()
// pixels from one row to the next. Not copyable; owned by whoever constructed or decoded it.

#include <cstdint>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Graphics/BitmapPixelFormat.h"
#include "Osp/Graphics/Dimension.h"
#include "Osp/Graphics/Rectangle.h"

namespace Osp { namespace Graphics {

class Bitmap : public Base::Object {
 public:
  Bitmap() = default;
  ~Bitmap() override = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  /// A bitmap of that size, every pixel transparent black (0x00000000). E_INVALID_ARG for a size
  /// below 1 x 1 or above 16384 in either direction, or a format other than ARGB8888;
  /// E_INVALID_STATE when already constructed.
  Base::result Construct(const Dimension& size, BitmapPixelFormat format);
  /// The same with the rectangle's size (its position is not used), ARGB8888.
  Base::result Construct(const Rectangle& rect);
  /// A copy of `width` x `height` ARGB8888 pixels read `stride` pixels apart.
  Base::result Construct(const std::uint32_t* argb, int width, int height, int stride);
  /// Takes over `width` x `height` ARGB8888 pixels, row-major without padding, with no copy (a decoder
  /// hands its result over this way). E_INVALID_ARG when the size is out of range or `argb` does not
  /// hold exactly that many pixels (it is then left as it was).
  Base::result Construct(std::vector<std::uint32_t>&& argb, int width, int height);

  bool IsConstructed() const { return !pixels_.empty(); }
  /// 0 before construction.
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  BitmapPixelFormat GetPixelColorFormat() const { return BITMAP_PIXEL_FORMAT_ARGB8888; }

  /// Null before construction.
  std::uint32_t* GetPixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const std::uint32_t* GetPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  /// Pixels (not bytes) from one row to the next.
  int GetStride() const { return width_; }

 private:
  std::vector<std::uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};

}}  // namespace Osp::Graphics
