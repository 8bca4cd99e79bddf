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
  result GetShort(short& value);
  result SetShort(short value);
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
  std::unique_ptr<byte[]> data_;
};

}}  // namespace Osp::Base
