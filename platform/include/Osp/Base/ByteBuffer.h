#pragma once
// Bytes with the Buffer position/limit model, read and written as little-endian 8-, 16- and 32-bit
// values. A read or write that needs more bytes than remain fails (E_UNDERFLOW / E_OVERFLOW) and moves
// nothing, so a loop over 16-bit samples stops cleanly at a lone trailing byte.

#include <memory>

#include "Osp/Base/BufferBase.h"

namespace Osp { namespace Base {

class ByteBuffer : public BufferBase {
 public:
  ByteBuffer() = default;

  /// Allocates `capacity` zero bytes; limit = capacity, position 0.
  result Construct(int capacity);

  result GetByte(byte& value);
  result SetByte(byte value);
  // The 16-bit accessors run once per sample in the capture and playback loops, so they are inline.
  result GetShort(short& value) {
    if (GetRemaining() < 2) return E_UNDERFLOW;
    const byte* p = data_.get() + position_;
    value = static_cast<short>(static_cast<unsigned short>(p[0] | (p[1] << 8)));
    position_ += 2;
    return E_SUCCESS;
  }
  result SetShort(short value) {
    if (GetRemaining() < 2) return E_OVERFLOW;
    auto bits = static_cast<unsigned short>(value);
    byte* p = data_.get() + position_;
    p[0] = static_cast<byte>(bits & 0xFF);
    p[1] = static_cast<byte>(bits >> 8);
    position_ += 2;
    return E_SUCCESS;
  }
  result GetInt(int& value);
  result SetInt(int value);

  /// Copies `length` bytes from `source` in at the position and advances.
  result SetArray(const byte* source, int index, int length);
  /// Copies `length` bytes from the position out to `dest + index` and advances.
  result GetArray(byte* dest, int index, int length);

  /// The whole storage (capacity bytes).
  byte* GetPointer() { return data_.get(); }
  const byte* GetPointer() const { return data_.get(); }

 private:
  struct Free {
    void operator()(byte* p) const;
  };
  std::unique_ptr<byte, Free> data_;
};

}}  // namespace Osp::Base
