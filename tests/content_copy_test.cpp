// Copying the working file into the media folders: the whole file or nothing, never over an existing
// file, never outside the media folders.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Osp/Content/ContentManagerUtil.h"
#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
#include "support/StorageSandbox.h"

using namespace Osp::Base;
using namespace Osp::Content;
using namespace Osp::Io;

namespace {

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Make("copy"));
    root_ = sandbox_.Root();
    // Bigger than the copy's 64 KiB buffer, with an odd tail, so block boundaries show in a compare.
    working_.resize(200001);
    for (size_t i = 0; i < working_.size(); ++i) working_[i] = static_cast<char>((i * 7919) >> 3);
    WriteHost("Home/sound.wav", working_);
  }
  void TearDown() override { ASSERT_TRUE(sandbox_.Remove()); }

  void WriteHost(const std::string& relative, const std::string& bytes) {
    ASSERT_TRUE(File::IsFileExist("/Home"));  // creates the place
    std::ofstream(root_ + "/" + relative, std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& relative) {
    std::ifstream in(root_ + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  /// Names in a host folder, temporary files included.
  std::set<std::string> Listing(const std::string& relative) {
    std::set<std::string> names;
    if (DIR* dir = opendir((root_ + "/" + relative).c_str())) {
      while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      closedir(dir);
    }
    return names;
  }

  StorageSandbox sandbox_;
  std::string root_;
  std::string working_;
};

TEST_F(CopyTest, CopiesTheWholeFileIntoBothMediaFolders) {
  ASSERT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Media/Sounds/my voice.wav"), E_SUCCESS);
  EXPECT_EQ(ReadHost("Media/Sounds/my voice.wav"), working_);
  EXPECT_EQ(Listing("Media/Sounds"), std::set<std::string>{"my voice.wav"});

  EXPECT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Storagecard/Media/Sounds/a.wav"),
            E_FILE_NOT_FOUND);  // no card folder: nothing is created for it
  EXPECT_FALSE(File::IsFileExist("/Storagecard/Media/Sounds"));
  ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/Storagecard/Media/Sounds'").c_str()), 0);
  ASSERT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Storagecard/Media/Sounds/a.wav"),
            E_SUCCESS);
  EXPECT_EQ(ReadHost("Storagecard/Media/Sounds/a.wav"), working_);

  WriteHost("Home/empty.wav", "");
  ASSERT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/empty.wav", "/Media/Sounds/empty.wav"), E_SUCCESS);
  EXPECT_TRUE(File::IsFileExist("/Media/Sounds/empty.wav"));
}

TEST_F(CopyTest, AnExistingFileIsNeverReplaced) {
  ASSERT_TRUE(File::IsFileExist("/Media/Sounds"));
  WriteHost("Media/Sounds/taken.wav", "the user's earlier sound");
  EXPECT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Media/Sounds/taken.wav"),
            E_FILE_ALREADY_EXIST);
  EXPECT_EQ(ReadHost("Media/Sounds/taken.wav"), "the user's earlier sound");
  EXPECT_EQ(Listing("Media/Sounds"), std::set<std::string>{"taken.wav"});
}

TEST_F(CopyTest, RefusedDestinationsAndSourcesLeaveNothing) {
  struct Case {
    const char* source;
    const char* destination;
    result expected;
  };
  const Case cases[] = {
      {"/Home/sound.wav", "/Home/copy.wav", E_ILLEGAL_ACCESS},
      {"/Home/sound.wav", "/Res/copy.wav", E_ILLEGAL_ACCESS},
      {"/Home/sound.wav", "/Media/Sounds/../../Home/x.wav", E_ILLEGAL_ACCESS},
      {"/Home/sound.wav", "/Media/x.wav", E_ILLEGAL_ACCESS},
      {"/Home/sound.wav", "/Media/Sounds/sub/x.wav", E_INVALID_ARG},
      {"/Home/sound.wav", "/Media/Sounds/", E_INVALID_ARG},
      {"/Home/none.wav", "/Media/Sounds/x.wav", E_FILE_NOT_FOUND},
      {"/Home", "/Media/Sounds/x.wav", E_ILLEGAL_ACCESS},
      {"/Etc/passwd", "/Media/Sounds/x.wav", E_ILLEGAL_ACCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    EXPECT_EQ(ContentManagerUtil::CopyToMediaDirectory(c.source, c.destination), c.expected);
    EXPECT_TRUE(Listing("Media/Sounds").empty());
    EXPECT_EQ(Listing("Home"), std::set<std::string>{"sound.wav"});
  }
}

// The destination cannot take the whole file (the process's file size limit stands in for a full
// disk): the copy fails and neither the temporary file nor a partial destination remains.
TEST_F(CopyTest, AFailedCopyLeavesNoTemporaryFile) {
  ASSERT_TRUE(File::IsFileExist("/Media/Sounds"));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = saved;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  result r = ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Media/Sounds/big.wav");
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(r, E_STORAGE_FULL);
  EXPECT_TRUE(Listing("Media/Sounds").empty());
}

}  // namespace
