// The installed backend.
#include "platform/host/Host.h"

#include <atomic>

namespace host {

namespace {
std::atomic<Host*> gHost{nullptr};
}

void Host::Set(Host* host) { gHost.store(host); }
Host* Host::Get() { return gHost.load(); }

}  // namespace host
