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

Base::result Bitmap::Construct(std::vector<std::uint32_t>&& argb, int width, int height, int pixelScale) {
  if (IsConstructed()) return Base::E_INVALID_STATE;
  if (!IsAllowedSurfaceSize(width, height) || !IsAllowedPixelScale(pixelScale) || width % pixelScale != 0 ||
      height % pixelScale != 0 ||
      argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return Base::E_INVALID_ARG;
  pixels_ = std::move(argb);
  width_ = width;
  height_ = height;
  scale_ = pixelScale;
  return Base::E_SUCCESS;
}

void Bitmap::SetVariantLoader(VariantLoader loader) {
  loader_ = std::move(loader);
  variantScale_ = 0;
  variant_.reset();
}

const Bitmap& Bitmap::ForPixelScale(int pixelScale) const {
  if (pixelScale == scale_ || !loader_) return *this;
  if (variantScale_ != pixelScale) {
    variant_.reset();  // the old variant goes before the new one is made: one at a time
    variantScale_ = pixelScale;
    std::unique_ptr<Bitmap> made = loader_(pixelScale);
    // Only an image of the same size in drawing units, at a scale other than this one's, is better.
    if (made && made->IsConstructed() && made->scale_ != scale_ &&
        made->width_ / made->scale_ == width_ / scale_ && made->height_ / made->scale_ == height_ / scale_)
      variant_ = std::move(made);
  }
  return variant_ ? *variant_ : *this;
}

}}  // namespace Osp::Graphics
