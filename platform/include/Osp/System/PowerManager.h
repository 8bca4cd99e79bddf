#pragma once
// Keeping the screen on: while held, the host's screen saver and display sleep stay off.

#include "Osp/Base/BaseTypes.h"

namespace Osp { namespace System {

class PowerManager {
 public:
  /// `on` true holds the screen on (the desktop cannot keep it bright without dimming, so `dimming` is
  /// accepted and has no further effect); false releases the hold. Calls do not nest: the last call
  /// decides. Main thread. E_INVALID_STATE without a host.
  static Base::result KeepScreenOnState(bool on, bool dimming = true);
  /// Whether the screen is being held on.
  static bool IsScreenOnHeld();
};

}}  // namespace Osp::System
