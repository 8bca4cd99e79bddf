#include "Osp/Media/Image.h"

#include <memory>
#include <string>
#include <utility>

#include "Osp/Io/Storage.h"
#include "platform/src/graphics/PngReader.h"

namespace Osp { namespace Media {

Base::result Image::Construct() { return Base::E_SUCCESS; }

Graphics::Bitmap* Image::DecodeN(const Base::String& path, Graphics::BitmapPixelFormat format) const {
  if (format != Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) return nullptr;
  std::string hostPath;
  if (Io::Storage::ToHostPath(path, hostPath) != Base::E_SUCCESS) return nullptr;
  // The reason for a failure is not wanted here: the caller only learns that there is no image.
  Graphics::DecodedPng decoded;
  if (!Graphics::ReadPng(hostPath, decoded, nullptr)) return nullptr;
  auto bitmap = std::make_unique<Graphics::Bitmap>();
  // The decoder's pixels are the bitmap's own format (0xAARRGGBB words): handed over, not copied.
  const Base::result r = bitmap->Construct(std::move(decoded.argb), decoded.width, decoded.height);
  return r == Base::E_SUCCESS ? bitmap.release() : nullptr;
}

}}  // namespace Osp::Media
