// Copying the working file into the media folders: the whole file or nothing, never over an existing
// file, never outside the media folders, and what a copy killed midway leaves is cleaned up later.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

/// A child process copying the working file into "/Media/Sounds/<name>" that stops itself when the
/// copy has written `stopAt` bytes of its temporary file (the file size limit's SIGXFSZ), so that it is
/// caught midway, alive, for the test to kill or leave.
pid_t StartStoppedCopy(const char* name, rlim_t stopAt) {
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction stop = {};
    stop.sa_handler = [](int) { kill(getpid(), SIGSTOP); };
    sigaction(SIGXFSZ, &stop, nullptr);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = stopAt;
    setrlimit(RLIMIT_FSIZE, &limit);
    ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", String("/Media/Sounds/") + String(name));
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
  return pid;
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

std::string TemporaryOf(const std::set<std::string>& names, pid_t writer) {
  const std::string prefix = ".zanifon-copy-" + std::to_string(writer) + "-";
  for (const std::string& name : names)
    if (name.compare(0, prefix.size(), prefix) == 0) return name;
  return std::string();
}

// A copy killed midway (kill -9) leaves its temporary file; the next copy into that folder removes it,
// and keeps everything that is not an abandoned temporary of this program: a copy still running, a
// temporary whose writer's lock is still held, other names, a link and a folder of the same pattern.
TEST_F(CopyTest, TheNextCopyRemovesTemporariesOfKilledCopiesOnly) {
  ASSERT_TRUE(File::IsFileExist("/Media/Sounds"));
  const pid_t killed = StartStoppedCopy("killed.wav", 100000);
  const pid_t running = StartStoppedCopy("running.wav", 150000);
  ASSERT_GT(killed, 0);
  ASSERT_GT(running, 0);
  const std::string killedTemporary = TemporaryOf(Listing("Media/Sounds"), killed);
  const std::string runningTemporary = TemporaryOf(Listing("Media/Sounds"), running);
  ASSERT_NE(killedTemporary, "");
  ASSERT_NE(runningTemporary, "");
  EXPECT_EQ(ReadHost("Media/Sounds/" + killedTemporary), working_.substr(0, 100000)) << "caught midway";
  KillAndReap(killed);

  // Names of the pattern whose writer id is the killed (gone) process, but which are not its file.
  const std::string gone = std::to_string(killed);
  const std::string sounds = root_ + "/Media/Sounds/";
  const std::string locked = ".zanifon-copy-" + gone + "-00112233445566aa.tmp";
  const std::string linked = ".zanifon-copy-" + gone + "-0123456789abcdef.tmp";
  const std::string folder = ".zanifon-copy-" + gone + "-fedcba9876543210.tmp";
  const char* const foreign[] = {"notes.tmp", ".zanifon-copy-0123456789abcdef.tmp",
                                 ".zanifon-copy-1x-0123456789abcdef.tmp", ".zanifon-copy-1-0123456789ABCDEF.tmp"};
  for (const char* name : foreign) WriteHost(std::string("Media/Sounds/") + name, "another program's");
  WriteHost("Media/Sounds/" + locked, "a writer in another pid namespace");
  WriteHost("Home/target", "the link's target");
  ASSERT_EQ(symlink((root_ + "/Home/target").c_str(), (sounds + linked).c_str()), 0);
  ASSERT_EQ(mkdir((sounds + folder).c_str(), 0700), 0);
  // The lock of `locked` held by a live process that kill() can't see as its writer.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t lockHolder = fork();
  if (lockHolder == 0) {
    int fd = open((sounds + locked).c_str(), O_RDONLY);
    char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 'n';
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(c, 'y');

  ASSERT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Media/Sounds/next.wav"), E_SUCCESS);
  std::set<std::string> expected = {"next.wav", runningTemporary, locked, linked, folder};
  for (const char* name : foreign) expected.insert(name);
  EXPECT_EQ(Listing("Media/Sounds"), expected);
  EXPECT_EQ(ReadHost("Home/target"), "the link's target");

  // Once the running copy is killed too, and the lock's holder gone, their files go with the next copy.
  KillAndReap(running);
  KillAndReap(lockHolder);
  ASSERT_EQ(ContentManagerUtil::CopyToMediaDirectory("/Home/sound.wav", "/Media/Sounds/last.wav"), E_SUCCESS);
  expected.erase(runningTemporary);
  expected.erase(locked);
  expected.insert("last.wav");
  EXPECT_EQ(Listing("Media/Sounds"), expected);
  EXPECT_EQ(ReadHost("Media/Sounds/last.wav"), working_);
}

}  // namespace
