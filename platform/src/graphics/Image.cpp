#include "Osp/Media/Image.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Osp/Io/Storage.h"
#include "platform/src/graphics/PixelLimits.h"
#include "platform/src/graphics/PngReader.h"

namespace Osp { namespace Media {

namespace {

/// "dir/name@2x.png" for "dir/name.png" and scale 2 (the suffix goes before the last extension of
/// the file name, or at the end when it has none).
std::string VariantPath(const std::string& hostPath, int scale) {
  const std::size_t slash = hostPath.find_last_of('/');
  const std::size_t dot = hostPath.find_last_of('.');
  const std::size_t at = (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? hostPath.size() : dot;
  return hostPath.substr(0, at) + "@" + std::to_string(scale) + "x" + hostPath.substr(at);
}

/// The width and height a PNG file's header gives; false when it is not a readable PNG header.
bool PngSize(const std::string& hostPath, int& width, int& height) {
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char h[24];
  const bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
  std::fclose(f);
  static const unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (!read || std::memcmp(h, kStart, sizeof kStart) != 0) return false;
  auto be32 = [&h](int at) {
    return (static_cast<unsigned long>(h[at]) << 24) | (static_cast<unsigned long>(h[at + 1]) << 16) |
           (static_cast<unsigned long>(h[at + 2]) << 8) | h[at + 3];
  };
  if (be32(16) > 0x7FFFFFFFul || be32(20) > 0x7FFFFFFFul) return false;
  width = static_cast<int>(be32(16));
  height = static_cast<int>(be32(20));
  return true;
}

std::unique_ptr<Graphics::Bitmap> DecodeFile(const std::string& hostPath, int scale) {
  // The reason for a failure is not wanted here: the caller only learns that there is no image.
  Graphics::DecodedPng decoded;
  if (!Graphics::ReadPng(hostPath, decoded, nullptr)) return nullptr;
  auto bitmap = std::make_unique<Graphics::Bitmap>();
  // The decoder's pixels are the bitmap's own format (0xAARRGGBB words): handed over, not copied.
  if (bitmap->Construct(std::move(decoded.argb), decoded.width, decoded.height, scale) != Base::E_SUCCESS)
    return nullptr;
  return bitmap;
}

/// The image at `hostPath` for drawing at `scale`: its "@<scale>x" variant when there is one of exactly
/// `scale` times the image's size, else the nearest smaller variant that is, else the image itself
/// (scale 1). A variant of another size is not taken: it belongs to other artwork.
std::unique_ptr<Graphics::Bitmap> DecodeForScale(const std::string& hostPath, int scale) {
  int width = 0, height = 0;
  if (scale > 1 && PngSize(hostPath, width, height)) {
    for (int k = scale; k >= 2; --k) {
      const std::string variant = VariantPath(hostPath, k);
      int w = 0, h = 0;
      if (!PngSize(variant, w, h) || static_cast<long long>(w) != static_cast<long long>(width) * k ||
          static_cast<long long>(h) != static_cast<long long>(height) * k)
        continue;
      if (std::unique_ptr<Graphics::Bitmap> bitmap = DecodeFile(variant, k)) return bitmap;
    }
  }
  return DecodeFile(hostPath, 1);
}

}  // namespace

Base::result Image::Construct() { return Base::E_SUCCESS; }

Graphics::Bitmap* Image::DecodeN(const Base::String& path, Graphics::BitmapPixelFormat format) const {
  if (format != Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) return nullptr;
  std::string hostPath;
  if (Io::Storage::ToHostPath(path, hostPath) != Base::E_SUCCESS) return nullptr;
  std::unique_ptr<Graphics::Bitmap> bitmap = DecodeForScale(hostPath, Graphics::ScreenPixelScale());
  if (!bitmap) return nullptr;
  bitmap->SetVariantLoader([hostPath](int scale) { return DecodeForScale(hostPath, scale); });
  return bitmap.release();
}

}}  // namespace Osp::Media
