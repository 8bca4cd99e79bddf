// The storage lock between real processes: a child takes a root's lock and holds it; what another
// process can take meanwhile, and after the holder let go or was killed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Osp/Io/Storage.h"
#include "support/TempFolder.h"

using namespace Osp::Base;
using namespace Osp::Io;

namespace {

/// A child process that takes the lock of `places` and holds it until told to let go (or killed).
class Holder {
 public:
  /// Forks; returns once the child holds the lock (false, and no child, when it could not take it).
  bool Start(const StorageConfig& places, const std::string& releasedMarker = "") {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      StorageLock lock;
      std::string problem;
      char answer = Storage::Lock(places, 0, lock, problem) == E_SUCCESS ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) _exit(2);
      char c;
      if (read(go[0], &c, 1) == 1 && c == 'd') usleep(300 * 1000);  // 'd': let go after a delay
      lock.Release();
      if (!releasedMarker.empty()) close(open(releasedMarker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      _exit(answer == 'y' ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char answer = 'n';
    bool ok = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    if (!ok) Wait();
    return ok;
  }
  /// Tells the holder to let go now ('r') or after 300 ms ('d'), without waiting for it.
  void Tell(char what) {
    if (write(go_, &what, 1) != 1) ADD_FAILURE() << "the holder is gone";
  }
  void Kill() { kill(pid_, SIGKILL); }
  /// The child's exit status, or the signal that ended it as 128 + signal.
  int Wait() {
    if (go_ >= 0) close(go_);
    go_ = -1;
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~Holder() {
    if (pid_ > 0) {
      Kill();
      Wait();
    }
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

class StorageLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("lock"));
    const char* data = std::getenv("XDG_DATA_HOME");
    savedData_ = data ? std::optional<std::string>(data) : std::nullopt;
    setenv("XDG_DATA_HOME", (folder_.Path() + "/data").c_str(), 1);
    root_ = folder_.Path() + "/root";
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
    places_.rootDir = root_;
  }
  void TearDown() override {
    if (savedData_) setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

  result TryLock(const StorageConfig& places, int timeoutMs, StorageLock& lock, std::string* problem = nullptr) {
    std::string text;
    result r = Storage::Lock(places, timeoutMs, lock, text);
    if (problem) *problem = text;
    EXPECT_EQ(lock.IsHeld(), r == E_SUCCESS) << text;
    return r;
  }

  TempFolder folder_;
  std::optional<std::string> savedData_;
  std::string root_;
  StorageConfig places_;
};

TEST_F(StorageLockTest, OneProcessAtATimeAndAKilledHolderLetsGo) {
  Holder holder;
  ASSERT_TRUE(holder.Start(places_));
  StorageLock lock;
  std::string problem;
  EXPECT_EQ(TryLock(places_, 0, lock, &problem), E_OBJECT_LOCKED);
  EXPECT_EQ(problem, root_ + ": another Zanifon is using this folder");
  EXPECT_EQ(TryLock(places_, 150, lock), E_OBJECT_LOCKED) << "still held after the wait";

  // The system lets go of a killed holder's lock; the file it leaves is used as it is.
  holder.Kill();
  EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
  EXPECT_EQ(TryLock(places_, 0, lock), E_SUCCESS);
  EXPECT_EQ(Storage::LockPath(places_), root_ + "/.zanifon.lock");
  struct stat st;
  EXPECT_EQ(lstat((root_ + "/.zanifon.lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // Held here now: a child can't take it until this process lets go.
  Holder late;
  EXPECT_FALSE(late.Start(places_));
  lock.Release();
  ASSERT_TRUE(late.Start(places_));
  late.Tell('r');
  EXPECT_EQ(late.Wait(), 0);
}

TEST_F(StorageLockTest, AWaitEndsWhenTheHolderLetsGo) {
  const std::string released = folder_.Path() + "/released";
  Holder holder;
  ASSERT_TRUE(holder.Start(places_, released));
  StorageLock lock;
  ASSERT_EQ(TryLock(places_, 0, lock), E_OBJECT_LOCKED);
  holder.Tell('d');
  EXPECT_EQ(TryLock(places_, 10000, lock), E_SUCCESS);
  EXPECT_EQ(access(released.c_str(), F_OK), 0) << "taken only after the holder let go";
  EXPECT_EQ(holder.Wait(), 0);
}

// Each root has a lock of its own; without a root the desktop places' lock lies in the data folder. A
// card is not locked: two roots may share one.
TEST_F(StorageLockTest, EachRootHasItsOwnLock) {
  StorageConfig other;
  other.rootDir = folder_.Path() + "/other";
  ASSERT_EQ(mkdir(other.rootDir.c_str(), 0700), 0);
  StorageConfig desktop;
  desktop.cardDir = folder_.Path() + "/card";
  places_.cardDir = desktop.cardDir;
  other.cardDir = desktop.cardDir;

  Holder holder;
  ASSERT_TRUE(holder.Start(places_));
  StorageLock a, b;
  EXPECT_EQ(TryLock(other, 0, a), E_SUCCESS);
  EXPECT_EQ(TryLock(desktop, 0, b), E_SUCCESS);
  EXPECT_EQ(Storage::LockPath(desktop), folder_.Path() + "/data/zanifon/.zanifon.lock");
  EXPECT_EQ(access(Storage::LockPath(desktop).c_str(), F_OK), 0);

  Holder second;
  EXPECT_FALSE(second.Start(desktop)) << "the desktop places are held here";
  holder.Tell('r');
  EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(StorageLockTest, ALinkedLockFileIsRefusedAndLeftAlone) {
  const std::string target = folder_.Path() + "/target";
  ASSERT_EQ(symlink(target.c_str(), (root_ + "/.zanifon.lock").c_str()), 0);
  StorageLock lock;
  std::string problem;
  EXPECT_EQ(TryLock(places_, 0, lock, &problem), E_ILLEGAL_ACCESS);
  EXPECT_EQ(problem, root_ + "/.zanifon.lock: is a link; Zanifon's lock file must be a plain file");
  EXPECT_NE(access(target.c_str(), F_OK), 0) << "nothing is made where the link points";
}

}  // namespace
