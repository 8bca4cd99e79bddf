#pragma once
// Events of an AudioOut, on the main thread. Interrupted and released are never raised on the desktop.

namespace Osp { namespace Media {

class AudioOut;

class IAudioOutEventListener {
 public:
  virtual ~IAudioOutEventListener() = default;
  /// One per queued block, in queue order, after its last sample has gone to the host device. The
  /// block is no longer in use and may be refilled and queued again.
  virtual void OnAudioOutBufferEndReached(AudioOut& src) = 0;
  virtual void OnAudioOutInterrupted(AudioOut& src) = 0;
  virtual void OnAudioOutReleased(AudioOut& src) = 0;
};

}}  // namespace Osp::Media
