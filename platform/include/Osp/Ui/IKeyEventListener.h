#pragma once
// Keys, delivered on the main thread to the current form's listeners while no popup or message box is
// shown. No long press is raised on the desktop.

#include "Osp/Ui/KeyCode.h"

namespace Osp { namespace Ui {

class Control;

class IKeyEventListener {
 public:
  virtual ~IKeyEventListener() = default;
  virtual void OnKeyPressed(const Control& source, KeyCode keyCode) = 0;
  virtual void OnKeyReleased(const Control& source, KeyCode keyCode) = 0;
  virtual void OnKeyLongPressed(const Control& source, KeyCode keyCode) = 0;
};

}}  // namespace Osp::Ui
