#pragma once
// Events of an AudioIn, on the main thread. Interrupted and released are never raised on the desktop.

namespace Osp { namespace Base { class ByteBuffer; } }

namespace Osp { namespace Media {

class IAudioInEventListener {
 public:
  virtual ~IAudioInEventListener() = default;
  /// A queued block is full: its bytes from 0 to its limit (the captured byte count; position 0) are
  /// samples. The block is no longer queued; the listener may queue it again.
  virtual void OnAudioInBufferIsFilled(Base::ByteBuffer* pData) = 0;
  virtual void OnAudioInInterrupted() = 0;
  virtual void OnAudioInReleased() = 0;
};

}}  // namespace Osp::Media
