#pragma once
// Zero-filled storage for the buffers. Large blocks (the 30-second sample buffers) are mapped straight
// from the system, in huge pages where it offers them at hand, so a buffer costs a handful of page
// faults instead of thousands and is never cleared twice. Blocks of other sizes come from calloc, which
// takes fresh pages from the system for large ones too: a page nobody writes is never touched.

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace Osp { namespace Base {

class ZeroedStorage {
 public:
  /// `bytes` zero bytes, or null when memory is short. Free with Release and the same size.
  static void* Allocate(std::size_t bytes);
  /// Frees a block from Allocate. A large block goes back to the system on a thread of its own, soon
  /// afterwards: the caller does not wait for its pages to be given back.
  static void Release(void* storage, std::size_t bytes);
  /// Brings the pages of bytes [first, first + count) of a block from Allocate (`bytes` its size) into
  /// memory, keeping what they hold: for a pass about to write them, which then takes no page faults.
  /// Safe from several threads at once, also over one block. Huge pages are taken while the system
  /// has them at hand; once one comes slowly (supplied afresh, which costs several times what the
  /// same memory in ordinary pages costs), every block takes ordinary pages from then on. Small
  /// blocks are left as they are, and so is every block on a system that cannot bring pages in ahead:
  /// their pages come when first written. Returns where the part of the block from `first` on that is
  /// now taken care of ends (the range's end rounded up to a page, or past it up to the end of its
  /// last huge page while huge pages are taken).
  static std::size_t MakeResident(void* storage, std::size_t bytes, std::size_t first, std::size_t count);
  /// The unit in which MakeResident brings pages in now: a huge page while huge pages are taken, an
  /// ordinary page once they are not. Ranges that start and end at multiples of it (or at a block's
  /// end) share no page, so threads may bring them in side by side.
  static std::size_t ResidentUnit();
  /// The size of a huge page and of its place in a large block.
  static constexpr std::size_t kHugePageBytes = std::size_t(1) << 21;

  /// True when this is a virtual machine whose balloon device reports free memory to its host
  /// (virtio free page reporting), read from the virtio devices folder of sysfs: the host then takes
  /// back every free piece of memory the size of a huge page and supplies it afresh when it is used
  /// again, so large blocks here take ordinary pages.
  static bool HostTakesFreePages(const std::string& virtioDevices);
};

/// Sole owner of `size()` zeroed elements of a plain type from ZeroedStorage.
template <typename T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_default_constructible<T>::value,
                "ZeroedArray holds plain values whose all-zero bytes are their zero");

 public:
  ZeroedArray() = default;
  ~ZeroedArray() { Clear(); }
  ZeroedArray(ZeroedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        residentBytes_(std::exchange(other.residentBytes_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    if (this != &other) {
      Clear();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      residentBytes_ = std::exchange(other.residentBytes_, 0);
    }
    return *this;
  }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;

  /// Frees the elements held, then takes `count` zeroed ones (at least one element's storage).
  /// False, holding none, when memory is short.
  bool Reset(std::size_t count) {
    Clear();
    void* storage = ZeroedStorage::Allocate(Bytes(count));
    if (!storage) return false;
    data_ = static_cast<T*>(storage);
    size_ = count;
    return true;
  }
  void Clear() {
    if (data_) ZeroedStorage::Release(data_, Bytes(size_));
    data_ = nullptr;
    size_ = 0;
    residentBytes_ = 0;
  }

  /// Brings the pages of elements [first, first + count) into memory (ZeroedStorage::MakeResident),
  /// and those after them up to the end of the huge-page place the range ends in; values unchanged.
  /// A pass that goes on from where the last one ended so calls the system only once per huge page's
  /// worth of storage.
  void MakeResident(std::size_t first, std::size_t count) {
    if (!data_) return;
    const std::size_t from = first * sizeof(T), to = (first + count) * sizeof(T);
    if (to <= residentBytes_) return;
    const std::size_t start = from < residentBytes_ ? residentBytes_ : from;
    const std::size_t place = ZeroedStorage::kHugePageBytes;
    const std::size_t ahead = (to + place - 1) / place * place;
    const std::size_t end = ZeroedStorage::MakeResident(data_, Bytes(size_), start, ahead - start);
    if (start == residentBytes_) residentBytes_ = end;
  }

  T* data() const { return data_; }
  std::size_t size() const { return size_; }
  /// The storage's size in bytes as ZeroedStorage allocated it; 0 when none is held.
  std::size_t StorageBytes() const { return data_ ? Bytes(size_) : 0; }
  bool empty() const { return size_ == 0; }

 private:
  static std::size_t Bytes(std::size_t count) { return (count > 0 ? count : 1) * sizeof(T); }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t residentBytes_ = 0;  // bytes from the start known to be taken care of by MakeResident
};

}}  // namespace Osp::Base
