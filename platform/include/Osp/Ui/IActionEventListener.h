#pragma once
// A button was tapped (pressed and released inside it while enabled); main thread.

namespace Osp { namespace Ui {

class Control;

class IActionEventListener {
 public:
  virtual ~IActionEventListener() = default;
  virtual void OnActionPerformed(const Control& source, int actionId) = 0;
};

}}  // namespace Osp::Ui
