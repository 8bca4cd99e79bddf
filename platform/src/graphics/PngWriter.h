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

/// The frame `scale` times its size (scale >= 1), each pixel a scale x scale block, the window's look at
/// that scale: (scale w) x (scale h), no padding.
std::vector<std::uint32_t> ScaleUp(const std::uint32_t* argb, int width, int height, int stride, int scale);

}}  // namespace Osp::Graphics
