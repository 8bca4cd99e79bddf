// Files below a --root folder: writing and reading through byte buffers, the open modes, and the
// failures a caller that checks results can tell apart.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
#include "support/StorageSandbox.h"

using namespace Osp::Base;
using namespace Osp::Io;

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Make("file", StorageSandbox::Resources::Empty));
    root_ = sandbox_.Root();
  }
  void TearDown() override { ASSERT_TRUE(sandbox_.Remove()); }

  std::string HostContents(const std::string& relative) {
    std::ifstream in(root_ + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void Fill(ByteBuffer& buffer, const std::string& bytes) {
    ASSERT_EQ(buffer.Construct(static_cast<int>(bytes.size())), E_SUCCESS);
    buffer.SetArray(reinterpret_cast<const byte*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    buffer.Rewind();
  }

  StorageSandbox sandbox_;
  std::string root_;
};

TEST_F(FileTest, WriteSendsPositionToLimitAndLeavesTheBuffer) {
  ByteBuffer buffer;
  Fill(buffer, "0123456789");
  buffer.SetLimit(8);
  buffer.SetPosition(3);
  File file;
  ASSERT_EQ(file.Construct("/Home/sound.wav", "w"), E_SUCCESS);
  ASSERT_EQ(file.Write(buffer), E_SUCCESS);
  EXPECT_EQ(buffer.GetPosition(), 3);
  buffer.SetPosition(8);
  ASSERT_EQ(file.Write(buffer), E_SUCCESS);  // nothing remaining: nothing written
  buffer.SetLimit(2);
  buffer.Rewind();
  ASSERT_EQ(file.Write(buffer), E_SUCCESS);
  ASSERT_EQ(file.Flush(), E_SUCCESS);
  EXPECT_EQ(HostContents("Home/sound.wav"), "3456701");
  ASSERT_EQ(file.Close(), E_SUCCESS);

  FileAttributes attributes;
  ASSERT_EQ(File::GetAttributes("/Home/sound.wav", attributes), E_SUCCESS);
  EXPECT_EQ(attributes.GetFileSize(), 7);
  EXPECT_FALSE(attributes.IsDirectory());
  ASSERT_EQ(File::GetAttributes("/Home", attributes), E_SUCCESS);
  EXPECT_TRUE(attributes.IsDirectory());
  EXPECT_EQ(File::GetAttributes("/Home/none.wav", attributes), E_FILE_NOT_FOUND);
}

TEST_F(FileTest, OpenModesTruncateAppendAndRead) {
  ByteBuffer longer, shorter;
  Fill(longer, "a longer first text");
  Fill(shorter, "short");
  {
    File file;
    ASSERT_EQ(file.Construct("/Home/f", "w"), E_SUCCESS);
    ASSERT_EQ(file.Write(longer), E_SUCCESS);
  }
  {
    File file;  // "w" replaces the contents: nothing of the longer text is left
    ASSERT_EQ(file.Construct("/Home/f", "w"), E_SUCCESS);
    ASSERT_EQ(file.Write(shorter), E_SUCCESS);
  }
  {
    File file;
    ASSERT_EQ(file.Construct("/Home/f", "a"), E_SUCCESS);
    ASSERT_EQ(file.Write(shorter), E_SUCCESS);
  }
  EXPECT_EQ(HostContents("Home/f"), "shortshort");

  File file;
  ASSERT_EQ(file.Construct("/Home/f", "r"), E_SUCCESS);
  ByteBuffer buffer;
  ASSERT_EQ(buffer.Construct(16), E_SUCCESS);
  buffer.SetPosition(2);
  buffer.SetLimit(6);
  ASSERT_EQ(file.Read(buffer), E_SUCCESS);
  EXPECT_EQ(buffer.GetPosition(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetPointer()) + 2, 4), "shor");
  buffer.Clear();
  ASSERT_EQ(file.Read(buffer), E_SUCCESS);  // past the end: only what is left
  EXPECT_EQ(buffer.GetPosition(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetPointer()), 6), "tshort");
  buffer.Clear();
  EXPECT_EQ(file.Read(buffer), E_END_OF_FILE);
  EXPECT_EQ(buffer.GetPosition(), 0);
}

TEST_F(FileTest, FailuresAreResults) {
  ByteBuffer buffer;
  Fill(buffer, "bytes");
  {
    File file;
    EXPECT_EQ(file.Construct("/Home/missing.wav", "r"), E_FILE_NOT_FOUND);
    EXPECT_EQ(file.Construct("/Home/no/such/folder.wav", "w"), E_FILE_NOT_FOUND);
    EXPECT_EQ(file.Construct("/Home/f", "rw"), E_INVALID_ARG);
    EXPECT_EQ(file.Construct("/Home", "r"), E_ILLEGAL_ACCESS);          // the place's folder
    EXPECT_EQ(file.Construct("/Res/sprite.png", "w"), E_ILLEGAL_ACCESS);  // resources are read-only
    EXPECT_EQ(file.Write(buffer), E_INVALID_STATE);
    EXPECT_EQ(file.Read(buffer), E_INVALID_STATE);
    EXPECT_EQ(file.Flush(), E_INVALID_STATE);
    EXPECT_EQ(file.Close(), E_INVALID_STATE);
  }
  ASSERT_EQ(mkdir((root_ + "/Home/folder").c_str(), 0700), 0);
  File folder;
  EXPECT_EQ(folder.Construct("/Home/folder", "r"), E_ILLEGAL_ACCESS);
  EXPECT_EQ(folder.Construct("/Home/folder", "w"), E_ILLEGAL_ACCESS);
  EXPECT_TRUE(File::IsFileExist("/Home/folder"));

  File writer;
  ASSERT_EQ(writer.Construct("/Home/f", "w"), E_SUCCESS);
  EXPECT_EQ(writer.Construct("/Home/f", "w"), E_INVALID_STATE);
  EXPECT_EQ(writer.Read(buffer), E_ILLEGAL_ACCESS);
  ASSERT_EQ(writer.Write(buffer), E_SUCCESS);
  ASSERT_EQ(writer.Close(), E_SUCCESS);
  EXPECT_EQ(writer.Close(), E_INVALID_STATE);
  EXPECT_EQ(writer.Write(buffer), E_INVALID_STATE);

  File reader;
  ASSERT_EQ(reader.Construct("/Home/f", "r"), E_SUCCESS);
  EXPECT_EQ(reader.Write(buffer), E_ILLEGAL_ACCESS);
  EXPECT_EQ(HostContents("Home/f"), "bytes");
}

TEST_F(FileTest, CreateParentDirectoriesAndRemove) {
  File file;
  ASSERT_EQ(file.Construct("/Home/a/b/c.wav", "w", true), E_SUCCESS);
  ASSERT_EQ(file.Close(), E_SUCCESS);
  EXPECT_TRUE(File::IsFileExist("/Home/a/b"));
  EXPECT_TRUE(File::IsFileExist("/Home/a/b/c.wav"));
  EXPECT_EQ(File::Remove("/Home/a/b"), E_INVALID_ARG);
  EXPECT_EQ(File::Remove("/Home/a/b/c.wav"), E_SUCCESS);
  EXPECT_FALSE(File::IsFileExist("/Home/a/b/c.wav"));
  EXPECT_EQ(File::Remove("/Home/a/b/c.wav"), E_FILE_NOT_FOUND);
}

/// Runs `body` with the process's file size limit at `bytes`: the kernel then refuses bytes past it
/// (EFBIG), the same path through File as a full disk (ENOSPC).
template <typename Body>
void WithFileSizeLimit(rlim_t bytes, Body body) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = saved;
  small.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
}

// Writes are gathered in 64 KiB: the host file grows a whole buffer at a time, a write that does not
// fit sends the buffer first, Flush and Close send the rest, and the bytes keep their order.
TEST_F(FileTest, WritesReachTheFileAWholeBufferAtATime) {
  ByteBuffer block;
  ASSERT_EQ(block.Construct(1000), E_SUCCESS);
  File file;
  ASSERT_EQ(file.Construct("/Home/sound.wav", "w"), E_SUCCESS);
  std::string want;
  for (int i = 0; i < 66; ++i) {
    block.Clear();
    while (block.HasRemaining()) block.SetByte(static_cast<byte>('a' + i % 26));
    block.Flip();
    ASSERT_EQ(file.Write(block), E_SUCCESS);
    want += std::string(1000, static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(HostContents("Home/sound.wav"), want.substr(0, 65000)) << "the 66th block did not fit";
  ByteBuffer big;
  Fill(big, std::string(70000, 'Z'));  // bigger than the buffer: after the buffered bytes, directly
  ASSERT_EQ(file.Write(big), E_SUCCESS);
  want += std::string(70000, 'Z');
  EXPECT_EQ(HostContents("Home/sound.wav"), want);
  ASSERT_EQ(file.Write(block), E_SUCCESS);
  want += std::string(1000, 'n');
  EXPECT_EQ(HostContents("Home/sound.wav").size(), want.size() - 1000);
  ASSERT_EQ(file.Close(), E_SUCCESS);
  EXPECT_EQ(HostContents("Home/sound.wav"), want);
}

// "r+": a read comes after the writes before it, at the offset they left.
TEST_F(FileTest, AReadSeesTheWritesBeforeIt) {
  ByteBuffer digits, ab;
  Fill(digits, "0123456789");
  Fill(ab, "ab");
  {
    File file;
    ASSERT_EQ(file.Construct("/Home/f", "w"), E_SUCCESS);
    ASSERT_EQ(file.Write(digits), E_SUCCESS);
  }
  File file;
  ASSERT_EQ(file.Construct("/Home/f", "r+"), E_SUCCESS);
  ASSERT_EQ(file.Write(ab), E_SUCCESS);
  ByteBuffer three;
  ASSERT_EQ(three.Construct(3), E_SUCCESS);
  ASSERT_EQ(file.Read(three), E_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(three.GetPointer()), 3), "234");
  EXPECT_EQ(HostContents("Home/f"), "ab23456789");
  ASSERT_EQ(file.Write(ab), E_SUCCESS);
  ASSERT_EQ(file.Close(), E_SUCCESS);
  EXPECT_EQ(HostContents("Home/f"), "ab234ab789");
}

// Bytes the storage cannot take: whichever call hands them to the kernel reports E_STORAGE_FULL, as
// the write of an unbuffered file would have; the file holds what fitted, the error is reported once,
// and the calls after it succeed. Closing without a Flush must not lose the error.
TEST_F(FileTest, WriteBeyondWhatStorageTakesIsStorageFullAtTheCallThatWrites) {
  enum class Then { Flush, Close, Read, Write };
  const struct {
    const char* what;
    Then then;
    int blocks;      // 1 KiB blocks written under the limit first
    int failingAt;   // the Write that returns the failure (-1: none of them)
  } cases[] = {
      {"Flush", Then::Flush, 2, -1},
      {"Close", Then::Close, 2, -1},
      {"Read", Then::Read, 2, -1},
      {"a Write that finds the buffer full", Then::Write, 65, 64},
  };
  for (const auto& c : cases) {
    ByteBuffer block;
    ASSERT_EQ(block.Construct(1024), E_SUCCESS);
    File file;
    ASSERT_EQ(file.Construct("/Home/sound.wav", c.then == Then::Read ? "w+" : "w"), E_SUCCESS);
    std::vector<result> writes;
    result then = E_SUCCESS;
    WithFileSizeLimit(1500, [&] {
      for (int i = 0; i < c.blocks; ++i) writes.push_back(file.Write(block));
      ByteBuffer into;
      into.Construct(16);
      switch (c.then) {
        case Then::Flush: then = file.Flush(); break;
        case Then::Close: then = file.Close(); break;
        case Then::Read: then = file.Read(into); break;
        case Then::Write: break;
      }
    });
    for (int i = 0; i < c.blocks; ++i) {
      EXPECT_EQ(writes[static_cast<size_t>(i)], i == c.failingAt ? E_STORAGE_FULL : E_SUCCESS) << c.what << ", write " << i;
    }
    if (c.then != Then::Write) {
      EXPECT_EQ(then, E_STORAGE_FULL) << c.what;
    }
    // Reported once: what follows starts from an empty buffer.
    if (c.then == Then::Close) {
      EXPECT_EQ(file.Close(), E_INVALID_STATE) << c.what;
    } else {
      EXPECT_EQ(file.Flush(), E_SUCCESS) << c.what;
      EXPECT_EQ(file.Close(), E_SUCCESS) << c.what;
    }
    FileAttributes attributes;
    ASSERT_EQ(File::GetAttributes("/Home/sound.wav", attributes), E_SUCCESS);
    EXPECT_EQ(attributes.GetFileSize(), 1500) << c.what;
  }
}

// A File destroyed without Close still writes what it buffered (its failure is lost, as documented).
TEST_F(FileTest, TheDestructorWritesWhatIsBuffered) {
  ByteBuffer text;
  Fill(text, "kept");
  {
    File file;
    ASSERT_EQ(file.Construct("/Home/f", "a"), E_SUCCESS);
    ASSERT_EQ(file.Write(text), E_SUCCESS);
    ASSERT_EQ(file.Write(text), E_SUCCESS);
  }
  EXPECT_EQ(HostContents("Home/f"), "keptkept");
}

}  // namespace
