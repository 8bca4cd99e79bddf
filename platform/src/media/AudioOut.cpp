/*
 * Plays queued 16-bit mono blocks through the host's playback device and tells a listener on the
 * main thread when a block has ended. WriteBuffer queues a pointer to the block, OnPull turns its
 * bytes into scaled samples when the host asks, and Deliver brings the end notice through the
 * event loop. Construct comes first, then Prepare, after which blocks can be written and Start
 * called. The mutex guards the queue and the generation number; the control methods use state_ and
 * open_ without it.
 */
#include "Osp/Media/AudioOut.h"

#include <atomic>
#include <mutex>

#include "Osp/Base/ByteBuffer.h"
#include "Osp/Media/IAudioOutEventListener.h"
#include "platform/host/Host.h"
#include "platform/src/media/BlockRing.h"
#include "platform/src/runtime/EventLoop.h"

namespace Osp { namespace Media {

// The host pulls samples (any thread) from the head block under the lock, in place; when its last
// sample has been taken the block leaves the queue and one end event is posted. A generation number
// drops end events of blocks that Reset has since thrown away.
class AudioOut::Impl : public host::AudioPlaybackSource {
 public:
  Impl(AudioOut& owner, IAudioOutEventListener& listener) : owner_(owner), listener_(listener) {}

  // Fills all `count` samples whatever the queue holds, padding with silence. A partly sent block
  // keeps its place in `read` for the next pull, and one pull can run through several short
  // blocks.
  void OnPull(std::int16_t* samples, int count) override {
    const int volume = volume_.load();
    std::lock_guard<std::mutex> lock(mutex_);
    int i = 0;
    while (i < count && !queue_.Empty()) {
      Entry& e = queue_.Front();
      const Base::byte* bytes = e.block->GetPointer();
      // A sample needs two bytes, so an odd last byte isn't played: with a limit of 5, the samples
      // at 0 and 2 are sent, then 4 + 2 > 5 ends the block.
      while (i < count && e.read + 2 <= e.bytes) {
        // Low byte first: 0x34, 0x12 give 0x1234 = 4660, which volume 50 turns into 2330.
        const std::int16_t s = static_cast<std::int16_t>(bytes[e.read] | (bytes[e.read + 1] << 8));
        // Integer gain, truncated toward zero: volume 100 passes the samples unchanged.
        samples[i++] = static_cast<std::int16_t>(static_cast<std::int32_t>(s) * volume / 100);
        e.read += 2;
      }
      // Tested after the copy, so a block that ends exactly with the request is reported in this
      // same pull. A block with a limit below 2 leaves without giving a sample.
      if (e.read + 2 > e.bytes) {
        queue_.Pop();
        platform::EventLoop::Instance().PostEvent(&Impl::Deliver, this, generation_, this);
      }
    }
    for (; i < count; ++i) samples[i] = 0;
  }

  static void Deliver(void* ctx, int generation) {
    Impl* self = static_cast<Impl*>(ctx);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (generation != self->generation_) return;
    }
    // Called with the lock released: a listener that answers with WriteBuffer takes the same
    // non-recursive mutex.
    self->listener_.OnAudioOutBufferEndReached(self->owner_);
  }

  /// Locked by the caller.
  void DropQueue() {
    queue_.Clear();
    ++generation_;
  }

  struct Entry {
    // Not a copy: the block must stay alive until its end event, or until Reset or Unprepare
    // empties the queue.
    const Base::ByteBuffer* block;
    int bytes;  ///< the block's limit when it was queued
    int read;   ///< bytes already sent
  };

  AudioOut& owner_;
  IAudioOutEventListener& listener_;
  std::mutex mutex_;
  internal::BlockRing<Entry> queue_;
  int generation_ = 0;
  std::atomic<int> volume_{50};
  AudioOutState state_ = AUDIOOUT_STATE_INITIALIZED;
  bool open_ = false;
};

AudioOut::AudioOut() = default;

AudioOut::~AudioOut() {
  if (impl_) {
    Unprepare();
    // End events still queued carry the Impl pointer, and Deliver's generation check reads the
    // Impl itself, so they must be gone before it is freed.
    platform::EventLoop::Instance().Discard(impl_.get());
  }
}

Base::result AudioOut::Construct(IAudioOutEventListener& listener) {
  if (impl_) return Base::E_INVALID_STATE;
  impl_.reset(new Impl(*this, listener));
  return Base::E_SUCCESS;
}

Base::result AudioOut::Prepare(AudioSampleType audioSampleType, AudioChannelType audioChannelType,
                               int audioSampleRate) {
  if (!impl_ || impl_->open_) return Base::E_INVALID_STATE;
  if (audioSampleType != AUDIO_TYPE_PCM_S16_LE || audioChannelType != AUDIO_CHANNEL_TYPE_MONO ||
      audioSampleRate != host::kAudioRate)
    return Base::E_INVALID_ARG;
  host::Host* h = host::Host::Get();
  if (!h || !h->OpenPlayback(*impl_)) return Base::E_DEVICE_UNAVAILABLE;
  impl_->open_ = true;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->DropQueue();
  }
  impl_->state_ = AUDIOOUT_STATE_PREPARED;
  return Base::E_SUCCESS;
}

Base::result AudioOut::WriteBuffer(const Base::ByteBuffer& userData) {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  if (impl_->queue_.Full()) return Base::E_OVERFLOW;
  // Playback starts at byte 0 whatever the block's position; changing its limit later has no
  // effect.
  impl_->queue_.Push(Impl::Entry{&userData, userData.GetLimit(), 0});
  return Base::E_SUCCESS;
}

Base::result AudioOut::Start() {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  if (impl_->state_ != AUDIOOUT_STATE_PREPARED && impl_->state_ != AUDIOOUT_STATE_STOPPED)
    return Base::E_INVALID_STATE;
  host::Host::Get()->StartPlayback();
  impl_->state_ = AUDIOOUT_STATE_PLAYING;
  return Base::E_SUCCESS;
}

// Keeps the queue, the read offset and the generation, so Start resumes inside the block and end
// events already posted still arrive.
Base::result AudioOut::Stop() {
  if (!impl_ || impl_->state_ != AUDIOOUT_STATE_PLAYING) return Base::E_INVALID_STATE;
  host::Host::Get()->StopPlayback();
  impl_->state_ = AUDIOOUT_STATE_STOPPED;
  return Base::E_SUCCESS;
}

Base::result AudioOut::Reset() {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  if (impl_->state_ == AUDIOOUT_STATE_PLAYING) {
    host::Host::Get()->StopPlayback();
    impl_->state_ = AUDIOOUT_STATE_STOPPED;
  }
  // Taken after the host call, not around it, since OnPull needs the same lock. The dropped blocks
  // get no end event.
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->DropQueue();
  return Base::E_SUCCESS;
}

Base::result AudioOut::Unprepare() {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  host::Host* h = host::Host::Get();
  // Unlike Start and Stop, this works without a host, so the destructor can still empty the queue
  // and mark the device closed.
  if (h) {
    if (impl_->state_ == AUDIOOUT_STATE_PLAYING) h->StopPlayback();
    h->ClosePlayback();
  }
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->DropQueue();
  }
  impl_->open_ = false;
  impl_->state_ = AUDIOOUT_STATE_UNPREPARED;
  return Base::E_SUCCESS;
}

AudioOutState AudioOut::GetState() const { return impl_ ? impl_->state_ : AUDIOOUT_STATE_ERROR; }

Base::result AudioOut::SetVolume(int volume) {
  if (volume < 0 || volume > 100) return Base::E_OUT_OF_RANGE;
  if (!impl_) return Base::E_INVALID_STATE;
  impl_->volume_.store(volume);
  return Base::E_SUCCESS;
}

int AudioOut::GetVolume() const { return impl_ ? impl_->volume_.load() : 0; }

}}  // namespace Osp::Media
