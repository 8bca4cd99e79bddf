#pragma once
// A horizontal progress bar showing value within [min, max]. The value is kept as set and read back
// clamped into the range in force, so value and range may be set in either order.

#include "Osp/Ui/Control.h"

namespace Osp { namespace Ui { namespace Controls {

class Progress : public Control {
 public:
  Progress();

  /// E_INVALID_ARG (nothing changed) when min > max.
  Base::result SetRange(int minValue, int maxValue);
  void GetRange(int& minValue, int& maxValue) const;
  Base::result SetValue(int value);
  /// The value clamped into the range.
  int GetValue() const;

  // ---- framework hooks ----
  void PaintTo(Graphics::Canvas& screen, int originX, int originY) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

}}}  // namespace Osp::Ui::Controls
