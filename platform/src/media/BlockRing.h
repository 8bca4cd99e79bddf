#pragma once
// The fixed ring of blocks an audio device holds, oldest first: the capture queue and its filled
// blocks (AudioIn), the playback queue (AudioOut). Private to the platform's media code.
//
// Not locked: the owner holds its own mutex around every call, since the host's audio thread and the
// main thread share the ring. Allocates nothing.

namespace Osp { namespace Media { namespace internal {

/// Blocks a device accepts before AddBuffer / WriteBuffer give E_OVERFLOW.
constexpr int kMaxAudioBlocks = 8;

template <typename T>
class BlockRing {
 public:
  int Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == kMaxAudioBlocks; }
  /// After the newest block. The caller checks Full() first wherever a block may be refused; on a full
  /// ring the item takes the oldest block's slot.
  void Push(const T& item) {
    items_[(head_ + count_) % kMaxAudioBlocks] = item;
    ++count_;
  }
  /// The oldest block; the ring must not be empty.
  T& Front() { return items_[head_]; }
  /// Drops the oldest block; the ring must not be empty.
  void Pop() {
    head_ = (head_ + 1) % kMaxAudioBlocks;
    --count_;
  }
  void Clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  T items_[kMaxAudioBlocks] = {};
  int head_ = 0;
  int count_ = 0;
};

}}}  // namespace Osp::Media::internal
