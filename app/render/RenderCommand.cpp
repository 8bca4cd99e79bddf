#include "app/render/RenderCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/ResourceCheck.h"
#include "app/Zanifon_WQ.h"
#include "app/render/AtomicOutput.h"
#include "app/render/ProgressLine.h"
#include "app/render/SoundFileInput.h"
#include "app/render/TemporaryRoot.h"
#include "form/ActionIds.h"
#include "form/PopupControls.h"
#include "Osp/Base/Runtime/Thread.h"
#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/Controls/Progress.h"
#include "platform/harness/AppSession.h"

namespace {

const char kProgram[] = "zanifon";
/// 30 s at 22050 Hz: what the form's sound buffers hold.
constexpr int kMaxSamples = 661500;
/// Samples of one capture block (16384 bytes).
constexpr int kCaptureBlock = 8192;

volatile sig_atomic_t gInterrupted = 0;

void OnSignal(int) { gInterrupted = 1; }

void Fail(const std::string& file, const std::string& problem) {
  if (file.empty())
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  else
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), problem.c_str());
}

int EffectCommand(RenderEffect effect) {
  switch (effect) {
    case RenderEffect::High: return ActionId::kHighPitch;
    case RenderEffect::Low: return ActionId::kLowPitch;
    case RenderEffect::Robot: return ActionId::kRobotVoice;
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

/// The application itself on a headless session, from a fresh start, given the commands a user
/// would give; a message box on the way ends the run with its text.
class ApplicationRun {
 public:
  /// Nobody sees the run's screen: no frame is drawn, which changes nothing the run does.
  explicit ApplicationRun(const Osp::Io::StorageConfig& places) : session_(places, true) {}

  bool Start(std::string& error) {
    if (Osp::Base::IsFailed(session_.Start(&Zanifon_WQ::CreateInstance))) {
      error = session_.App().IsRunning() ? "the application did not show its form" : "the application did not start";
      return false;
    }
    return NoMessage(error);
  }

  /// Raises a command as the form's own buttons and countdown do, and runs until idle.
  bool Raise(int actionId, std::string& error) {
    if (!session_.Raise(actionId)) {
      error = "the application's form takes no commands";
      return false;
    }
    return NoMessage(error);
  }

  /// Speaks the samples into the microphone while it records, then ends the input so that the last,
  /// partly filled capture block reaches the recording too: every sample of the input is recorded, up
  /// to its 30 s, and nothing else.
  bool Speak(const std::vector<std::int16_t>& samples, ProgressLine& progress, std::string& error) {
    harness::HeadlessApp& app = session_.App();
    if (!app.Host().CaptureRunning()) {
      error = "the application's recording did not start";
      return false;
    }
    const int total = static_cast<int>(samples.size());
    for (int done = 0; done < total;) {
      int n = total - done < kCaptureBlock ? total - done : kCaptureBlock;
      app.FeedMicrophone(samples.data() + done, n);
      done += n;
      progress.Show("recording", static_cast<double>(done) / total);
      if (gInterrupted) {
        error = "interrupted";
        return false;
      }
    }
    app.EndMicrophone();
    return NoMessage(error);
  }

  /// Lets the effect render finish, applying its notifications as they come.
  bool WaitForRender(const char* stage, ProgressLine& progress, std::string& error) {
    harness::HeadlessApp& app = session_.App();
    while (Osp::Base::Runtime::Thread::GetRunningCount() > 0) {
      app.Host().WaitForWake(20);
      app.PumpUntilIdle();
      ShowRenderProgress(stage, progress);
      if (gInterrupted) {
        error = "interrupted";
        return false;
      }
    }
    app.PumpUntilIdle();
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
    const auto& boxes = session_.MessageBoxes();
    if (boxes.empty()) return true;
    std::string text = boxes.front().text;
    for (char& c : text)
      if (c == '\n') c = ' ';
    error = "the application said \"" + boxes.front().title + ": " + text + "\"";
    return false;
  }

  /// The render's progress as the form's progress bar shows it.
  void ShowRenderProgress(const char* stage, ProgressLine& progress) {
    Osp::Ui::Controls::Popup* popup = session_.TopPopup();
    if (!popup) return;
    auto* bar = dynamic_cast<Osp::Ui::Controls::Progress*>(popup->GetControl(Osp::Base::String(ProgressPopup::kBar), false));
    if (!bar) return;
    int low = 0, high = 0;
    bar->GetRange(low, high);
    if (high > low) progress.Show(stage, static_cast<double>(bar->GetValue() - low) / (high - low));
  }

  harness::AppSession session_;
};

/// From a fresh start: record the samples, stop, choose the effect, save; the file the save command
/// wrote goes into `out`. A problem of the run sets `error`, one of writing OUT `outError`.
bool RunApplication(const Osp::Io::StorageConfig& places, RenderEffect effect, std::vector<std::int16_t>&& samples,
                    ProgressLine& progress, AtomicOutput& out, std::string& error, std::string& outError) {
  ApplicationRun run(places);
  // What the run uses: no text is drawn, and the application decodes the sprite sheet itself.
  std::string problem = CheckResources(ResourceUse::Render);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  if (!run.Start(error)) return false;
  if (!run.Raise(ActionId::kRecord, error)) return false;
  if (!run.Speak(samples, progress, error)) return false;
  std::vector<std::int16_t>().swap(samples);  // spoken: the form holds them now
  progress.Show("recording", 1.0);
  if (!run.Raise(ActionId::kRecord, error)) return false;
  if (int command = EffectCommand(effect)) {
    progress.Show(EffectStage(effect), 0.0);
    if (!run.Raise(command, error)) return false;
    if (!run.WaitForRender(EffectStage(effect), progress, error)) return false;
    progress.Show(EffectStage(effect), 1.0);
  }
  progress.Show("saving", 0.0);
  if (!run.Raise(ActionId::kSave, error)) return false;
  if (!run.Raise(ActionId::kSaveClose, error)) return false;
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

  ProgressLine progress(kProgram, request.showProgress);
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
  Osp::Io::StorageConfig places;
  places.rootDir = request.rootDir.empty() ? root.Path() : request.rootDir;
  places.cardDir = request.cardDir;

  // A --root is the user's folder: one Zanifon at a time uses it (ZANIFON_LOCK_WAIT_MS may shorten
  // the wait). A private root is nobody else's and needs no lock.
  Osp::Io::StorageLock rootLock;
  if (!request.rootDir.empty()) {
    const char* wait = std::getenv("ZANIFON_LOCK_WAIT_MS");
    long waitMs = wait && *wait ? std::strtol(wait, nullptr, 10) : 10000;
    std::string problem;
    if (Osp::Base::IsFailed(Osp::Io::Storage::Lock(places, waitMs >= 0 && waitMs < 10000 ? static_cast<int>(waitMs) : 10000,
                                                   rootLock, problem))) {
      Fail("", gInterrupted ? "interrupted" : problem);
      return 1;
    }
  }

  std::string outError;
  if (!RunApplication(places, request.effect, std::move(input.samples), progress, out, error, outError)) {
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
