#pragma once
// A fixed-capacity array of T with a position and a limit. Get and Set work at the position and advance
// it; with nothing remaining they fail with E_UNDERFLOW / E_OVERFLOW and change nothing.
// The storage is allocated once by Construct and never grows.

#include <cstddef>
#include <memory>
#include <type_traits>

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
    if (data_) return E_INVALID_STATE;
    const std::size_t bytes = static_cast<std::size_t>(capacity > 0 ? capacity : 1) * sizeof(T);
    void* storage = ZeroedStorage::Allocate(bytes);
    if (!storage) return E_OUT_OF_MEMORY;
    data_ = std::unique_ptr<T, Release>(static_cast<T*>(storage), Release{bytes});
    Reset(capacity);
    return E_SUCCESS;
  }

  /// Reads the element at the position and advances.
  result Get(T& value) {
    if (position_ >= limit_) return E_UNDERFLOW;
    value = data_.get()[position_++];
    return E_SUCCESS;
  }
  /// Writes at the position and advances.
  result Set(const T& value) {
    if (position_ >= limit_) return E_OVERFLOW;
    data_.get()[position_++] = value;
    return E_SUCCESS;
  }
  /// Absolute access below the limit; the position does not move.
  result GetAt(int index, T& value) const {
    if (index < 0 || index >= limit_) return E_OUT_OF_RANGE;
    value = data_.get()[index];
    return E_SUCCESS;
  }
  result SetAt(int index, const T& value) {
    if (index < 0 || index >= limit_) return E_OUT_OF_RANGE;
    data_.get()[index] = value;
    return E_SUCCESS;
  }

  /// The whole storage (capacity elements), for bulk loops that keep their own bounds.
  T* GetPointer() { return data_.get(); }
  const T* GetPointer() const { return data_.get(); }

 private:
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_default_constructible<T>::value,
                "Buffer holds plain values whose all-zero bytes are their zero");
  struct Release {
    std::size_t bytes = 0;
    void operator()(T* p) const { ZeroedStorage::Release(p, bytes); }
  };
  std::unique_ptr<T, Release> data_;
};

}}  // namespace Osp::Base
