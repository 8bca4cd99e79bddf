/*
 * Runs a thread that sleeps in poll on two descriptors, the instance listener and the read end of
 * a stop pipe. Requests on the first are handed to the main thread; a byte on the second, written
 * by the destructor, ends the loop.
 */
#include "app/desktop/RaiseWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "Osp/Base/Runtime/MainThread.h"
#include "platform/host/Host.h"

bool RaiseWatcher::Start(const Osp::Io::StorageConfig& places, const Osp::Io::StorageLock& held) {
  if (Osp::Base::IsFailed(listener_.Listen(places, held))) return false;
  if (pipe2(stop_, O_CLOEXEC) != 0) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void RaiseWatcher::Run() {
  for (;;) {
    pollfd fds[2] = {{listener_.Descriptor(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is tested first, so a pending request cannot delay the join.
    if (fds[1].revents) return;
    if (fds[0].revents && listener_.Poll() > 0) {
      // The host is the main thread's: the raise is carried there, between other events.
      Osp::Base::Runtime::MainThread::Post([] {
        if (host::Host* host = host::Host::Get()) host->Raise();
      });
    }
  }
}

RaiseWatcher::~RaiseWatcher() {
  // Not joinable when Start failed or was never called.
  if (thread_.joinable()) {
    const char byte = 1;
    while (write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : stop_)
    if (fd >= 0) close(fd);
}
