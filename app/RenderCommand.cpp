#include "RenderCommand.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ResourceCheck.h"
#include "SoundFileInput.h"
#include "Osp/Io/Storage.h"

namespace {

const char kProgram[] = "zanifon";
/// 30 s at 22050 Hz: what the form's sound buffers hold.
constexpr int kMaxSamples = 661500;
constexpr int kRate = 22050;

volatile sig_atomic_t gInterrupted = 0;

void OnSignal(int) { gInterrupted = 1; }

void Fail(const std::string& file, const std::string& problem) {
  if (file.empty())
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  else
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), problem.c_str());
}

/// Removes a folder and everything below it without following links.
void RemoveTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(child);
      else
        unlink(child.c_str());
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

/// The private storage root of one run, removed with everything in it when the run ends.
class TemporaryRoot {
 public:
  bool Create(std::string& error) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base && base[0] == '/' ? std::string(base) : std::string("/tmp")) + "/zanifon-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
      error = std::string("can't create a temporary folder in ") + pattern.substr(0, pattern.rfind('/')) + ": " +
              std::strerror(errno);
      return false;
    }
    path_ = name.data();
    return true;
  }
  ~TemporaryRoot() {
    if (!path_.empty()) RemoveTree(path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

/// OUT, written whole or not at all: a temporary file in OUT's folder (so the rename cannot cross file
/// systems), renamed over OUT by Commit. Until then, OUT is untouched; without Commit the temporary
/// file is removed.
class AtomicOutput {
 public:
  bool Open(const std::string& outPath, std::string& error) {
    outPath_ = outPath;
    struct stat st;
    if (stat(outPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    size_t slash = outPath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : outPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
    if (base.empty()) {
      error = std::strerror(EISDIR);
      return false;
    }
    std::string pattern = (slash == std::string::npos ? std::string() : dir) + "." + base + ".zanifon-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
      error = std::string("can't be written: ") + std::strerror(errno);
      return false;
    }
    tempPath_ = name.data();
    // mkstemp makes the file private; OUT gets the ordinary permissions of a new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
  }

  bool Write(const std::vector<unsigned char>& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("can't be written: ") + std::strerror(errno);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Commit(std::string& error) {
    if (fsync(fd_) != 0 && errno != EINVAL) {
      error = std::string("can't be written: ") + std::strerror(errno);
      return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      error = std::string("can't be written: ") + std::strerror(errno);
      return false;
    }
    if (rename(tempPath_.c_str(), outPath_.c_str()) != 0) {
      error = std::string("can't be written: ") + std::strerror(errno);
      return false;
    }
    tempPath_.clear();
    return true;
  }

  ~AtomicOutput() {
    if (fd_ >= 0) close(fd_);
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
  }

 private:
  std::string outPath_;
  std::string tempPath_;
  int fd_ = -1;
};

/// Progress on stderr, one line rewritten in place.
class ProgressLine {
 public:
  explicit ProgressLine(bool on) : on_(on) {}
  void Show(const char* stage, double fraction) {
    if (!on_) return;
    int percent = static_cast<int>(fraction * 100.0 + 0.5);
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (stage == lastStage_ && percent == lastPercent_) return;
    lastStage_ = stage;
    lastPercent_ = percent;
    std::fprintf(stderr, "\r%s: %-24s %3d%%", kProgram, stage, percent);
    std::fflush(stderr);
    shown_ = true;
  }
  void Clear() {
    if (on_ && shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }
  ~ProgressLine() { Clear(); }

 private:
  bool on_;
  bool shown_ = false;
  const char* lastStage_ = nullptr;
  int lastPercent_ = -1;
};

}  // namespace

bool ParseRenderEffect(const std::string& name, RenderEffect& effect) {
  if (name == "none") effect = RenderEffect::None;
  else if (name == "high") effect = RenderEffect::High;
  else if (name == "low") effect = RenderEffect::Low;
  else if (name == "robot") effect = RenderEffect::Robot;
  else return false;
  return true;
}

int RunRender(const RenderRequest& request) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  ProgressLine progress(request.showProgress);
  std::string error;

  // OUT first: a folder that can't take it fails before any work is done.
  AtomicOutput out;
  if (!out.Open(request.outPath, error)) {
    Fail(request.outPath, error);
    return 1;
  }

  SoundFileInput input;
  if (!ReadSoundFile(request.inPath, kMaxSamples, input, error,
                     [&](double fraction) { progress.Show("reading", fraction); })) {
    progress.Clear();
    Fail(request.inPath, error);
    return 1;
  }
  progress.Clear();
  if (input.truncated)
    std::fprintf(stderr, "%s: warning: %s: %.1f s long; only its first 30 s are used\n", kProgram,
                 request.inPath.c_str(), input.fileSeconds);
  if (input.clippedSamples > 0)
    std::fprintf(stderr, "%s: warning: %s: %ld samples beyond full scale were clipped\n", kProgram,
                 request.inPath.c_str(), input.clippedSamples);

  TemporaryRoot root;
  if (!root.Create(error)) {
    Fail("", error);
    return 1;
  }
  Osp::Io::StorageConfig config;
  config.rootDir = root.Path();
  Osp::Io::Storage::Configure(config);
  std::string problem = CheckResources();
  if (!problem.empty()) {
    Fail("", problem);
    return 1;
  }

  (void)kRate;
  Fail("", "render: the headless application run is not part of this build yet");
  return 1;
}
