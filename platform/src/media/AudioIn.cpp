#include "Osp/Media/AudioIn.h"

#include <atomic>
#include <mutex>

#include "Osp/Base/ByteBuffer.h"
#include "Osp/Media/IAudioInEventListener.h"
#include "platform/host/Host.h"
#include "platform/src/media/BlockRing.h"
#include "platform/src/runtime/EventLoop.h"

namespace Osp { namespace Media {

// The host's capture callback (any thread) writes into the head block under the lock; each full
// block moves to the filled ring and one event is posted; the event hands it back on the main thread.
// A generation number drops events of a capture that has since been stopped or reset.
class AudioIn::Impl : public host::AudioCaptureSink {
 public:
  explicit Impl(IAudioInEventListener& listener) : listener_(listener) {}

  void OnCaptured(const std::int16_t* samples, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_) return;
    while (count > 0 && !queue_.Empty()) {
      Base::ByteBuffer* block = queue_.Front();
      Base::byte* bytes = block->GetPointer();
      const int room = (block->GetCapacity() - fill_) / 2;
      const int n = room < count ? room : count;
      Base::byte* out = bytes + fill_;
      for (int i = 0; i < n; ++i) {
        const std::uint16_t s = static_cast<std::uint16_t>(samples[i]);
        out[2 * i] = static_cast<Base::byte>(s & 0xFF);
        out[2 * i + 1] = static_cast<Base::byte>(s >> 8);
      }
      fill_ += 2 * n;
      samples += n;
      count -= n;
      if (block->GetCapacity() - fill_ < 2) HandBackHead();
    }
  }

  void OnCaptureEnded() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_ || queue_.Empty() || fill_ == 0) return;
    HandBackHead();
  }

  /// Moves the head block, `fill_` bytes of it written, to the filled ring and posts its delivery.
  /// Locked by the caller.
  void HandBackHead() {
    filled_.Push(Filled{queue_.Front(), fill_});
    queue_.Pop();
    fill_ = 0;
    platform::EventLoop::Instance().PostEvent(&Impl::Deliver, this, generation_, this);
  }

  static void Deliver(void* ctx, int generation) {
    Impl* self = static_cast<Impl*>(ctx);
    Base::ByteBuffer* block = nullptr;
    int bytes = 0;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (generation != self->generation_ || self->filled_.Empty()) return;
      block = self->filled_.Front().block;
      bytes = self->filled_.Front().bytes;
      self->filled_.Pop();
    }
    block->SetPosition(0);
    block->SetLimit(bytes);
    self->listener_.OnAudioInBufferIsFilled(block);
  }

  /// Locked by the caller or with capture stopped.
  void DropQueue() {
    queue_.Clear();
    fill_ = 0;
    DropFilled();
  }
  void DropFilled() {
    filled_.Clear();
    ++generation_;
  }

  struct Filled {
    Base::ByteBuffer* block;
    int bytes;
  };

  IAudioInEventListener& listener_;
  std::mutex mutex_;
  bool capturing_ = false;
  /// Blocks added and not yet full, the head one being written.
  internal::BlockRing<Base::ByteBuffer*> queue_;
  int fill_ = 0;  ///< bytes written into the head block
  /// Full blocks waiting for their event on the main thread.
  internal::BlockRing<Filled> filled_;
  int generation_ = 0;
  AudioInState state_ = AUDIOIN_STATE_INITIALIZED;
  bool open_ = false;
};

AudioIn::AudioIn() = default;

AudioIn::~AudioIn() {
  if (impl_) {
    Unprepare();
    platform::EventLoop::Instance().Discard(impl_.get());
  }
}

Base::result AudioIn::Construct(IAudioInEventListener& listener) {
  if (impl_) return Base::E_INVALID_STATE;
  impl_.reset(new Impl(listener));
  return Base::E_SUCCESS;
}

Base::result AudioIn::Prepare(AudioInputDevice audioInputDevice, AudioSampleType audioSampleType,
                              AudioChannelType audioChannelType, int audioSampleRate) {
  if (!impl_) return Base::E_INVALID_STATE;
  if (impl_->open_) return Base::E_INVALID_STATE;
  if (audioInputDevice != AUDIO_INPUT_DEVICE_MIC || audioSampleType != AUDIO_TYPE_PCM_S16_LE ||
      audioChannelType != AUDIO_CHANNEL_TYPE_MONO || audioSampleRate != host::kAudioRate)
    return Base::E_INVALID_ARG;
  host::Host* h = host::Host::Get();
  if (!h || !h->OpenCapture(*impl_)) return Base::E_DEVICE_UNAVAILABLE;
  impl_->open_ = true;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->DropQueue();
  }
  impl_->state_ = AUDIOIN_STATE_PREPARED;
  return Base::E_SUCCESS;
}

Base::result AudioIn::AddBuffer(const Base::ByteBuffer* pByteBuffer) {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  if (!pByteBuffer || pByteBuffer->GetCapacity() < 2) return Base::E_INVALID_ARG;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  if (impl_->queue_.Full()) return Base::E_OVERFLOW;
  // The device writes the samples into the block: it is the device's until handed back.
  impl_->queue_.Push(const_cast<Base::ByteBuffer*>(pByteBuffer));
  return Base::E_SUCCESS;
}

Base::result AudioIn::Start() {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  if (impl_->state_ != AUDIOIN_STATE_PREPARED && impl_->state_ != AUDIOIN_STATE_STOPPED) return Base::E_INVALID_STATE;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->capturing_ = true;
  }
  host::Host::Get()->StartCapture();
  impl_->state_ = AUDIOIN_STATE_RECORDING;
  return Base::E_SUCCESS;
}

Base::result AudioIn::Stop() {
  if (!impl_ || impl_->state_ != AUDIOIN_STATE_RECORDING) return Base::E_INVALID_STATE;
  host::Host::Get()->StopCapture();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->capturing_ = false;
    impl_->DropFilled();
  }
  impl_->state_ = AUDIOIN_STATE_STOPPED;
  return Base::E_SUCCESS;
}

Base::result AudioIn::Reset() {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  if (impl_->state_ == AUDIOIN_STATE_RECORDING) {
    host::Host::Get()->StopCapture();
    impl_->state_ = AUDIOIN_STATE_STOPPED;
  }
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->capturing_ = false;
  impl_->DropQueue();
  return Base::E_SUCCESS;
}

Base::result AudioIn::Unprepare() {
  if (!impl_ || !impl_->open_) return Base::E_INVALID_STATE;
  host::Host* h = host::Host::Get();
  if (impl_->state_ == AUDIOIN_STATE_RECORDING && h) h->StopCapture();
  if (h) h->CloseCapture();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->capturing_ = false;
    impl_->DropQueue();
  }
  impl_->open_ = false;
  impl_->state_ = AUDIOIN_STATE_UNPREPARED;
  return Base::E_SUCCESS;
}

AudioInState AudioIn::GetState() const { return impl_ ? impl_->state_ : AUDIOIN_STATE_ERROR; }

}}  // namespace Osp::Media
