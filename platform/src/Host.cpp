// The installed backend.
#include "host/Host.h"

#include <atomic>

namespace host {

namespace {
std::atomic<Host*> gHost{nullptr};
}

void Host::Set(Host* host) { gHost.store(host); }
Host* Host::Get() { return gHost.load(); }

}  // namespace host
