#pragma once
// The first window's side of "one window per storage root": while the window runs, a thread of its
// own listens on the places' instance channel (Osp/App/InstanceChannel.h) and answers later starts
// on the same places; each one's request brings the window forward, on the main thread, through the
// installed host's Raise. Without a channel (no runtime folder) nothing listens, and a later start
// says Zanifon is already running there.

#include <atomic>
#include <thread>

#include "Osp/App/InstanceChannel.h"
#include "Osp/Io/Storage.h"

class RaiseWatcher {
 public:
  RaiseWatcher() = default;
  /// Stops the thread and the listener.
  ~RaiseWatcher();
  RaiseWatcher(const RaiseWatcher&) = delete;
  RaiseWatcher& operator=(const RaiseWatcher&) = delete;

  /// Starts listening for `places`, whose lock `held` this process holds. False when there is no
  /// channel to listen on (the window runs all the same).
  bool Start(const Osp::Io::StorageConfig& places, const Osp::Io::StorageLock& held);

 private:
  void Run();

  Osp::App::InstanceListener listener_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
