#include "Osp/Base/ZeroedStorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Osp { namespace Base {

namespace {

constexpr std::size_t kHugePage = ZeroedStorage::kHugePageBytes;
constexpr std::size_t kOrdinaryPage = 4096;

// Under AddressSanitizer every block comes from the allocator it watches.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

std::size_t RoundUp(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

bool IsMapped(std::size_t bytes) { return kMapLargeBlocks && bytes >= kHugePage; }

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A huge page that takes longer than this to come is being supplied afresh (a virtual machine's host
// backs it anew): the 512 ordinary pages it stands for take about 1 ms together, a huge page the
// system has at hand about 0.1 ms, and one supplied afresh 5 ms or more.
constexpr double kSlowHugePageMs = 1.5;

// Set once a huge page came slowly: the pages that follow it in the system's free memory are, as a
// rule, as slow, so from then on the blocks take ordinary pages.
std::atomic<bool> hugePagesSlow{false};

// Decided on the first large block. Where the host takes free memory back (HostTakesFreePages), a
// huge page comes from it afresh as a rule; the small pieces the system keeps at hand are never
// handed back. There the blocks take ordinary pages from the start.
bool UseHugePages() {
  static const bool use = [] {
    if (!ZeroedStorage::HostTakesFreePages("/sys/bus/virtio/devices")) return true;
    hugePagesSlow.store(true, std::memory_order_relaxed);
    return false;
  }();
  return use;
}

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Gives large blocks back to the system on a thread of its own. Unmapping a 30-second buffer takes
// about half a millisecond (its pages go back one by one, and every core that ran one of the
// process's threads is told to forget the mapping); whoever releases it, an application ending or a
// buffer replaced, need not wait for that. A block stays mapped, and its addresses taken, until its
// turn comes. Started on the first release, kept until the process ends. A child forked meanwhile has
// no such thread: it gives back what was waiting at once and starts its own on its first release.
class Releaser {
 public:
  static Releaser& Shared() {
    static Releaser* const releaser = [] {
      Releaser* r = new Releaser();  // never destroyed: its thread may be waiting in it
      pthread_atfork([] { Shared().mutex_.lock(); }, [] { Shared().mutex_.unlock(); }, [] { Shared().AfterFork(); });
      return r;
    }();
    return *releaser;
  }

  /// False when no thread could be had: the caller unmaps the block itself.
  bool Take(void* storage, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      try {
        std::thread(&Releaser::Run, this).detach();
      } catch (...) {
        return false;
      }
      started_ = true;
    }
    blocks_.emplace_back(storage, size);
    ready_.notify_one();
    return true;
  }

 private:
  // In the child, with mutex_ held since the fork.
  void AfterFork() {
    for (const auto& block : blocks_) munmap(block.first, block.second);
    blocks_.clear();
    started_ = false;
    mutex_.unlock();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !blocks_.empty(); });
      std::vector<std::pair<void*, std::size_t>> blocks;
      blocks.swap(blocks_);
      lock.unlock();
      for (const auto& block : blocks) munmap(block.first, block.second);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::pair<void*, std::size_t>> blocks_;
  bool started_ = false;
};

}  // namespace

bool ZeroedStorage::HostTakesFreePages(const std::string& virtioDevices) {
  constexpr int kBalloonDevice = 5, kReportingFeature = 5;  // the virtio numbers
  DIR* devices = opendir(virtioDevices.c_str());
  if (!devices) return false;
  auto read = [](const std::string& path, char* text, std::size_t size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, text, size - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    return true;
  };
  bool reporting = false;
  while (const dirent* entry = readdir(devices)) {
    if (entry->d_name[0] == '.') continue;
    const std::string device = virtioDevices + "/" + entry->d_name;
    char id[32], features[160];
    if (!read(device + "/device", id, sizeof id) || std::strtol(id, nullptr, 0) != kBalloonDevice) continue;
    // One character per feature bit, bit 0 first.
    if (read(device + "/features", features, sizeof features) && std::strlen(features) > kReportingFeature &&
        features[kReportingFeature] == '1')
      reporting = true;
  }
  closedir(devices);
  return reporting;
}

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
  madvise(reinterpret_cast<void*>(aligned), size, UseHugePages() ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

std::size_t ZeroedStorage::MakeResident(void* storage, std::size_t bytes, std::size_t first, std::size_t count) {
  if (first >= bytes) return bytes;
  const std::size_t end = count > bytes - first ? bytes : first + count;
  if (!storage || !IsMapped(bytes)) return end;
  // Whole huge-page places, so that each huge page's coming is timed and a pass that goes on
  // sequentially needs one call per huge page.
  const std::size_t until = RoundUp(end) < bytes ? RoundUp(end) : bytes;
  auto* const block = static_cast<unsigned char*>(storage);
  std::size_t at = first & ~(kOrdinaryPage - 1);
  while (at < until) {
    const std::size_t hugeStart = at & ~(kHugePage - 1);
    const std::size_t stop = hugeStart + kHugePage < until ? hugeStart + kHugePage : until;
    if (hugePagesSlow.load(std::memory_order_relaxed)) {
      // Ordinary pages from this huge page's place on: one that is there already stays. Only the
      // range's own pages.
      if (UseHugePages()) madvise(block + hugeStart, RoundUp(bytes) - hugeStart, MADV_NOHUGEPAGE);
      const std::size_t pagesEnd = (end + kOrdinaryPage - 1) & ~(kOrdinaryPage - 1);
      madvise(block + at, pagesEnd - at, MADV_POPULATE_WRITE);
      return pagesEnd < bytes ? pagesEnd : bytes;
    }
    const double begin = NowMs();
    // Populating never changes what a page holds. A system without it brings each page in when it is
    // first written, as it would anyway.
    if (madvise(block + at, stop - at, MADV_POPULATE_WRITE) != 0) return bytes;
    if (NowMs() - begin > kSlowHugePageMs) hugePagesSlow.store(true, std::memory_order_relaxed);
    at = stop;
  }
  return until;
}

std::size_t ZeroedStorage::ResidentUnit() {
  return hugePagesSlow.load(std::memory_order_relaxed) || !UseHugePages() ? kOrdinaryPage : kHugePage;
}

void ZeroedStorage::Release(void* storage, std::size_t bytes) {
  if (!storage) return;
  if (bytes == 0) bytes = 1;
  if (IsMapped(bytes)) {
    if (!Releaser::Shared().Take(storage, RoundUp(bytes))) munmap(storage, RoundUp(bytes));
  } else {
    std::free(storage);
  }
}

}}  // namespace Osp::Base
