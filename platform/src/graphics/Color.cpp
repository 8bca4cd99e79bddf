#include "Osp/Graphics/Color.h"

namespace Osp { namespace Graphics {

// Constant-initialised (constexpr constructor), so usable from any other static initialiser.
const Color Color::COLOR_WHITE(255, 255, 255);
const Color Color::COLOR_BLACK(0, 0, 0);
const Color Color::COLOR_RED(255, 0, 0);
const Color Color::COLOR_GREEN(0, 255, 0);
const Color Color::COLOR_BLUE(0, 0, 255);
const Color Color::COLOR_YELLOW(255, 255, 0);
const Color Color::COLOR_CYAN(0, 255, 255);
const Color Color::COLOR_MAGENTA(255, 0, 255);
const Color Color::COLOR_GREY(128, 128, 128);

}}  // namespace Osp::Graphics
