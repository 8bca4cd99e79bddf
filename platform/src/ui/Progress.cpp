/*
 * A progress bar that keeps a range and a value and leaves the drawing to Skin.
 */
#include "Osp/Ui/Controls/Progress.h"

#include <algorithm>

#include "Osp/Graphics/Rectangle.h"
#include "platform/src/ui/Skin.h"

namespace Osp { namespace Ui { namespace Controls {

Progress::Progress() = default;

Base::result Progress::SetRange(int minValue, int maxValue) {
  if (minValue > maxValue) return Base::E_INVALID_ARG;
  min_ = minValue;
  max_ = maxValue;
  return Base::E_SUCCESS;
}

void Progress::GetRange(int& minValue, int& maxValue) const {
  minValue = min_;
  maxValue = max_;
}

Base::result Progress::SetValue(int value) {
  // Stored unclamped, since GetValue clamps on reading: 150 in a range of 0 to 100 reads as 100,
  // and as 150 once the range is widened to 200.
  value_ = value;
  return Base::E_SUCCESS;
}

int Progress::GetValue() const { return std::min(std::max(value_, min_), max_); }

void Progress::PaintTo(Graphics::Canvas& screen, int originX, int originY) {
  Skin::DrawProgress(screen, Graphics::Rectangle(originX, originY, GetWidth(), GetHeight()), GetValue(), min_, max_);
}

}}}  // namespace Osp::Ui::Controls
