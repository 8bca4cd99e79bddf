/*
 * Keeps the screen's pixel scale in one unlocked global; 0 is stored as 1, 12 as 8.
 */
#include <algorithm>

#include "platform/src/graphics/PixelLimits.h"

namespace Osp { namespace Graphics {

namespace {
int gScreenPixelScale = 1;
}

int ScreenPixelScale() { return gScreenPixelScale; }

void SetScreenPixelScale(int scale) { gScreenPixelScale = std::clamp(scale, 1, kMaxPixelScale); }

}}  // namespace Osp::Graphics
