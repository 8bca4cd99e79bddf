// The single-instance channel between real processes: a child holds a root's lock and listens as the
// first Zanifon would; this process is the second start asking it to come forward.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Osp/App/InstanceChannel.h"
#include "Osp/Io/Storage.h"
#include "support/TempFolder.h"

using namespace Osp::App;
using namespace Osp::Base;
using namespace Osp::Io;

namespace {

/// The first instance in a child process: takes the lock, listens, then answers starts (or not) until
/// it has seen `raises` of them or is killed. Its exit status is the number of raises it took.
class FirstInstance {
 public:
  enum class Mode { Answer, Deaf };

  bool Start(const StorageConfig& places, Mode mode, int raises = 1) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The lock and the listener end before the process does, as a window's do when it closes.
      auto run = [&]() -> int {
        StorageLock lock;
        std::string problem;
        InstanceListener listener;
        char ok = Storage::Lock(places, 0, lock, problem) == E_SUCCESS && listener.Listen(places, lock) == E_SUCCESS
                      ? 'y'
                      : 'n';
        if (write(ready[1], &ok, 1) != 1 || ok != 'y') return 100;
        int taken = 0;
        while (taken < raises) {
          if (mode == Mode::Deaf) {
            pause();
            continue;
          }
          pollfd p{listener.Descriptor(), POLLIN, 0};
          if (poll(&p, 1, 10000) <= 0) break;
          taken += listener.Poll();
        }
        return taken;
      };
      _exit(run());
    }
    close(ready[1]);
    char ok = 'n';
    bool started = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
    return started;
  }
  void Kill() { kill(pid_, SIGKILL); }
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~FirstInstance() {
    if (pid_ > 0) {
      Kill();
      Wait();
    }
  }

 private:
  pid_t pid_ = -1;
};

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("instance"));
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(v);
      saved_.push_back({v, value ? std::optional<std::string>(value) : std::nullopt});
    }
    runtime_ = folder_.Path() + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_.Path() + "/data").c_str(), 1);
    places_.rootDir = folder_.Path() + "/root";
    ASSERT_EQ(mkdir(places_.rootDir.c_str(), 0700), 0);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  bool SocketExists() const {
    struct stat st;
    return lstat(InstanceListener::SocketPath(places_).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }

  TempFolder folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string runtime_;
  StorageConfig places_;
};

TEST_F(InstanceChannelTest, TheFirstInstanceAnswersARaise) {
  FirstInstance first;
  ASSERT_TRUE(first.Start(places_, FirstInstance::Mode::Answer, 2));
  EXPECT_TRUE(SocketExists());
  EXPECT_EQ(RequestRaise(places_, 5000), E_SUCCESS);
  EXPECT_EQ(RequestRaise(places_, 5000), E_SUCCESS);
  EXPECT_EQ(first.Wait(), 2) << "the first instance took both raises";
  EXPECT_FALSE(SocketExists()) << "the listener removes its socket when it ends";
  EXPECT_EQ(RequestRaise(places_, 1000), E_FILE_NOT_FOUND);
}

// A first instance that takes no requests gives no answer; one that was killed leaves a socket file
// that nobody answers on, and the next holder of the lock takes the name over.
TEST_F(InstanceChannelTest, NoAnswerFromADeafOrKilledInstance) {
  FirstInstance deaf;
  ASSERT_TRUE(deaf.Start(places_, FirstInstance::Mode::Deaf));
  EXPECT_EQ(RequestRaise(places_, 200), E_IO);
  deaf.Kill();
  EXPECT_EQ(deaf.Wait(), 128 + SIGKILL);
  ASSERT_TRUE(SocketExists()) << "a killed listener leaves its socket file";
  EXPECT_EQ(RequestRaise(places_, 1000), E_FILE_NOT_FOUND);

  FirstInstance next;
  ASSERT_TRUE(next.Start(places_, FirstInstance::Mode::Answer));
  EXPECT_EQ(RequestRaise(places_, 5000), E_SUCCESS);
  EXPECT_EQ(next.Wait(), 1);
}

// Named after the places: each root its own socket, every spelling of one root the same socket.
TEST_F(InstanceChannelTest, EachRootHasItsOwnChannel) {
  StorageConfig other;
  other.rootDir = folder_.Path() + "/other";
  ASSERT_EQ(mkdir(other.rootDir.c_str(), 0700), 0);
  StorageConfig viaLink;
  viaLink.rootDir = folder_.Path() + "/link";
  ASSERT_EQ(symlink(places_.rootDir.c_str(), viaLink.rootDir.c_str()), 0);
  StorageConfig desktop;

  const std::string socket = InstanceListener::SocketPath(places_);
  EXPECT_EQ(socket.compare(0, runtime_.size() + 9, runtime_ + "/zanifon-"), 0) << socket;
  EXPECT_EQ(InstanceListener::SocketPath(viaLink), socket);
  EXPECT_NE(InstanceListener::SocketPath(other), socket);
  EXPECT_NE(InstanceListener::SocketPath(desktop), socket);

  FirstInstance first;
  ASSERT_TRUE(first.Start(places_, FirstInstance::Mode::Answer));
  EXPECT_EQ(RequestRaise(other, 1000), E_FILE_NOT_FOUND);
  EXPECT_EQ(RequestRaise(viaLink, 5000), E_SUCCESS);
  EXPECT_EQ(first.Wait(), 1);
}

TEST_F(InstanceChannelTest, OnlyTheLockHolderListensAndOnlyWithARuntimeFolder) {
  InstanceListener listener;
  StorageLock notHeld;
  EXPECT_EQ(listener.Listen(places_, notHeld), E_INVALID_STATE);
  EXPECT_FALSE(SocketExists());

  StorageLock lock;
  std::string problem;
  ASSERT_EQ(Storage::Lock(places_, 0, lock, problem), E_SUCCESS) << problem;
  // A runtime folder others may enter is no place for the socket, nor is a missing one.
  ASSERT_EQ(chmod(runtime_.c_str(), 0755), 0);
  EXPECT_EQ(listener.Listen(places_, lock), E_FILE_NOT_FOUND);
  EXPECT_EQ(RequestRaise(places_, 100), E_INVALID_ARG);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceListener::SocketPath(places_), "");
  EXPECT_EQ(listener.Listen(places_, lock), E_FILE_NOT_FOUND);
  EXPECT_EQ(RequestRaise(places_, 100), E_INVALID_ARG);
}

}  // namespace
