#pragma once
// Position and limit bookkeeping shared by Buffer<T> and ByteBuffer:
// 0 <= position <= limit <= capacity, in elements of the buffer.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"

namespace Osp { namespace Base {

enum PositionTo { POSITION_TO_ZERO = 0 };

class BufferBase : public Object {
 public:
  int GetCapacity() const { return capacity_; }
  int GetLimit() const { return limit_; }
  int GetPosition() const { return position_; }
  /// limit - position: the elements a loop may still read or write.
  int GetRemaining() const { return limit_ - position_; }
  bool HasRemaining() const { return position_ < limit_; }

  /// Fails with E_OUT_OF_RANGE, changing nothing, outside 0..capacity; a position past the new limit
  /// moves to the limit.
  result SetLimit(int limit) {
    if (limit < 0 || limit > capacity_) return E_OUT_OF_RANGE;
    limit_ = limit;
    if (position_ > limit_) position_ = limit_;
    return E_SUCCESS;
  }
  /// Fails with E_OUT_OF_RANGE, changing nothing, outside 0..limit.
  result SetPosition(int position) {
    if (position < 0 || position > limit_) return E_OUT_OF_RANGE;
    position_ = position;
    return E_SUCCESS;
  }
  /// Position 0; the limit is kept.
  void Rewind() { position_ = 0; }
  /// Limit becomes the position, then the position 0: what was written is now readable.
  void Flip(PositionTo = POSITION_TO_ZERO) {
    limit_ = position_;
    position_ = 0;
  }
  /// Position 0 and limit at capacity: the whole buffer is writable again.
  void Clear() {
    position_ = 0;
    limit_ = capacity_;
  }

 protected:
  BufferBase() = default;
  BufferBase(const BufferBase&) = delete;
  BufferBase& operator=(const BufferBase&) = delete;
  void Reset(int capacity) {
    capacity_ = capacity;
    limit_ = capacity;
    position_ = 0;
  }

  int capacity_ = 0;
  int limit_ = 0;
  int position_ = 0;
};

}}  // namespace Osp::Base
