#pragma once
// Touches on a control, delivered on the main thread. Points are in the control's coordinates (for the
// full-screen form: screen pixels, 240 x 400). Pressed, Moved and Released are raised; the desktop
// raises no long press, double press or focus events.

#include "Osp/Ui/TouchEventInfo.h"

namespace Osp { namespace Graphics { class Point; } }

namespace Osp { namespace Ui {

class Control;

class ITouchEventListener {
 public:
  virtual ~ITouchEventListener() = default;
  virtual void OnTouchPressed(const Control& source, const Graphics::Point& currentPosition,
                              const TouchEventInfo& touchInfo) = 0;
  virtual void OnTouchLongPressed(const Control& source, const Graphics::Point& currentPosition,
                                  const TouchEventInfo& touchInfo) = 0;
  virtual void OnTouchReleased(const Control& source, const Graphics::Point& currentPosition,
                               const TouchEventInfo& touchInfo) = 0;
  virtual void OnTouchMoved(const Control& source, const Graphics::Point& currentPosition,
                            const TouchEventInfo& touchInfo) = 0;
  virtual void OnTouchDoublePressed(const Control& source, const Graphics::Point& currentPosition,
                                    const TouchEventInfo& touchInfo) = 0;
  virtual void OnTouchFocusIn(const Control& source, const Graphics::Point& currentPosition,
                              const TouchEventInfo& touchInfo) = 0;
  virtual void OnTouchFocusOut(const Control& source, const Graphics::Point& currentPosition,
                               const TouchEventInfo& touchInfo) = 0;
};

}}  // namespace Osp::Ui
