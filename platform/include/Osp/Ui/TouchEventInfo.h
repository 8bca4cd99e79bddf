#pragma once
// Where the current finger went down and where it is now, in the receiving control's coordinates.

#include "Osp/Base/Object.h"

namespace Osp { namespace Ui {

enum TouchStatus {
  TOUCH_PRESSED = 0,
  TOUCH_LONG_PRESSED,
  TOUCH_RELEASED,
  TOUCH_MOVED,
  TOUCH_DOUBLE_PRESSED,
  TOUCH_FOCUS_IN,
  TOUCH_FOCUS_OUT,
};

class TouchEventInfo : public Base::Object {
 public:
  TouchEventInfo(TouchStatus status, int startX, int startY, int currentX, int currentY)
      : status_(status), startX_(startX), startY_(startY), currentX_(currentX), currentY_(currentY) {}

  TouchStatus GetTouchStatus() const { return status_; }
  int GetStartX() const { return startX_; }
  int GetStartY() const { return startY_; }
  int GetCurrentX() const { return currentX_; }
  int GetCurrentY() const { return currentY_; }

 private:
  TouchStatus status_;
  int startX_, startY_;
  int currentX_, currentY_;
};

}}  // namespace Osp::Ui
