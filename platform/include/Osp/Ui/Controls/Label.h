#pragma once
// Static text, wrapped at word boundaries inside the label's rectangle; '\n' starts a new line.

#include "Osp/Ui/Control.h"

namespace Osp { namespace Ui { namespace Controls {

class Label : public Control {
 public:
  Label();

  void SetText(const Base::String& text) { text_ = text; }
  Base::String GetText() const { return text_; }
  /// Text alignment: false left-aligned (the default), true centred.
  void SetCentered(bool centered) { centered_ = centered; }

  // ---- framework hooks ----
  void PaintTo(Graphics::Canvas& screen, int originX, int originY) override;

 private:
  Base::String text_;
  bool centered_ = false;
};

}}}  // namespace Osp::Ui::Controls
