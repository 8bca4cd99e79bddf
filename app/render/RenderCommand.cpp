#include "app/render/RenderCommand.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ResourceCheck.h"
#include "app/Zanifon_WQ.h"
#include "app/render/AtomicOutput.h"
#include "app/render/Interruption.h"
#include "app/render/OutputFormat.h"
#include "app/render/ProgressLine.h"
#include "app/render/SoundFileInput.h"
#include "app/render/TemporaryRoot.h"
#include "app/render/WorkerPool.h"
#include "effects/dsp/SrcBandPassPieces.h"
#include "effects/dsp/WorkerPool.h"
#include "form/ActionIds.h"
#include "form/FMainForm.h"
#include "form/PopupControls.h"
#include "Osp/Base/CoreThread.h"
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

/// Where a render's lines go: stderr, or (in a batch's worker) the text sent to the parent.
std::string* gSaid = nullptr;

void Say(const std::string& line) {
  if (gSaid)
    *gSaid += line + "\n";
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Fail(const std::string& file, const std::string& problem) {
  if (file.empty())
    Say(std::string(kProgram) + ": " + problem);
  else
    Say(std::string(kProgram) + ": " + file + ": " + problem);
}

void Warn(const std::string& file, const std::string& problem) {
  Say(std::string(kProgram) + ": warning: " + file + ": " + problem);
}

/// How IN is named in messages: standard input by its name.
std::string InName(const std::string& path) { return path == "-" ? std::string("(standard input)") : path; }
std::string OutName(const std::string& path) { return path == "-" ? std::string("(standard output)") : path; }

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
  /// `forecast`, when there is one, holds the microphone filter's states over these samples.
  bool Speak(const std::vector<std::int16_t>& samples, const SrcBandPassForecast* forecast, ProgressLine& progress,
             std::string& error) {
    harness::HeadlessApp& app = session_.App();
    if (!app.Host().CaptureRunning()) {
      error = "the application's recording did not start";
      return false;
    }
    if (FMainForm* form = forecast ? session_.CurrentFormAs<FMainForm>() : nullptr) form->ExpectCapture(forecast);
    const int total = static_cast<int>(samples.size());
    for (int done = 0; done < total;) {
      int n = total - done < kCaptureBlock ? total - done : kCaptureBlock;
      app.FeedMicrophone(samples.data() + done, n);
      done += n;
      progress.Show("recording", static_cast<double>(done) / total);
    }
    app.EndMicrophone();
    return NoMessage(error);
  }

  /// Lets the effect render finish, applying its notifications as they come.
  bool WaitForRender(const char* stage, ProgressLine& progress, std::string& error) {
    harness::HeadlessApp& app = session_.App();
    while (Osp::Base::Runtime::Thread::GetRunningCount() > 0) {
      // The render's notifications wait in the queue until its end or the line's next refresh: woken
      // by each, this thread would take a core from the render at every block.
      app.Host().WaitForThreadEnd(progress.On() ? 20 : 1000);
      app.PumpUntilIdle();
      ShowRenderProgress(stage, progress);
    }
    app.PumpUntilIdle();
    return NoMessage(error);
  }

  /// Puts the working file that the save command wrote into `out`: its bytes for WAV, else its
  /// samples encoded as `format`.
  bool CopyWorkingFile(const OutputFormat& format, AtomicOutput& out, std::string& error, std::string& outError) {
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
    if (format.sndfileFormat != 0) return EncodeWorkingFile(fd, format, out, error, outError);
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
  /// The working file's samples (22050 Hz mono 16-bit, passed through unchanged) encoded as `format`.
  static bool EncodeWorkingFile(int fd, const OutputFormat& format, AtomicOutput& out, std::string& error,
                                std::string& outError) {
    SoundFileInput saved;
    if (!ReadSoundFile(fd, kMaxSamples, saved, error)) {
      error = "the application's working file could not be read back (" + error + ")";
      return false;
    }
    std::string bytes;
    if (!EncodeSamples(format, saved.samples, bytes, outError)) return false;
    return out.Write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), outError);
  }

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

/// From a fresh start, up to the recording: the application started and its microphone recording. A
/// problem sets `error`.
bool StartApplication(ApplicationRun& run, std::string& error) {
  // What the run uses: no text is drawn, and the application decodes the sprite sheet itself.
  std::string problem = CheckResources(ResourceUse::Render);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  return run.Start(error) && run.Raise(ActionId::kRecord, error);
}

/// From a recording started by StartApplication: speak the samples, stop, choose the effect, save; the
/// file the save command wrote goes into `out`. A problem of the run sets `error`, one of writing OUT
/// `outError`.
bool FinishApplication(ApplicationRun& run, RenderEffect effect, std::vector<std::int16_t>&& samples,
                       SrcBandPassForecast* forecast, ProgressLine& progress, const OutputFormat& format,
                       AtomicOutput& out, std::string& error, std::string& outError) {
  const bool spoken = run.Speak(samples, forecast, progress, error);
  if (forecast) forecast->Stop();  // it reads the samples
  if (!spoken) return false;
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
  return run.CopyWorkingFile(format, out, error, outError);
}

/// IN read on a thread of its own while the application starts. Only for a private root: the
/// application then starts before IN is known to be a sound, which nobody can see.
class InputReader {
 public:
  InputReader(int fd, SoundFileInput& input, ProgressLine& progress) : input_(input), progress_(progress) {
    // On a core of its own from the start: this thread goes straight on with the application.
    if (!thread_.Start([this, fd] { Run(fd); })) Read(fd);  // no thread to be had: read it here and now
  }
  ~InputReader() {
    if (forecast_) forecast_->Stop();
    thread_.Join();
  }
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  /// Waits for the reading to end: true when IN was read, else false with `error`.
  bool Wait(std::string* error = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    readEnded_.wait(lock, [this] { return read_; });
    if (!ok_ && error) *error = error_;
    return ok_;
  }

  /// After Wait: the microphone filter's states over what was read, worked out from then on; or null.
  /// Stop it before the samples go.
  SrcBandPassForecast* Forecast() const { return forecast_.get(); }

 private:
  // Threads (the caller included) from which the forecast is worked out beside the application's
  // start: on a single core it would only take turns with it.
  static constexpr int kForecastThreads = 2;

  /// The thread: IN read, then, while the application records it, the forecast worked out.
  void Run(int fd) {
    Read(fd);
    if (forecast_) forecast_->Compute();
  }

  void Read(int fd) {
    // The worker pool's threads start here too, before the sound libraries silence stderr, so a line
    // the pool says about its settings reaches the terminal.
    const int threads = dsp::WorkerCount();
    const bool ok = ReadSoundFile(fd, kMaxSamples, input_, error_,
                                  [this](double fraction) { progress_.Show("reading", fraction); });
    if (ok && threads >= kForecastThreads) {
      // The states the capture's filter will pass through, from the form's fresh filter on.
      SrcBandPassFilter fresh;
      InitSrcBandPassFilter(fresh, FMainForm::kHighPassHz, FMainForm::kHighPassDamping, FMainForm::kLowPassHz,
                            FMainForm::kLowPassDamping);
      forecast_.reset(new SrcBandPassForecast(fresh, input_.samples.data(),
                                              static_cast<long>(input_.samples.size()), FMainForm::kCaptureScale));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ok_ = ok;
    read_ = true;
    readEnded_.notify_all();
  }

  SoundFileInput& input_;
  ProgressLine& progress_;
  Osp::Base::CoreThread thread_;
  std::mutex mutex_;
  std::condition_variable readEnded_;
  bool read_ = false;  // under mutex_, with ok_
  bool ok_ = false;
  std::string error_;
  std::unique_ptr<SrcBandPassForecast> forecast_;
};

/// The format of OUT: --format's, else OUT's extension's; false with the line said.
bool ChooseFormat(const std::string& formatName, const std::string& outPath, const OutputFormat*& format) {
  std::string extension;
  format = formatName.empty() ? FormatOfName(outPath, extension) : FormatNamed(formatName);
  if (!format) {
    if (formatName.empty())
      Fail(OutName(outPath), "unknown extension '." + extension + "' (known: " + KnownFormats(false) +
                                 "; or name the format with --format)");
    else
      Fail("render", "unknown format '" + formatName + "' (choose " + KnownFormats(true) + ")");
    return false;
  }
  std::string error;
  if (!FormatWritable(*format, error)) {
    Fail(formatName.empty() ? OutName(outPath) : std::string("render"), error);
    return false;
  }
  return true;
}

/// The warnings about what of IN is used.
void SayInputWarnings(const std::string& inPath, const SoundFileInput& input) {
  char seconds[64];
  if (input.truncated) {
    std::snprintf(seconds, sizeof seconds, "%.1f", input.fileSeconds);
    Warn(InName(inPath), std::string(seconds) + " s long; only its first 30 s are used");
  }
  if (input.clippedSamples > 0)
    Warn(InName(inPath), std::to_string(input.clippedSamples) + " samples beyond full scale were clipped");
  if (input.shorterThanHeader) {
    std::snprintf(seconds, sizeof seconds, "%.2f", input.secondsRead);
    Warn(InName(inPath), std::string("its sound data is shorter than its header says; the ") + seconds +
                             " s that are there are used");
  }
}

/// The save command writes the working file whole (a 44-byte header and 2 bytes a sample) before OUT
/// gets anything: under a smaller file-size limit (ulimit -f) the run could only fail. False, with the
/// line said, then.
bool WithinFileSizeLimit(const std::string& outPath, const SoundFileInput& input) {
  struct rlimit fileLimit;
  const rlim_t workingSize = 44 + 2 * static_cast<rlim_t>(input.samples.size());
  if (getrlimit(RLIMIT_FSIZE, &fileLimit) == 0 && fileLimit.rlim_cur != RLIM_INFINITY &&
      fileLimit.rlim_cur < workingSize) {
    Fail(OutName(outPath), std::string("can't be written: ") + std::strerror(EFBIG) + " (the file-size limit is " +
                               std::to_string(static_cast<unsigned long long>(fileLimit.rlim_cur)) + " bytes)");
    return false;
  }
  return true;
}

int RenderFile(const RenderRequest& request, const std::string& inPath, const std::string& outPath,
               const OutputFormat& format) {
  ProgressLine progress(kProgram, request.showProgress);
  std::string error;

  // OUT first: a folder that can't take it fails before any work is done.
  AtomicOutput out;
  if (!out.Open(outPath, error)) {
    Fail(OutName(outPath), error);
    return 1;
  }

  int inFd = -1;
  struct stat inStat;
  if (!OpenSoundInput(inPath, inFd, inStat, error)) {
    Fail(InName(inPath), error);
    return 1;
  }
  dev_t outDevice = 0;
  ino_t outInode = 0;
  if (out.Identity(outDevice, outInode) && outDevice == inStat.st_dev && outInode == inStat.st_ino) {
    if (inFd != STDIN_FILENO) close(inFd);
    Fail(OutName(outPath), "is the same file as IN (" + InName(inPath) + "); IN is left as it is");
    return 1;
  }

  // With a private root the application starts while IN is read; with the user's --root, IN is read
  // first and nothing in that root is touched for an input that is no sound.
  const bool privateRoot = request.rootDir.empty();
  SoundFileInput input;
  std::unique_ptr<InputReader> reader;
  if (privateRoot) {
    reader.reset(new InputReader(inFd, input, progress));
  } else if (!ReadSoundFile(inFd, kMaxSamples, input, error,
                            [&](double fraction) { progress.Show("reading", fraction); })) {
    progress.Clear();
    Fail(InName(inPath), error);
    return 1;
  }

  TemporaryRoot root;
  std::string rootError;
  const bool rootMade = !privateRoot || root.Create(rootError);
  Osp::Io::StorageConfig places;
  places.rootDir = privateRoot ? root.Path() : request.rootDir;
  places.cardDir = request.cardDir;

  std::unique_ptr<ApplicationRun> run;
  std::string startError;
  bool started = false;
  if (privateRoot && rootMade) {
    run.reset(new ApplicationRun(places));
    started = StartApplication(*run, startError);
  }
  // IN's problems come first, whatever happened meanwhile.
  if (reader && !reader->Wait(&error)) {
    progress.Clear();
    Fail(InName(inPath), error);
    return 1;
  }
  progress.Clear();
  SayInputWarnings(inPath, input);
  if (!WithinFileSizeLimit(outPath, input)) return 1;
  if (!rootMade) {
    Fail("", rootError);
    return 1;
  }

  // A --root is the user's folder: one Zanifon at a time uses it (ZANIFON_LOCK_WAIT_MS may shorten
  // the wait). A private root is nobody else's and needs no lock.
  Osp::Io::StorageLock rootLock;
  if (!privateRoot) {
    const char* wait = std::getenv("ZANIFON_LOCK_WAIT_MS");
    long waitMs = wait && *wait ? std::strtol(wait, nullptr, 10) : 10000;
    std::string problem;
    if (Osp::Base::IsFailed(Osp::Io::Storage::Lock(places, waitMs >= 0 && waitMs < 10000 ? static_cast<int>(waitMs) : 10000,
                                                   rootLock, problem))) {
      Fail("", problem);
      return 1;
    }
    run.reset(new ApplicationRun(places));
    started = StartApplication(*run, startError);
  }

  std::string outError;
  SrcBandPassForecast* forecast = reader ? reader->Forecast() : nullptr;
  if (!started || !FinishApplication(*run, request.effect, std::move(input.samples), forecast, progress, format, out,
                                     error, outError)) {
    if (!started) error = startError;
    run.reset();
    progress.Clear();
    if (!outError.empty())
      Fail(OutName(outPath), outError);
    else
      Fail("", error);
    return 1;
  }
  out.StartWriteback();  // while the application ends
  run.reset();
  progress.Show("writing", 1.0);
  if (!out.Commit(error)) {
    progress.Clear();
    Fail(OutName(outPath), error);
    return 1;
  }
  return 0;
}

/// IN's name without its folder and extension ("a/b.take.wav": "b.take").
std::string StemOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

/// Many inputs into one folder (RenderRequest::outDir).
int RenderMany(const RenderRequest& request) {
  struct stat st;
  if (stat(request.outDir.c_str(), &st) != 0) {
    Fail(request.outDir, std::string(std::strerror(errno)) + " (the folder of -o must exist)");
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) {
    Fail(request.outDir, "not a folder (-o names a folder)");
    return 1;
  }
  const OutputFormat* format = nullptr;
  if (!ChooseFormat(request.formatName, "", format)) return 1;

  const int count = static_cast<int>(request.inPaths.size());
  std::vector<std::string> outs(request.inPaths.size());
  std::vector<std::string> refusals(request.inPaths.size());
  std::map<std::string, int> firstWith;
  const std::string folder = request.outDir.back() == '/' ? request.outDir : request.outDir + "/";
  for (int i = 0; i < count; ++i) {
    const std::string& in = request.inPaths[static_cast<std::size_t>(i)];
    std::string stem = StemOf(in);
    if (in == "-") {
      refusals[static_cast<std::size_t>(i)] = "render: standard input (-) takes a single OUT, not -o";
      continue;
    }
    if (stem.empty() || stem == "." || stem == "..") {
      refusals[static_cast<std::size_t>(i)] = "render: " + in + ": names no file to take a name from";
      continue;
    }
    std::string out = folder + stem + "." + format->extension;
    auto seen = firstWith.emplace(out, i);
    if (!seen.second) {
      refusals[static_cast<std::size_t>(i)] =
          in + ": its OUT " + out + " is already the OUT of " + request.inPaths[static_cast<std::size_t>(seen.first->second)];
      continue;
    }
    outs[static_cast<std::size_t>(i)] = out;
  }

  // One root is one application's storage: with --root the inputs go one after another, as
  // separate calls would.
  int workers = request.rootDir.empty() ? UsableProcessors() : 1;
  if (workers > 8) workers = 8;
  ProgressLine progress(kProgram, request.showProgress);
  RenderRequest single = request;
  single.showProgress = false;
  int failed = 0;
  int done = 0;
  RunInWorkers(
      count, workers,
      [&](int i, std::string& said) {
        gSaid = &said;
        int status = 1;
        const std::size_t k = static_cast<std::size_t>(i);
        if (!refusals[k].empty())
          Say(std::string(kProgram) + ": " + refusals[k]);
        else
          status = RenderFile(single, request.inPaths[k], outs[k], *format);
        gSaid = nullptr;
        return status;
      },
      [&](int, int status, const std::string& said) {
        progress.Clear();
        if (!said.empty()) std::fputs(said.c_str(), stderr);
        if (status != 0) ++failed;
        progress.Show("rendering files", static_cast<double>(++done) / count);
      },
      [&](int i) { return request.inPaths[static_cast<std::size_t>(i)]; });
  progress.Clear();
  return failed ? 1 : 0;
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

bool IsRenderFormatName(const std::string& name) { return FormatNamed(name) != nullptr; }

int RunRender(const RenderRequest& request) {
  interruption::Install(false);
  if (!request.outDir.empty()) return RenderMany(request);
  const OutputFormat* format = nullptr;
  if (!ChooseFormat(request.formatName, request.outPath, format)) return 1;
  return RenderFile(request, request.inPath, request.outPath, *format);
}
