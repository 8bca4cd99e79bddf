#pragma once
// A fixed-capacity array of T with a position and a limit. Get and Set work at the position and advance
// it; with nothing remaining they fail with E_UNDERFLOW / E_OVERFLOW and change nothing.
// The storage is allocated once by Construct and never grows.

#include <cstddef>

#include "Osp/Base/BufferBase.h"
#include "Osp/Base/ZeroedStorage.h"

namespace Osp { namespace Base {

template <typename T>
class Buffer : public BufferBase {
 public:
  Buffer() = default;

  /// Allocates `capacity` zeroed elements; limit = capacity, position 0. Fails with E_INVALID_ARG for a
  /// negative capacity and E_INVALID_STATE when already constructed.
  result Construct(int capacity) {
    if (capacity < 0) return E_INVALID_ARG;
    if (data_.data()) return E_INVALID_STATE;
    if (!data_.Reset(static_cast<std::size_t>(capacity))) return E_OUT_OF_MEMORY;
    Reset(capacity);
    return E_SUCCESS;
  }

  /// Reads the element at the position and advances.
  result Get(T& value) {
    if (position_ >= limit_) return E_UNDERFLOW;
    value = data_.data()[position_++];
    return E_SUCCESS;
  }
  /// Writes at the position and advances.
  result Set(const T& value) {
    if (position_ >= limit_) return E_OVERFLOW;
    data_.data()[position_++] = value;
    return E_SUCCESS;
  }
  /// Absolute access below the limit; the position does not move.
  result GetAt(int index, T& value) const {
    if (index < 0 || index >= limit_) return E_OUT_OF_RANGE;
    value = data_.data()[index];
    return E_SUCCESS;
  }
  result SetAt(int index, const T& value) {
    if (index < 0 || index >= limit_) return E_OUT_OF_RANGE;
    data_.data()[index] = value;
    return E_SUCCESS;
  }

  /// Brings the storage of elements [index, index + count) into memory ahead of a pass that writes
  /// them (ZeroedArray::MakeResident); the part of the range outside the capacity is ignored.
  /// Contents, position and limit unchanged.
  void MakeResident(int index, int count) {
    if (index >= 0 && count > 0) data_.MakeResident(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  }

  /// The storage's size in bytes as ZeroedStorage allocated it (for ZeroedStorage::MakeResident on
  /// parts of it); 0 before Construct.
  std::size_t GetStorageBytes() const { return data_.StorageBytes(); }

  /// The whole storage (capacity elements), for bulk loops that keep their own bounds.
  T* GetPointer() { return data_.data(); }
  const T* GetPointer() const { return data_.data(); }

 private:
  ZeroedArray<T> data_;
};

}}  // namespace Osp::Base
