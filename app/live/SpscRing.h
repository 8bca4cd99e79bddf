#pragma once
// A lock-free ring of samples between exactly one producer thread and one consumer thread (a device
// callback on one side, the processing thread on the other). Neither side allocates, locks or waits:
// each only reads the other's index and publishes its own with release order, so what a side sees as
// available is complete. The storage is made once, before either thread runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

template <typename T>
class SpscRing {
 public:
  /// `capacity` is rounded up to a power of two.
  explicit SpscRing(std::size_t capacity) {
    std::size_t size = 1;
    while (size < capacity) size <<= 1;
    mask_ = size - 1;
    data_.reset(new T[size]());
  }
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t Capacity() const { return mask_ + 1; }

  // ---- producer ----
  /// Room for this many more items.
  std::size_t Room() const {
    return Capacity() - static_cast<std::size_t>(write_.load(std::memory_order_relaxed) -
                                                 read_.load(std::memory_order_acquire));
  }
  /// Appends count items; the caller checked Room() (count <= Room()). items null: zeros.
  void Push(const T* items, std::size_t count) {
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    std::size_t at = static_cast<std::size_t>(w) & mask_;
    std::size_t first = count < Capacity() - at ? count : Capacity() - at;
    Copy(data_.get() + at, items, first);
    Copy(data_.get(), items ? items + first : nullptr, count - first);
    write_.store(w + count, std::memory_order_release);
  }

  // ---- consumer ----
  /// Items ready to be taken.
  std::size_t Available() const {
    return static_cast<std::size_t>(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
  }
  /// Takes count items (count <= Available()) into items, or drops them when items is null.
  void Pop(T* items, std::size_t count) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    if (items) {
      std::size_t at = static_cast<std::size_t>(r) & mask_;
      std::size_t first = count < Capacity() - at ? count : Capacity() - at;
      std::memcpy(items, data_.get() + at, first * sizeof(T));
      std::memcpy(items + first, data_.get(), (count - first) * sizeof(T));
    }
    read_.store(r + count, std::memory_order_release);
  }

  /// Items ever pushed / taken (either thread; a snapshot).
  std::uint64_t Pushed() const { return write_.load(std::memory_order_acquire); }
  std::uint64_t Taken() const { return read_.load(std::memory_order_acquire); }

 private:
  static void Copy(T* to, const T* from, std::size_t count) {
    if (from) {
      std::memcpy(to, from, count * sizeof(T));
    } else {
      std::memset(to, 0, count * sizeof(T));
    }
  }

  std::unique_ptr<T[]> data_;
  std::size_t mask_ = 0;
  // Each index on its own cache line, so that the two sides do not slow each other down.
  alignas(64) std::atomic<std::uint64_t> write_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
};
