#include "Osp/Base/ZeroedStorage.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace Osp { namespace Base {

namespace {

constexpr std::size_t kHugePage = std::size_t(1) << 21;

// Under AddressSanitizer every block comes from the allocator it watches.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

std::size_t RoundUp(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

bool IsMapped(std::size_t bytes) { return kMapLargeBlocks && bytes >= kHugePage; }

}  // namespace

void* ZeroedStorage::Allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!IsMapped(bytes)) return std::calloc(bytes, 1);
  // Anonymous mappings are zero-filled by the system; aligning to a huge page lets it back the block
  // with huge pages.
  const std::size_t size = RoundUp(bytes);
  const std::size_t span = size + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void ZeroedStorage::Release(void* storage, std::size_t bytes) {
  if (!storage) return;
  if (bytes == 0) bytes = 1;
  if (IsMapped(bytes)) {
    munmap(storage, RoundUp(bytes));
  } else {
    std::free(storage);
  }
}

}}  // namespace Osp::Base
