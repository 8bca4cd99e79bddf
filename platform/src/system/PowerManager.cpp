/*
 * Passes the wish to keep the screen on to the host and remembers it in gHeld, which changes only
 * when there is a host.
 */
#include "Osp/System/PowerManager.h"

#include <atomic>

#include "platform/host/Host.h"

namespace Osp { namespace System {

namespace {
std::atomic<bool> gHeld{false};
}

Base::result PowerManager::KeepScreenOnState(bool on, bool dimming) {
  (void)dimming;
  host::Host* h = host::Host::Get();
  if (!h) return Base::E_INVALID_STATE;
  gHeld.store(on);
  h->SetScreenSaverHeld(on);
  return Base::E_SUCCESS;
}

bool PowerManager::IsScreenOnHeld() { return gHeld.load(); }

}}  // namespace Osp::System
