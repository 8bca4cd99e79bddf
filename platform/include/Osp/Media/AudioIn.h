#pragma once
// The microphone. Queued blocks are filled with captured samples in the order queued; each full block
// is handed back on the main thread through OnAudioInBufferIsFilled with its limit at the captured byte
// count. With no block queued, captured samples are dropped. Capture never allocates per block.
//
// States: INITIALIZED -Prepare-> PREPARED -Start-> RECORDING -Stop-> STOPPED -Start-> RECORDING;
// Unprepare from PREPARED/RECORDING/STOPPED -> UNPREPARED (Prepare may follow). A device that cannot be
// opened fails Prepare with E_DEVICE_UNAVAILABLE and stays where it was. Main thread only.

#include <memory>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Media/AudioTypes.h"

namespace Osp { namespace Base { class ByteBuffer; } }

namespace Osp { namespace Media {

class IAudioInEventListener;

class AudioIn : public Base::Object {
 public:
  AudioIn();
  /// Closes the device; events not yet delivered are dropped.
  ~AudioIn() override;

  /// The listener is not owned and must outlive the device.
  Base::result Construct(IAudioInEventListener& listener);
  /// Only (mic, 16-bit signed LE, mono, 22050): E_INVALID_ARG for anything else. E_INVALID_STATE when
  /// already prepared or not constructed.
  Base::result Prepare(AudioInputDevice audioInputDevice, AudioSampleType audioSampleType,
                       AudioChannelType audioChannelType, int audioSampleRate);
  /// Queues a block; the device writes into it from byte 0 up to its capacity. The block must stay
  /// alive until it is handed back or the queue is dropped. E_OVERFLOW when 8 blocks are queued,
  /// E_INVALID_ARG for null or an empty block, E_INVALID_STATE when not prepared.
  Base::result AddBuffer(const Base::ByteBuffer* pByteBuffer);
  /// E_INVALID_STATE unless PREPARED or STOPPED.
  Base::result Start();
  /// Capture stops; the partly filled head block stays queued and is not handed back, and blocks filled
  /// but not yet delivered are not delivered. E_INVALID_STATE unless RECORDING.
  Base::result Stop();
  /// Stops capture and drops every queued block (none is handed back). The device stays prepared.
  Base::result Reset();
  /// Closes the device and drops the queue.
  Base::result Unprepare();
  AudioInState GetState() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}}  // namespace Osp::Media
