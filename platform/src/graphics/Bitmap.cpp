/*
 * Gives a bitmap its pixel storage, zero-filled, copied from a caller's buffer or taken over from
 * a vector. The pixels end up tightly packed, width values per row, whatever the source stride
 * was. Each route refuses a bitmap that is already constructed and sizes that IsAllowedSurfaceSize
 * rejects.
 */
#include "Osp/Graphics/Bitmap.h"

#include <algorithm>
#include <utility>

#include "platform/src/graphics/PixelLimits.h"

namespace Osp { namespace Graphics {

Base::result Bitmap::Construct(const Dimension& size, BitmapPixelFormat format) {
  if (IsConstructed()) return Base::E_INVALID_STATE;
  if (format != BITMAP_PIXEL_FORMAT_ARGB8888 || !IsAllowedSurfaceSize(size.width, size.height)) {
    return Base::E_INVALID_ARG;
  }
  pixels_.assign(static_cast<std::size_t>(size.width) * size.height, 0u);
  width_ = size.width;
  height_ = size.height;
  return Base::E_SUCCESS;
}

Base::result Bitmap::Construct(const Rectangle& rect) {
  return Construct(Dimension(rect.width, rect.height), BITMAP_PIXEL_FORMAT_ARGB8888);
}

// Stride counts pixels, not bytes. With width 3 and stride 4, row 2 is read from argb + 8 and
// written at index 6, dropping the padding.
Base::result Bitmap::Construct(const std::uint32_t* argb, int width, int height, int stride) {
  if (argb == nullptr || stride < width) return Base::E_INVALID_ARG;
  const Base::result r = Construct(Dimension(width, height), BITMAP_PIXEL_FORMAT_ARGB8888);
  if (r != Base::E_SUCCESS) return r;
  for (int y = 0; y < height; ++y) {
    std::copy_n(argb + static_cast<std::ptrdiff_t>(y) * stride, width,
                pixels_.data() + static_cast<std::ptrdiff_t>(y) * width);
  }
  return Base::E_SUCCESS;
}

// The vector must hold exactly width * height pixels. It is moved from only after the checks, so
// on failure the caller still has its contents.
Base::result Bitmap::Construct(std::vector<std::uint32_t>&& argb, int width, int height) {
  if (IsConstructed()) return Base::E_INVALID_STATE;
  if (!IsAllowedSurfaceSize(width, height) ||
      argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return Base::E_INVALID_ARG;
  pixels_ = std::move(argb);
  width_ = width;
  height_ = height;
  return Base::E_SUCCESS;
}

}}  // namespace Osp::Graphics
