#pragma once
// One window per storage root: the channel between the Zanifon that holds a root's lock
// (Osp::Io::Storage::Lock) and a second start on the same places, which asks it to come forward and
// ends. A Unix stream socket in the user's runtime folder, named after the root's lock file:
// $XDG_RUNTIME_DIR/zanifon-<16 hex digits>.sock. The second start sends "raise\n"; the first answers
// "raised\n" once it has taken the request (InstanceListener::Poll). Only the user's own processes
// are answered. Without $XDG_RUNTIME_DIR (an absolute path to a folder of the user's) there is no
// channel: nobody listens, and a second start is told so.

#include <string>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Io/Storage.h"

namespace Osp { namespace App {

class InstanceListener {
 public:
  InstanceListener() = default;
  /// Stops listening and removes the socket file, if it is still this listener's.
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  /// Listens for later starts on `places`, whose lock `held` this process holds (only the lock's
  /// holder may take the name: a socket file left by a holder that was killed is replaced).
  /// E_INVALID_STATE when `held` is not held or already listening, E_FILE_NOT_FOUND without a runtime
  /// folder, E_INVALID_ARG when the socket's path is too long, E_IO and others from the system.
  Base::result Listen(const Io::StorageConfig& places, const Io::StorageLock& held);
  /// Readable (poll POLLIN) while a start waits for an answer; -1 when not listening. For the event
  /// loop's own wait.
  int Descriptor() const { return fd_; }
  /// Answers every start waiting now and returns how many asked to be raised. Never blocks for long:
  /// a start that has connected but not yet written is waited for at most 100 ms, then dropped. Main
  /// thread (or the thread that owns the listener).
  int Poll();

  /// The socket path for `places`; empty without a runtime folder.
  static std::string SocketPath(const Io::StorageConfig& places);

 private:
  int fd_ = -1;
  std::string path_;
  unsigned long long device_ = 0, inode_ = 0;
};

/// The second start's side: asks the Zanifon listening for `places` to come forward and waits up to
/// `timeoutMs` for its answer. E_SUCCESS when it answered; E_FILE_NOT_FOUND when nobody listens
/// (no socket, or a socket nobody holds any more), E_IO when no answer came in time or the answer was
/// not the expected one, E_INVALID_ARG when there is no channel (no runtime folder, path too long).
Base::result RequestRaise(const Io::StorageConfig& places, int timeoutMs);

}}  // namespace Osp::App
