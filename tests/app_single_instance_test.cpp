// One Zanifon at a time on a storage root, with the built program: a second window on the same places
// asks the first to come forward, or says it is running, without touching the first's files;
// `zanifon render --root` waits for the root and both renders come out right; a render with a
// private root locks nothing shared; a link where a place folder should be is refused in one line.
// The "first Zanifon" is a child process of this test holding the lock (and listening) through the
// platform, exactly as the program does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Osp/App/InstanceChannel.h"
#include "Osp/Io/Storage.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

using namespace Osp::Base;
using namespace Osp::Io;

const char kZanifon[] = ZANIFON_BINARY_DIR "/app/zanifon";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Names in a folder, hidden ones included, sorted by ls.
std::string Listing(const std::string& dir) {
  std::string names;
  if (FILE* p = popen(("ls -A '" + dir + "' 2>/dev/null").c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, p)) names += line;
    pclose(p);
  }
  return names;
}

/// A 22050 Hz mono 16-bit WAV file of a gliding tone, `seconds` long.
void WriteInput(const std::string& path, double seconds, double hz) {
  const int n = static_cast<int>(22050 * seconds);
  std::string b = "RIFF";
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](std::uint32_t v) { b.push_back(static_cast<char>(v)); b.push_back(static_cast<char>(v >> 8)); };
  u32(36 + 2 * n);
  b += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  b += "data";
  u32(2 * n);
  for (int i = 0; i < n; ++i)
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(9000.0 * std::sin(hz * (1.0 + i / 44100.0) * i / 22050.0 * 6.283185307179586))));
  std::ofstream(path, std::ios::binary) << b;
}

/// The first Zanifon on `places`, in a child process: takes the lock, listens when asked to, and
/// answers starts until told to stop or killed. Exit status: the raises it took.
class FirstZanifon {
 public:
  bool Start(const StorageConfig& places, bool listen) {
    int ready[2], stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(stop[1]);
      auto run = [&]() -> int {
        StorageLock lock;
        std::string problem;
        Osp::App::InstanceListener listener;
        char ok = Storage::Lock(places, 0, lock, problem) == E_SUCCESS &&
                          (!listen || listener.Listen(places, lock) == E_SUCCESS)
                      ? 'y'
                      : 'n';
        if (write(ready[1], &ok, 1) != 1 || ok != 'y') return 100;
        int taken = 0;
        for (;;) {
          pollfd p[2] = {{stop[0], POLLIN, 0}, {listener.Descriptor(), POLLIN, 0}};
          if (poll(p, listen ? 2 : 1, -1) < 0 || p[0].revents) break;
          taken += listener.Poll();
        }
        return taken;
      };
      _exit(run());
    }
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char ok = 'n';
    bool started = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
    return started;
  }
  /// Lets go of the lock (the process ends); the raises it took.
  int Stop() {
    // A byte, not the pipe's end: a later child may hold a copy of this end.
    if (write(stop_, "s", 1) != 1) ADD_FAILURE() << "the first Zanifon is gone";
    close(stop_);
    stop_ = -1;
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~FirstZanifon() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stop_ >= 0) close(stop_);
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
};

struct Outcome {
  int status = -1;
  std::string err;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("single"));
    dir_ = folder_.Path();
    for (const char* sub : {"/run", "/data", "/home", "/scratch", "/root"}) ASSERT_EQ(mkdir((dir_ + sub).c_str(), 0700), 0);
    env_ = {{"XDG_RUNTIME_DIR", dir_ + "/run"}, {"XDG_DATA_HOME", dir_ + "/data"}, {"HOME", dir_ + "/home"},
            {"TMPDIR", dir_ + "/scratch"}};
    saved_.clear();
    for (auto& [name, value] : env_) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old ? old : "", old != nullptr});
      setenv(name.c_str(), value.c_str(), 1);
    }
    root_ = dir_ + "/root";
    places_.rootDir = root_;
    WriteInput(Path("a.wav"), 1.5, 300.0);
    WriteInput(Path("b.wav"), 1.2, 500.0);
  }
  void TearDown() override {
    for (auto& s : saved_) {
      if (s.set) setenv(s.name.c_str(), s.value.c_str(), 1);
      else unsetenv(s.name.c_str());
    }
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) {
    const std::string err = Path(".stderr" + std::to_string(++spawned_));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
          std::strncmp(*e, "ZANIFON_LOCK_WAIT_MS=", 21) != 0)
        env.push_back(*e);
    for (auto& [name, value] : extra) env.push_back(name + "=" + value);
    std::vector<char*> argv{const_cast<char*>(kZanifon)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, kZanifon, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    errFiles_[pid] = err;
    return pid;
  }
  Outcome Wait(pid_t pid) {
    Outcome run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = ReadFile(errFiles_[pid]);
    return run;
  }
  Outcome Zanifon(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) {
    return Wait(Spawn(args, extra));
  }
  /// What a render of `in` gives when it runs alone on a private root.
  std::string Reference(const std::string& in, const char* effect) {
    Outcome run = Zanifon({"render", "--effect", effect, Path(in), Path("reference.wav")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string bytes = ReadFile(Path("reference.wav"));
    EXPECT_GT(bytes.size(), 44u);
    unlink(Path("reference.wav").c_str());
    return bytes;
  }

  struct Saved {
    std::string name, value;
    bool set;
  };
  TempFolder folder_;
  std::string dir_, root_;
  StorageConfig places_;
  std::map<std::string, std::string> env_;
  std::vector<Saved> saved_;
  std::map<pid_t, std::string> errFiles_;
  int spawned_ = 0;
};

TEST_F(SingleInstanceTest, ASecondWindowRaisesTheFirstAndEnds) {
  const struct {
    const char* what;
    bool withRoot;
  } cases[] = {{"with --root", true}, {"on the desktop places", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StorageConfig places = c.withRoot ? places_ : StorageConfig();
    FirstZanifon first;
    ASSERT_TRUE(first.Start(places, true));
    const std::string before = Listing(root_) + Listing(dir_ + "/data/zanifon");
    Outcome second = Zanifon(c.withRoot ? std::vector<std::string>{"--root", root_} : std::vector<std::string>{});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(first.Stop(), 1) << "the first took one raise";
    EXPECT_EQ(Listing(root_) + Listing(dir_ + "/data/zanifon"), before) << "the second touched nothing";
  }
}

TEST_F(SingleInstanceTest, ASecondWindowThatGetsNoAnswerSaysSoInOneLine) {
  FirstZanifon first;
  ASSERT_TRUE(first.Start(places_, false));
  Outcome second = Zanifon({"--root", root_});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "zanifon: " + root_ + ": Zanifon is already running there\n");
  EXPECT_EQ(Listing(root_), ".zanifon.lock\n");
  EXPECT_EQ(first.Stop(), 0);
}

// `render --root` waits for the Zanifon using the root, touching nothing of it meanwhile, and renders
// once it has let go; past the wait it fails in one line, with no OUT.
TEST_F(SingleInstanceTest, RenderWithARootWaitsForTheRoot) {
  const std::string expected = Reference("a.wav", "high");
  FirstZanifon first;
  ASSERT_TRUE(first.Start(places_, false));
  pid_t render = Spawn({"--root", root_, "render", "--effect", "high", Path("a.wav"), Path("out.wav")});
  usleep(300 * 1000);
  EXPECT_EQ(waitpid(render, nullptr, WNOHANG), 0) << "still waiting for the root";
  EXPECT_EQ(Listing(root_), ".zanifon.lock\n") << "nothing of the root touched while waiting";
  EXPECT_EQ(first.Stop(), 0);
  Outcome run = Wait(render);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(Path("out.wav")) == expected);

  FirstZanifon again;
  ASSERT_TRUE(again.Start(places_, false));
  Outcome refused = Zanifon({"--root", root_, "render", "--effect", "high", Path("a.wav"), Path("late.wav")},
                        {{"ZANIFON_LOCK_WAIT_MS", "200"}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "zanifon: " + root_ + ": another Zanifon is using this folder\n");
  EXPECT_NE(access(Path("late.wav").c_str(), F_OK), 0);
  EXPECT_EQ(again.Stop(), 0);
}

TEST_F(SingleInstanceTest, TwoRendersOnOneRootTakeTurns) {
  const std::string expectedA = Reference("a.wav", "robot");
  const std::string expectedB = Reference("b.wav", "low");
  pid_t a = Spawn({"--root", root_, "render", "--effect", "robot", Path("a.wav"), Path("a-out.wav")});
  pid_t b = Spawn({"--root", root_, "render", "--effect", "low", Path("b.wav"), Path("b-out.wav")});
  Outcome runA = Wait(a);
  Outcome runB = Wait(b);
  ASSERT_EQ(runA.status, 0) << runA.err;
  ASSERT_EQ(runB.status, 0) << runB.err;
  EXPECT_TRUE(ReadFile(Path("a-out.wav")) == expectedA);
  EXPECT_TRUE(ReadFile(Path("b-out.wav")) == expectedB);
  const std::string working = ReadFile(root_ + "/Home/sound.wav");
  EXPECT_TRUE(working == expectedA || working == expectedB) << "the root's working file is one run's, whole";
}

// A render without --root uses a private root: the desktop places and other roots may be held.
TEST_F(SingleInstanceTest, APrivateRenderLocksNothingShared) {
  FirstZanifon desktop, rooted;
  ASSERT_TRUE(desktop.Start(StorageConfig(), false));
  ASSERT_TRUE(rooted.Start(places_, false));
  Outcome run = Zanifon({"render", "--effect", "none", Path("b.wav"), Path("out.wav")}, {{"ZANIFON_LOCK_WAIT_MS", "0"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(ReadFile(Path("out.wav")).size(), 44u);
  EXPECT_EQ(desktop.Stop(), 0);
  EXPECT_EQ(rooted.Stop(), 0);
}

// DIR/Home a link: the window and `render --root DIR` refuse in one line and write nothing through it.
TEST_F(SingleInstanceTest, ALinkAsAPlaceFolderIsRefusedInOneLine) {
  const std::string outside = Path("outside");
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root_ + "/Home").c_str()), 0);
  const std::string line = "zanifon: " + root_ + "/Home: is a link; Zanifon keeps its places only in real folders\n";
  Outcome window = Zanifon({"--root", root_});
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err, line);
  Outcome render = Zanifon({"--root", root_, "render", "--effect", "none", Path("a.wav"), Path("out.wav")});
  EXPECT_EQ(render.status, 1);
  EXPECT_EQ(render.err, line);
  EXPECT_NE(access(Path("out.wav").c_str(), F_OK), 0);
  EXPECT_EQ(Listing(outside), "");
}

}  // namespace
