#pragma once
// Pixel layouts a bitmap can be asked for. This layer stores every bitmap as ARGB8888; asking for
// another layout is refused (E_INVALID_ARG), never silently converted.

namespace Osp { namespace Graphics {

enum BitmapPixelFormat {
  BITMAP_PIXEL_FORMAT_MIN = 0,
  BITMAP_PIXEL_FORMAT_RGB565 = 1,
  /// 32 bits a pixel, 0xAARRGGBB in a native-endian uint32_t, straight alpha.
  BITMAP_PIXEL_FORMAT_ARGB8888 = 2,
  BITMAP_PIXEL_FORMAT_R8G8B8A8 = 3,
  BITMAP_PIXEL_FORMAT_MAX = 4,
};

}}  // namespace Osp::Graphics
