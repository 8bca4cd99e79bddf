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

// A write the storage cannot take: the process's file size limit makes the kernel refuse bytes past
// it (EFBIG), the same path through File::Write as a full disk (ENOSPC).
TEST_F(FileTest, WriteBeyondWhatStorageTakesIsStorageFull) {
  ByteBuffer block;
  ASSERT_EQ(block.Construct(1024), E_SUCCESS);
  File file;
  ASSERT_EQ(file.Construct("/Home/sound.wav", "w"), E_SUCCESS);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1500;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  result first = file.Write(block);
  result second = file.Write(block);  // 476 bytes fit, then the kernel refuses
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(first, E_SUCCESS);
  EXPECT_EQ(second, E_STORAGE_FULL);
  EXPECT_EQ(file.Close(), E_SUCCESS);
  FileAttributes attributes;
  ASSERT_EQ(File::GetAttributes("/Home/sound.wav", attributes), E_SUCCESS);
  EXPECT_EQ(attributes.GetFileSize(), 1500);
}

}  // namespace
