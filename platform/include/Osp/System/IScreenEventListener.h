#pragma once
// Told when the display is switched on or off. The desktop never switches it, so neither is raised.

namespace Osp { namespace System {

class IScreenEventListener {
 public:
  virtual ~IScreenEventListener() = default;
  virtual void OnScreenOn() = 0;
  virtual void OnScreenOff() = 0;
};

}}  // namespace Osp::System
