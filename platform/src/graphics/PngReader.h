#pragma once
// PNG files decoded with libpng into ARGB8888 pixels. Needs no display; prints nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace Osp { namespace Graphics {

struct DecodedPng {
  int width = 0;
  int height = 0;
  /// width * height pixels, 0xAARRGGBB with straight (not premultiplied) alpha, no padding.
  std::vector<std::uint32_t> argb;
};

/// Decodes the PNG file at `hostPath`. Every colour type comes out as 8-bit RGBA: palettes and grey
/// are expanded, 16-bit samples keep their high byte, a tRNS chunk becomes alpha, images without one
/// are opaque; interlaced files are de-interlaced. No gamma or colour-space conversion is applied.
/// Images wider or taller than 16384 pixels are refused before any pixel memory is allocated, and so
/// are a chunk longer than the rest of the file and a size of more pixels than the file's image
/// data could inflate to: what is allocated stays in proportion to the file.
/// False with a one-line reason naming the file in `error` (when given); `image` is then left empty.
bool ReadPng(const std::string& hostPath, DecodedPng& image, std::string* error);

}}  // namespace Osp::Graphics
