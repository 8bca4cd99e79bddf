#pragma once
// A horizontal progress bar showing value within [min, max]. Values outside the range are clamped.

#include "Osp/Ui/Control.h"

namespace Osp { namespace Ui { namespace Controls {

class Progress : public Control {
 public:
  Progress();

  /// E_INVALID_ARG (nothing changed) when min > max; the value is clamped into the new range.
  Base::result SetRange(int minValue, int maxValue);
  void GetRange(int& minValue, int& maxValue) const;
  /// Clamped into the range.
  Base::result SetValue(int value);
  int GetValue() const { return value_; }

  // ---- framework hooks ----
  void PaintTo(Graphics::Canvas& screen, int originX, int originY) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

}}}  // namespace Osp::Ui::Controls
