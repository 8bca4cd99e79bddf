#include "platform/src/graphics/PngWriter.h"

#include <SDL_image.h>

#include <algorithm>

namespace Osp { namespace Graphics {

bool WritePng(const std::uint32_t* argb, int width, int height, int stride, const std::string& hostPath,
              std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "Cannot write \"" + hostPath + "\": " + why;
    return false;
  };
  if (argb == nullptr || width < 1 || height < 1 || stride < width) return fail("no image to write");
  // SDL only reads the pixels here; the const_cast is for its signature.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                            stride * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return fail(SDL_GetError());
  const int rc = IMG_SavePNG(surface, hostPath.c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) return fail(IMG_GetError());
  return true;
}

std::vector<std::uint32_t> ScaleUp2x(const std::uint32_t* argb, int width, int height, int stride) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height * 4);
  const std::size_t outStride = static_cast<std::size_t>(width) * 2;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * 2 * outStride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = argb[static_cast<std::size_t>(y) * stride + x];
      row[2 * x] = p;
      row[2 * x + 1] = p;
    }
    std::copy_n(row, outStride, row + outStride);
  }
  return out;
}

}}  // namespace Osp::Graphics
