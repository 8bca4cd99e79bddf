#pragma once
// Zero-filled storage for the buffers. Large blocks (the 30-second sample buffers) are mapped straight
// from the system in huge pages where it offers them, so a buffer costs a handful of page faults
// instead of thousands and is never cleared twice.

#include <cstddef>

namespace Osp { namespace Base {

class ZeroedStorage {
 public:
  /// `bytes` zero bytes, or null when memory is short. Free with Release and the same size.
  static void* Allocate(std::size_t bytes);
  static void Release(void* storage, std::size_t bytes);
};

}}  // namespace Osp::Base
