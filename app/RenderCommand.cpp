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
#include <utility>
#include <vector>

#include "FMainForm.h"
#include "ResourceCheck.h"
#include "SoundFileInput.h"
#include "Zanifon_WQ.h"
#include "host/headless/HeadlessApp.h"
#include "Osp/App/Application.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Base/Runtime/Thread.h"
#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Frame.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/Controls/Progress.h"
#include "src/ui/Screen.h"

namespace {

const char kProgram[] = "zanifon";
/// 30 s at 22050 Hz: what the form's sound buffers hold.
constexpr int kMaxSamples = 661500;
/// Samples of one capture block (16384 bytes).
constexpr int kCaptureBlock = 8192;

// The commands the run raises, by action id.
constexpr int kRecordCommand = 103;
constexpr int kSaveCommand = 104;
constexpr int kSaveCloseCommand = 126;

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

bool IsWritableDir(const char* dir) {
  struct stat st;
  return dir && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

/// Where the run's scratch folder goes: $TMPDIR when set to an absolute path; otherwise a memory file system when there
/// is one ($XDG_RUNTIME_DIR, /dev/shm), since the save command puts the working file on storage
/// (fsync) and a disk would make every render wait for it; /tmp last.
std::string ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && tmp[0] == '/') return tmp;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (IsWritableDir(runtimeDir)) return runtimeDir;
  if (IsWritableDir("/dev/shm")) return "/dev/shm";
  return "/tmp";
}

/// The private storage root of one run, removed with everything in it when the run ends.
class TemporaryRoot {
 public:
  bool Create(std::string& error) {
    std::string pattern = ScratchDir() + "/zanifon-render-XXXXXX";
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

  bool Write(const unsigned char* bytes, size_t count, std::string& error) {
    size_t done = 0;
    while (done < count) {
      ssize_t n = write(fd_, bytes + done, count - done);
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

int EffectCommand(RenderEffect effect) {
  switch (effect) {
    case RenderEffect::High: return 111;
    case RenderEffect::Low: return 112;
    case RenderEffect::Robot: return 114;
    case RenderEffect::None: break;
  }
  return 0;
}

const char* EffectStage(RenderEffect effect) {
  switch (effect) {
    case RenderEffect::High: return "high pitch";
    case RenderEffect::Low: return "low pitch";
    case RenderEffect::Robot: return "robot voice";
    case RenderEffect::None: break;
  }
  return "";
}

/// The application itself on the headless host, from a fresh start, given the commands a user
/// would give; a message box on the way ends the run with its text.
class ApplicationRun {
 public:
  ApplicationRun() {
    // A message box means the run went off its path; it is closed at once and reported.
    app_.SetBoxAnswer(host::HeadlessHost::BoxAnswer::Enter);
    // Nobody sees the run's screen: no frame is drawn, which changes nothing the run does.
    app_.SetUnwatched(true);
  }
  ~ApplicationRun() { app_.Terminate(); }

  bool Start(std::string& error) {
    if (Osp::Base::IsFailed(app_.Start(&Zanifon_WQ::CreateInstance))) {
      error = "the application did not start";
      return false;
    }
    Osp::App::Application* application = app_.GetApplication();
    Osp::Ui::Controls::Frame* frame = application ? application->GetAppFrame()->GetFrame() : nullptr;
    form_ = frame ? dynamic_cast<FMainForm*>(frame->GetCurrentForm()) : nullptr;
    if (!form_) {
      error = "the application did not show its form";
      return false;
    }
    return NoMessage(error);
  }

  /// Raises a command as the form's own buttons and countdown do, and runs until idle.
  bool Raise(int actionId, std::string& error) {
    form_->OnActionPerformed(*form_, actionId);
    app_.PumpUntilIdle();
    return NoMessage(error);
  }

  /// Speaks the samples into the microphone while it records, then ends the input so that the last,
  /// partly filled capture block reaches the recording too: every sample of the input is recorded, up
  /// to its 30 s, and nothing else.
  bool Speak(const std::vector<std::int16_t>& samples, ProgressLine& progress, std::string& error) {
    if (!app_.Host().CaptureRunning()) {
      error = "the application's recording did not start";
      return false;
    }
    const int total = static_cast<int>(samples.size());
    for (int done = 0; done < total;) {
      int n = total - done < kCaptureBlock ? total - done : kCaptureBlock;
      app_.FeedMicrophone(samples.data() + done, n);
      done += n;
      progress.Show("recording", static_cast<double>(done) / total);
      if (gInterrupted) {
        error = "interrupted";
        return false;
      }
    }
    app_.EndMicrophone();
    return NoMessage(error);
  }

  /// Lets the effect render finish, applying its notifications as they come.
  bool WaitForRender(const char* stage, ProgressLine& progress, std::string& error) {
    while (Osp::Base::Runtime::Thread::GetRunningCount() > 0) {
      app_.Host().WaitForWake(20);
      app_.PumpUntilIdle();
      ShowRenderProgress(stage, progress);
      if (gInterrupted) {
        error = "interrupted";
        return false;
      }
    }
    app_.PumpUntilIdle();
    return NoMessage(error);
  }

  /// Copies the working file that the save command wrote into `out`.
  bool CopyWorkingFile(AtomicOutput& out, std::string& error, std::string& outError) {
    std::string path;
    if (Osp::Base::IsFailed(Osp::Io::Storage::ToHostPath("/Home/sound.wav", path))) {
      error = "the application's working file has no place";
      return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = std::string("the application wrote no working file (") + std::strerror(errno) + ")";
      return false;
    }
    static unsigned char block[65536];
    bool ok = true;
    for (;;) {
      ssize_t n = read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("the application's working file could not be read back (") + std::strerror(errno) + ")";
        ok = false;
        break;
      }
      if (n == 0) break;
      if (!out.Write(block, static_cast<size_t>(n), outError)) {
        ok = false;
        break;
      }
    }
    close(fd);
    return ok;
  }

 private:
  /// False, with the box's title and text, when the application has shown a message box.
  bool NoMessage(std::string& error) {
    const auto& boxes = app_.MessageBoxes();
    if (boxes.empty()) return true;
    std::string text = boxes.front().text;
    for (char& c : text)
      if (c == '\n') c = ' ';
    error = "the application said \"" + boxes.front().title + ": " + text + "\"";
    return false;
  }

  /// The render's progress as the form's progress bar shows it.
  void ShowRenderProgress(const char* stage, ProgressLine& progress) {
    Osp::Ui::Controls::Popup* popup = platform::Screen::Instance().TopPopup();
    if (!popup) return;
    auto* bar = dynamic_cast<Osp::Ui::Controls::Progress*>(popup->GetControl(Osp::Base::String("progress"), false));
    if (!bar) return;
    int low = 0, high = 0;
    bar->GetRange(low, high);
    if (high > low) progress.Show(stage, static_cast<double>(bar->GetValue() - low) / (high - low));
  }

  host::HeadlessApp app_;
  FMainForm* form_ = nullptr;
};

/// From a fresh start: record the samples, stop, choose the effect, save; the file the save command
/// wrote goes into `out`. A problem of the run sets `error`, one of writing OUT `outError`.
bool RunApplication(RenderEffect effect, std::vector<std::int16_t>&& samples, ProgressLine& progress,
                    AtomicOutput& out, std::string& error, std::string& outError) {
  ApplicationRun run;
  if (!run.Start(error)) return false;
  if (!run.Raise(kRecordCommand, error)) return false;
  if (!run.Speak(samples, progress, error)) return false;
  std::vector<std::int16_t>().swap(samples);  // spoken: the form holds them now
  progress.Show("recording", 1.0);
  if (!run.Raise(kRecordCommand, error)) return false;
  if (int command = EffectCommand(effect)) {
    progress.Show(EffectStage(effect), 0.0);
    if (!run.Raise(command, error)) return false;
    if (!run.WaitForRender(EffectStage(effect), progress, error)) return false;
    progress.Show(EffectStage(effect), 1.0);
  }
  progress.Show("saving", 0.0);
  if (!run.Raise(kSaveCommand, error)) return false;
  if (!run.Raise(kSaveCloseCommand, error)) return false;
  return run.CopyWorkingFile(out, error, outError);
}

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
  if (request.rootDir.empty() && !root.Create(error)) {
    Fail("", error);
    return 1;
  }
  Osp::Io::StorageConfig config;
  config.rootDir = request.rootDir.empty() ? root.Path() : request.rootDir;
  config.cardDir = request.cardDir;
  Osp::Io::Storage::Configure(config);
  // What the run uses: no text is drawn, and the application decodes the sprite sheet itself.
  std::string problem = CheckResources(ResourceUse::Render);
  if (!problem.empty()) {
    Fail("", problem);
    return 1;
  }

  std::string outError;
  if (!RunApplication(request.effect, std::move(input.samples), progress, out, error, outError)) {
    progress.Clear();
    if (!outError.empty())
      Fail(request.outPath, outError);
    else
      Fail("", error);
    return 1;
  }
  progress.Show("writing", 1.0);
  if (!out.Commit(error)) {
    progress.Clear();
    Fail(request.outPath, error);
    return 1;
  }
  return 0;
}
