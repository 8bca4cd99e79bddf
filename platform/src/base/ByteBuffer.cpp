/*
 * A byte buffer of fixed size with a moving position. Each get or set first checks how much
 * remains, then works at the position and moves it on by the bytes used; when too little remains
 * it returns E_UNDERFLOW or E_OVERFLOW and changes nothing.
 */
#include "Osp/Base/ByteBuffer.h"

#include <cstdlib>
#include <cstring>

namespace Osp { namespace Base {

result ByteBuffer::Construct(int capacity) {
  if (capacity < 0) return E_INVALID_ARG;
  if (data_) return E_INVALID_STATE;
  // At least one byte is asked for, because calloc may return null for zero bytes, which would be
  // taken for a lack of memory.
  void* storage = std::calloc(static_cast<size_t>(capacity > 0 ? capacity : 1), 1);
  if (!storage) return E_OUT_OF_MEMORY;
  data_.reset(static_cast<byte*>(storage));
  Reset(capacity);
  return E_SUCCESS;
}

void ByteBuffer::Free::operator()(byte* p) const { std::free(p); }

result ByteBuffer::GetByte(byte& value) {
  if (GetRemaining() < 1) return E_UNDERFLOW;
  value = data_.get()[position_++];
  return E_SUCCESS;
}

result ByteBuffer::SetByte(byte value) {
  if (GetRemaining() < 1) return E_OVERFLOW;
  data_.get()[position_++] = value;
  return E_SUCCESS;
}

result ByteBuffer::GetInt(int& value) {
  if (GetRemaining() < 4) return E_UNDERFLOW;
  const byte* p = data_.get() + position_;
  // The least significant byte comes first on every host: 78 56 34 12 reads as 0x12345678.
  std::uint32_t bits = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                       (std::uint32_t(p[3]) << 24);
  value = static_cast<int>(bits);
  position_ += 4;
  return E_SUCCESS;
}

result ByteBuffer::SetInt(int value) {
  if (GetRemaining() < 4) return E_OVERFLOW;
  auto bits = static_cast<std::uint32_t>(value);
  byte* p = data_.get() + position_;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<byte>((bits >> (8 * i)) & 0xFF);
  position_ += 4;
  return E_SUCCESS;
}

// The index is an offset into source, not into this buffer; source must hold at least index +
// length bytes, which can't be checked here.
result ByteBuffer::SetArray(const byte* source, int index, int length) {
  if (!source || index < 0 || length < 0) return E_INVALID_ARG;
  if (GetRemaining() < length) return E_OVERFLOW;
  std::memcpy(data_.get() + position_, source + index, static_cast<size_t>(length));
  position_ += length;
  return E_SUCCESS;
}

result ByteBuffer::GetArray(byte* dest, int index, int length) {
  if (!dest || index < 0 || length < 0) return E_INVALID_ARG;
  if (GetRemaining() < length) return E_UNDERFLOW;
  std::memcpy(dest + index, data_.get() + position_, static_cast<size_t>(length));
  position_ += length;
  return E_SUCCESS;
}

}}  // namespace Osp::Base
