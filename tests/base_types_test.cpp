// The base types' contracts that the rest of the system leans on: buffer limits never overrun,
// little-endian byte access, code-point strings, owning lists and the rounding rules; threads that
// start on another core and are then free to run on all of them.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Osp/Base/Buffer.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Base/CoreThread.h"
#include "Osp/Base/Integer.h"
#include "Osp/Base/String.h"
#include "Osp/Base/Utility/Math.h"
#include "Osp/Base/ZeroedStorage.h"

using namespace Osp::Base;

// Position and limit steer the relative Get and Set: a refused call moves nothing and leaves the
// caller's variable alone, which is why v starts at 7.0, a value not in the buffer.
TEST(Buffer, GetAndSetStopAtTheLimitAndChangeNothing) {
  Buffer<double> b;
  ASSERT_EQ(E_SUCCESS, b.Construct(3));
  EXPECT_EQ(3, b.GetLimit());
  EXPECT_EQ(3, b.GetRemaining());
  ASSERT_EQ(E_SUCCESS, b.SetLimit(2));
  EXPECT_EQ(E_SUCCESS, b.Set(1.5));
  EXPECT_EQ(E_SUCCESS, b.Set(2.5));
  EXPECT_EQ(E_OVERFLOW, b.Set(9.0));
  EXPECT_EQ(2, b.GetPosition());
  double v = 7.0;
  EXPECT_EQ(E_UNDERFLOW, b.Get(v));
  EXPECT_EQ(7.0, v);
  // Flip turns writing into reading: the limit becomes the old position, 2, and the position 0.
  // Rewind below resets the position only.
  b.Flip();
  EXPECT_EQ(2, b.GetLimit());
  EXPECT_EQ(0, b.GetPosition());
  EXPECT_EQ(E_SUCCESS, b.Get(v));
  EXPECT_EQ(1.5, v);
  b.Rewind();
  EXPECT_EQ(0, b.GetPosition());
  EXPECT_EQ(2, b.GetLimit());
  // The third element was never written past the limit.
  EXPECT_EQ(E_SUCCESS, b.SetLimit(3));
  // The limit is raised to take in index 2, where a 9.0 stored by the refused Set would show.
  EXPECT_EQ(E_SUCCESS, b.GetAt(2, v));
  EXPECT_EQ(0.0, v);
}

TEST(Buffer, PositionAndLimitStayInRange) {
  Buffer<double> b;
  ASSERT_EQ(E_SUCCESS, b.Construct(4));
  EXPECT_EQ(E_OUT_OF_RANGE, b.SetLimit(5));
  EXPECT_EQ(E_OUT_OF_RANGE, b.SetLimit(-1));
  // A position equal to the limit is legal and means nothing remains; only going beyond the limit
  // is refused, as with position 2 under limit 1 below.
  EXPECT_EQ(E_SUCCESS, b.SetPosition(4));
  EXPECT_EQ(E_SUCCESS, b.SetLimit(1));
  EXPECT_EQ(1, b.GetPosition()) << "a limit below the position pulls the position back";
  EXPECT_EQ(E_OUT_OF_RANGE, b.SetPosition(2));
  EXPECT_EQ(1, b.GetPosition());
  EXPECT_EQ(E_INVALID_STATE, b.Construct(8)) << "capacity is fixed once constructed";
  Buffer<double> empty;
  // A capacity of 0 is a valid buffer, empty and full at once: reading underflows and writing
  // overflows.
  ASSERT_EQ(E_SUCCESS, empty.Construct(0));
  double v;
  EXPECT_EQ(E_UNDERFLOW, empty.Get(v));
  EXPECT_EQ(E_OVERFLOW, empty.Set(1.0));
}

TEST(ByteBuffer, LittleEndianValues) {
  ByteBuffer b;
  ASSERT_EQ(E_SUCCESS, b.Construct(7));
  EXPECT_EQ(E_SUCCESS, b.SetShort(-32767));
  EXPECT_EQ(E_SUCCESS, b.SetInt(0x11223344));
  EXPECT_EQ(E_SUCCESS, b.SetByte(0xAB));
  const byte* p = b.GetPointer();
  // The capacity of 7 is exactly 2 + 4 + 1 bytes. -32767 is 0x8001, so its low byte 0x01 comes
  // first, and the int follows directly at offset 2 without padding for alignment.
  const byte expected[7] = {0x01, 0x80, 0x44, 0x33, 0x22, 0x11, 0xAB};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], p[i]) << "byte " << i;
  b.Flip();
  short s = 0;
  int n = 0;
  byte c = 0;
  EXPECT_EQ(E_SUCCESS, b.GetShort(s));
  EXPECT_EQ(-32767, s);
  EXPECT_EQ(E_SUCCESS, b.GetInt(n));
  EXPECT_EQ(0x11223344, n);
  EXPECT_EQ(E_SUCCESS, b.GetByte(c));
  EXPECT_EQ(0xAB, c);
}

TEST(ByteBuffer, AWideAccessNeedsAllItsBytes) {
  ByteBuffer b;
  ASSERT_EQ(E_SUCCESS, b.Construct(5));
  b.SetLimit(3);
  short s = 42;
  // Bytes 0 and 1 are still zero from Construct, so this read turns 42 into 0 and leaves a single
  // byte before the limit. A wide access that does not fit must not consume that byte, hence the
  // position checks at 2.
  EXPECT_EQ(E_SUCCESS, b.GetShort(s));
  EXPECT_EQ(E_UNDERFLOW, b.GetShort(s)) << "one lone byte is not a sample";
  EXPECT_EQ(0, s) << "the failed read leaves the value of the good one";
  EXPECT_EQ(2, b.GetPosition());
  EXPECT_EQ(E_OVERFLOW, b.SetShort(1));
  EXPECT_EQ(E_OVERFLOW, b.SetInt(1));
  EXPECT_EQ(2, b.GetPosition());
  int n = 0;
  b.Rewind();
  EXPECT_EQ(E_UNDERFLOW, b.GetInt(n));
  EXPECT_EQ(0, b.GetPosition());
}

TEST(String, CountsCodePointsAndTrims) {
  String s("  my v\xC3\xB6ice \t\n");
  // Two leading blanks, eight characters and three trailing blanks make 13, although the text
  // takes 14 bytes: the two-byte letter counts once. After Trim that letter is at index 4, and
  // index 8, the length itself, is out of range.
  EXPECT_EQ(13, s.GetLength());
  s.Trim();
  EXPECT_EQ("my v\xC3\xB6ice", s.ToUtf8());
  EXPECT_EQ(8, s.GetLength());
  mchar ch = 0;
  EXPECT_EQ(E_SUCCESS, s.GetCharAt(4, ch));
  EXPECT_EQ(U'\u00F6', ch);
  EXPECT_EQ(E_OUT_OF_RANGE, s.GetCharAt(8, ch));
  String spaces("   ");
  spaces.Trim();
  EXPECT_TRUE(spaces.IsEmpty());
}

TEST(String, KeepsBytesThatAreNotUtf8) {
  const char raw[] = "a\xFF\xC3(b\xE2\x82";
  String s(raw);
  // A byte that does not belong to a complete UTF-8 sequence counts as one character: 0xC3 is
  // followed by a parenthesis, and the last two bytes begin a three-byte sequence that ends early.
  // So 7 bytes give 7 characters, and the text comes back unchanged.
  EXPECT_EQ(7, s.GetLength());
  EXPECT_EQ(std::string(raw), s.ToUtf8());
}

TEST(Integer, DecimalText) {
  EXPECT_EQ("0", Integer::ToString(0).ToUtf8());
  EXPECT_EQ("30", Integer::ToString(30).ToUtf8());
  // The smallest int has no positive counterpart, so a conversion that simply negates first would
  // overflow. It is written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ("-2147483648", Integer::ToString(-2147483647 - 1).ToUtf8());
}

namespace {
// Counts destructions in an int owned by the test, which must outlive the objects. That is why the
// count is declared outside the list's block below.
struct Counted : Object {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};
}  // namespace

TEST(ArrayList, OwnsItsElements) {
  int deaths = 0;
  {
    Collection::ArrayList list;
    ASSERT_EQ(E_SUCCESS, list.Construct(10));
    EXPECT_EQ(E_INVALID_ARG, list.Add(nullptr));
    auto* first = new Counted(&deaths);
    list.Add(first);
    list.Add(new Counted(&deaths));
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(first, list.GetAt(0));
    EXPECT_EQ(nullptr, list.GetAt(2));
    EXPECT_EQ(nullptr, list.GetAt(-1));
    // The argument true makes the list delete its elements as well as drop them. The list stays
    // usable, and the element added next is left for the destructor, taking the count from 2 to 3.
    list.RemoveAll(true);
    EXPECT_EQ(2, deaths);
    EXPECT_EQ(0, list.GetCount());
    list.Add(new Counted(&deaths));
  }
  EXPECT_EQ(3, deaths) << "the destructor deletes what is still held";
}

TEST(Math, RoundsHalvesAwayFromZero) {
  struct Case { double in, round, ceiling; };
  // Halves tell the two functions apart: -2.5 rounds to -3 but has the ceiling -2. The comparison
  // is by value, so either sign of zero passes for -0.5.
  const Case cases[] = {{2.5, 3, 3}, {-2.5, -3, -2}, {2.4999, 2, 3}, {0.0, 0, 0},
                        {30.0, 30, 30}, {1.0000001, 1, 2}, {-0.5, -1, -0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.round, Utility::Math::Round(c.in)) << c.in;
    EXPECT_EQ(c.ceiling, Utility::Math::Ceiling(c.in)) << c.in;
  }
}

TEST(Buffer, ALargeBufferStartsZeroedAndHoldsItsWholeCapacity) {
  // 30 seconds of samples: the size of the form's two sound buffers.
  Buffer<double> b;
  ASSERT_EQ(E_SUCCESS, b.Construct(661500));
  const double* p = b.GetPointer();
  for (int i : {0, 1, 330749, 661498, 661499}) EXPECT_EQ(0.0, p[i]) << i;
  // The last valid index: the Set that follows fills the final element and brings the position up
  // to the capacity.
  ASSERT_EQ(E_SUCCESS, b.SetPosition(661499));
  EXPECT_EQ(E_SUCCESS, b.Set(-1.0));
  double v = 0;
  EXPECT_EQ(E_SUCCESS, b.GetAt(661499, v));
  EXPECT_EQ(-1.0, v);
}

// Pages of [p, p + bytes) that are in memory.
static size_t ResidentPages(const void* p, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // mincore takes only a page-aligned address, so the start is rounded down and the count rounded
  // up. With 4096-byte pages, 4096 bytes that start 100 into a page give (4196 + 4095) / 4096 = 2
  // pages.
  const auto first = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const size_t count = (reinterpret_cast<std::uintptr_t>(p) + bytes - first + page - 1) / page;
  std::vector<unsigned char> in(count);
  if (mincore(reinterpret_cast<void*>(first), count * page, in.data()) != 0) return 0;
  size_t resident = 0;
  // Only the lowest bit of each byte mincore fills in has a meaning; the others are masked off.
  for (unsigned char c : in) resident += c & 1;
  return resident;
}

TEST(Buffer, MakeResidentBringsTheRangeInAndChangesNothing) {
  Buffer<double> b;
  ASSERT_EQ(E_SUCCESS, b.Construct(661500));
  const size_t bytes = 661500 * sizeof(double);
  double* p = b.GetPointer();
  // Must be taken before the writes below, which bring pages in themselves.
  const size_t before = ResidentPages(p, bytes);
  p[12345] = 0.25;
  p[661499] = -1.0;
  // The limit and position lie inside the range made resident, so the checks below show that
  // MakeResident goes by its own arguments and the capacity, and leaves both where they were.
  ASSERT_EQ(E_SUCCESS, b.SetLimit(500000));
  ASSERT_EQ(E_SUCCESS, b.SetPosition(4000));
  b.MakeResident(0, 400000);
  b.MakeResident(400000, 300000);  // past the capacity: the rest
  for (int i : {0, 12344, 330749, 661498}) EXPECT_EQ(0.0, p[i]) << i;
  EXPECT_EQ(0.25, p[12345]);
  EXPECT_EQ(-1.0, p[661499]);
  EXPECT_EQ(4000, b.GetPosition());
  EXPECT_EQ(500000, b.GetLimit());
#if !defined(__SANITIZE_ADDRESS__)
  // A fresh block's pages come when written; made resident, every one is there (where the system
  // can bring pages in ahead at all: Linux 5.14 on).
  const size_t pages = (bytes + sysconf(_SC_PAGESIZE) - 1) / sysconf(_SC_PAGESIZE);
  EXPECT_LT(before, pages / 2);
  // The advice is tried on a scratch page, so that asking whether the kernel knows it does not
  // touch the buffer being measured.
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, probe);
  const bool canPopulate = madvise(probe, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(probe, 4096);
  if (canPopulate) {
    // With 4096-byte pages the 5292000 bytes fill 1292 pages but for 32 bytes, so the equality
    // needs a block that starts at a page boundary or at most 32 bytes after it.
    EXPECT_EQ(pages, ResidentPages(p, bytes));
  }
#else
  (void)before;
#endif
}

// Whether `block`, marked with kMark at its start before its release, has been given back: its
// addresses hold no mapping, or one that is not the block's any more (a mapping made since may take
// them: a thread's stack, a sanitizer's own storage). Read through the system, which refuses addresses
// that cannot be read instead of faulting.
constexpr uint64_t kMark = 0x216e6f66696e617aull;  // "zanifon!"
// The block must have carried kMark when it was released, or whatever is there reads as given
// back. The mapping can vanish between the two system calls, so a failed read counts as given back
// too.
bool GivenBack(const char* block) {
  unsigned char in;
  const auto page = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(4095);
  if (mincore(reinterpret_cast<void*>(page), 4096, &in) != 0 && errno == ENOMEM) return true;
  uint64_t found = 0;
  struct iovec local = {&found, sizeof found};
  struct iovec remote = {const_cast<char*>(block), sizeof found};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof found)) return true;
  return found != kMark;
}

TEST(ZeroedStorage, LargeBlocksReleasedFromSeveralThreadsAreAllGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer every block comes from the allocator it watches";
#else
  constexpr size_t kBytes = 661500 * sizeof(double);
  std::vector<char*> blocks;
  for (int i = 0; i < 6; i++) {
    auto* block = static_cast<char*>(ZeroedStorage::Allocate(kBytes));
    ASSERT_NE(nullptr, block);
    std::memcpy(block, &kMark, sizeof kMark);
    // Dirties the last byte, so that a block handed out again without being cleared would show up
    // in the check on the new allocation at the end.
    block[kBytes - 1] = 1;
    blocks.push_back(block);
  }
  std::atomic<bool> go{false};
  std::vector<std::thread> releasing;
  // The threads wait on one flag so that the releases overlap as much as possible. The block
  // pointer is captured by value because the loop variable moves on.
  for (char* block : blocks)
    releasing.emplace_back([block, &go] {
      while (!go.load()) std::this_thread::yield();
      ZeroedStorage::Release(block, kBytes);
    });
  go.store(true);
  for (std::thread& t : releasing) t.join();
  // Release may return before the memory is unmapped, so the test polls up to a deadline. Each
  // pass counts afresh over all six blocks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t left = blocks.size();
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    left = 0;
    for (const char* block : blocks) left += !GivenBack(block);
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(0u, left) << "blocks still mapped 20 s after their release";
  // Storage goes on being had after that.
  void* again = ZeroedStorage::Allocate(kBytes);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(0, static_cast<char*>(again)[kBytes - 1]);
  ZeroedStorage::Release(again, kBytes);
#endif
}

TEST(ZeroedStorage, AChildForkedAfterAReleaseGivesBackItsOwnBlocks) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer every block comes from the allocator it watches";
#elif defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer starts no thread in a child forked from a process with threads";
#else
  constexpr size_t kBytes = 661500 * sizeof(double);
  void* first = ZeroedStorage::Allocate(kBytes);
  ASSERT_NE(nullptr, first);
  ZeroedStorage::Release(first, kBytes);  // the releasing thread runs from here on
  // fork copies only the calling thread, so the child has no releasing thread even though the
  // memory it inherited comes from a process that started one. Its own Release has to get the
  // block unmapped all the same.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* block = static_cast<char*>(ZeroedStorage::Allocate(kBytes));
    // The child leaves through _exit, so the test framework's exit handlers and buffered output do
    // not run a second time. Status 2 means no memory, 1 not given back in 10000 waits of 1 ms,
    // and 0 success.
    if (!block) _exit(2);
    std::memcpy(block, &kMark, sizeof kMark);
    ZeroedStorage::Release(block, kBytes);
    for (int waited = 0; waited < 10000; waited++) {
      if (GivenBack(block)) _exit(0);
      usleep(1000);
    }
    _exit(1);  // never given back
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the child's block was not given back";
#endif
}

TEST(ZeroedStorage, KnowsAHostThatTakesFreeMemoryBackByItsBalloonsReportingFeature) {
  // A stand-in for sysfs' virtio devices: each device's id and feature bits (bit 0 first).
  char pattern[] = "/tmp/zanifon-virtio-XXXXXX";
  // mkdtemp writes the chosen name into its argument, so the pattern is a writable array and is
  // copied to root only afterwards.
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string root = pattern;
  // An ASSERT in here returns from the lambda only, not from the test.
  auto device = [&](const std::string& name, const char* id, const char* features) {
    const std::string dir = root + "/" + name;
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    FILE* f = fopen((dir + "/device").c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs(id, f);
    fclose(f);
    f = fopen((dir + "/features").c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs(features, f);
    fclose(f);
  };
  EXPECT_FALSE(ZeroedStorage::HostTakesFreePages(root + "/none")) << "no virtio devices at all";
  // The character at index 5 is the deciding bit. This device has it under another id and the next
  // has the balloon's id without it, so neither condition alone may be enough; virtio2 meets both.
  device("virtio0", "0x0002\n", "0010011100000000000000000000010\n");  // a disk with bit 5 set
  device("virtio1", "0x0005\n", "0110000000000000000000000000000\n");  // a balloon without reporting
  EXPECT_FALSE(ZeroedStorage::HostTakesFreePages(root));
  device("virtio2", "0x0005\n", "0110010100000000000000000000000\n");  // a balloon that reports
  EXPECT_TRUE(ZeroedStorage::HostTakesFreePages(root));
  // rmdir removes only empty directories, so the files go first and the root last.
  for (const char* name : {"virtio0", "virtio1", "virtio2"}) {
    for (const char* file : {"/device", "/features"}) unlink((root + "/" + name + file).c_str());
    rmdir((root + "/" + name).c_str());
  }
  rmdir(root.c_str());
}

TEST(CoreThread, RunsItsBodyOnceWithTheCreatorsWholeSetOfCores) {
  cpu_set_t mine;
  ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof mine, &mine));
  // The creator is running on this core, so a set of just this core is one it may surely be held
  // to.
  const int here = sched_getcpu();
  cpu_set_t single;
  CPU_ZERO(&single);
  CPU_SET(here, &single);
  // The whole set; and a creator held to its one core, where no other core is to be had.
  for (const cpu_set_t* set : {&mine, &single}) {
    // The creator's own set is changed before Start, since that is the set the body is expected to
    // see.
    ASSERT_EQ(0, pthread_setaffinity_np(pthread_self(), sizeof *set, set));
    std::atomic<int> runs{0};
    cpu_set_t seen;
    // Starts empty, so a body that did not run or could not read its affinity cannot match either
    // set.
    CPU_ZERO(&seen);
    {
      CoreThread thread;
      ASSERT_TRUE(thread.Start([&] {
        pthread_getaffinity_np(pthread_self(), sizeof seen, &seen);
        ++runs;
      }));
      EXPECT_TRUE(thread.Joinable());
      // The refused body would raise runs to 2, so the count of 1 below also shows that it did not
      // run.
      EXPECT_FALSE(thread.Start([&] { ++runs; })) << "one body per thread";
      // seen is a plain variable written by the other thread; it may be read only after this join.
      thread.Join();
      EXPECT_FALSE(thread.Joinable());
    }
    EXPECT_EQ(1, runs.load());
    EXPECT_TRUE(CPU_EQUAL(set, &seen)) << "the body runs free on the creator's cores";
  }
  // The last pass leaves this thread held to one core, which would also confine the tests that run
  // after it.
  pthread_setaffinity_np(pthread_self(), sizeof mine, &mine);
}
