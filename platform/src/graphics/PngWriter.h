#pragma once
// PNG files of ARGB8888 frames, for snapshots and screenshots, written with libpng. Needs no display.

#include <cstdint>
#include <string>
#include <vector>

namespace Osp { namespace Graphics {

/// Writes `width` x `height` pixels (0xAARRGGBB, `stride` pixels a row) to `hostPath` as an 8-bit RGBA
/// PNG (libpng's default compression). The file is written beside the target and renamed over it when
/// complete: on failure the target is left as it was. False with a one-line reason naming the file in
/// `error` (when given); prints nothing.
bool WritePng(const std::uint32_t* argb, int width, int height, int stride, const std::string& hostPath,
              std::string* error);

/// The frame at twice its size, each pixel a 2 x 2 block (the window's look at 2x): 2w x 2h, no padding.
std::vector<std::uint32_t> ScaleUp2x(const std::uint32_t* argb, int width, int height, int stride);

}}  // namespace Osp::Graphics
