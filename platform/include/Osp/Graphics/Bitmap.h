#pragma once
// An image held in memory: ARGB8888 pixels (0xAARRGGBB, straight alpha), row-major, GetStride()
// pixels from one row to the next. Not copyable; owned by whoever constructed or decoded it.
//
// A bitmap has a pixel scale: how many of its pixels make one drawing unit each way. It is 1 unless
// the bitmap was made at another (an image decoded for a 2x or 3x screen from its "@2x" / "@3x" file):
// a canvas takes its coordinates in drawing units, so a 2x bitmap of 1312 x 1216 pixels draws as an
// image of 656 x 608 units, at full detail on a 2x canvas. A decoded image also knows how to get its
// other scales (ForPixelScale), so a canvas of another scale draws from pixels of its own scale.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Graphics/BitmapPixelFormat.h"
#include "Osp/Graphics/Dimension.h"
#include "Osp/Graphics/Rectangle.h"

namespace Osp { namespace Graphics {

class Bitmap : public Base::Object {
 public:
  /// Makes the same image at another pixel scale (null when there is none); see SetVariantLoader.
  using VariantLoader = std::function<std::unique_ptr<Bitmap>(int pixelScale)>;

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
  /// hands its result over this way), `pixelScale` pixels a drawing unit (1 to 8). E_INVALID_ARG when
  /// the size is out of range, is not a whole number of units at that scale, or `argb` does not hold
  /// exactly that many pixels (it is then left as it was).
  Base::result Construct(std::vector<std::uint32_t>&& argb, int width, int height, int pixelScale = 1);

  bool IsConstructed() const { return !pixels_.empty(); }
  /// In pixels; 0 before construction.
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  BitmapPixelFormat GetPixelColorFormat() const { return BITMAP_PIXEL_FORMAT_ARGB8888; }
  /// Pixels per drawing unit each way: the image's size as drawn is GetWidth() / GetPixelScale() by
  /// GetHeight() / GetPixelScale() units.
  int GetPixelScale() const { return scale_; }

  /// Null before construction.
  std::uint32_t* GetPixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const std::uint32_t* GetPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  /// Pixels (not bytes) from one row to the next.
  int GetStride() const { return width_; }

  // ---- framework hooks: the decoder and the canvas use these ----

  /// How to make this image at other pixel scales (the decoder gives a decoded image its file's
  /// variants). Drops a variant already made.
  void SetVariantLoader(VariantLoader loader);
  /// The image at `pixelScale`: this bitmap when it has that scale or knows no other, else the
  /// variant the loader makes for it, made at the first request and kept until another scale is
  /// asked for (one variant at a time); this bitmap when the loader has none. Main thread.
  const Bitmap& ForPixelScale(int pixelScale) const;

 private:
  std::vector<std::uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  int scale_ = 1;
  VariantLoader loader_;
  /// The scale asked of the loader last (0: none yet) and what it gave (null: nothing better).
  mutable int variantScale_ = 0;
  mutable std::unique_ptr<Bitmap> variant_;
};

}}  // namespace Osp::Graphics
