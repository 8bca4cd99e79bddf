#pragma once
// The loudspeaker. Queued blocks are played in order, each from byte 0 to its limit, with the volume
// applied as a linear gain (sample x volume / 100, toward zero). After each block's last sample has gone
// to the host, one OnAudioOutBufferEndReached runs on the main thread. With the queue empty the
// device plays silence and stays PLAYING. The blocks are read in place (not copied): a queued block
// must not be written until its end event. Playback never allocates per block.
//
// States: INITIALIZED -Prepare-> PREPARED -Start-> PLAYING -Stop-> STOPPED -Start-> PLAYING;
// Unprepare -> UNPREPARED. A device that cannot be opened fails Prepare with E_DEVICE_UNAVAILABLE and
// never reaches PLAYING. Main thread only.

#include <memory>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Media/AudioTypes.h"

namespace Osp { namespace Base { class ByteBuffer; } }

namespace Osp { namespace Media {

class IAudioOutEventListener;

class AudioOut : public Base::Object {
 public:
  AudioOut();
  /// Closes the device; events not yet delivered are dropped.
  ~AudioOut() override;

  Base::result Construct(IAudioOutEventListener& listener);
  /// Only (16-bit signed LE, mono, 22050): E_INVALID_ARG otherwise; E_INVALID_STATE when already
  /// prepared or not constructed.
  Base::result Prepare(AudioSampleType audioSampleType, AudioChannelType audioChannelType, int audioSampleRate);
  /// Queues the block (bytes 0 to its limit; an odd last byte is not played). E_OVERFLOW when 8 blocks
  /// are queued, E_INVALID_STATE when not prepared.
  Base::result WriteBuffer(const Base::ByteBuffer& userData);
  /// E_INVALID_STATE unless PREPARED or STOPPED.
  Base::result Start();
  /// Pauses where it is; the queue is kept. E_INVALID_STATE unless PLAYING.
  Base::result Stop();
  /// Stops and drops every queued block; end events not yet delivered are dropped too.
  Base::result Reset();
  Base::result Unprepare();
  AudioOutState GetState() const;
  /// 0..100; E_OUT_OF_RANGE (unchanged) outside. Takes effect on the next samples sent. Default 50.
  Base::result SetVolume(int volume);
  int GetVolume() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}}  // namespace Osp::Media
