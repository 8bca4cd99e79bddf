// The desktop command line: `zanifon [--root DIR] [--card DIR] [--verbose]` opens the window (SDL
// host, then the system's entry routine); `zanifon render --effect EFFECT IN OUT` runs the application headless on a
// sound file, `zanifon render --effect EFFECT -o DIR IN...` on many. Options follow GNU conventions:
// --help (-h) and --version (-V) exit 0 at once, long options take their value as the next argument
// or after '=', -o its value as the next argument or joined ("-oDIR"), options may stand between the
// operands, "--" ends the options, "-" is an operand. Usage errors and every other error exit with
// status 1. `zanifon live ...` is its own command line (app/live/LiveCommand.h).
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/LongOptions.h"
#include "app/render/RenderCommand.h"
#include "app/ResourceCheck.h"
#include "app/Zanifon_WQEntry.h"
#include "app/desktop/RaiseWatcher.h"
#include "app/desktop/SdlHostModule.h"
#include "app/live/LiveCommand.h"
#include "Osp/App/InstanceChannel.h"
#include "Osp/Io/Storage.h"

namespace {

// Starts each line written to stderr from this file; UsageError also builds its "Try ... --help"
// hint from it.
const char kProgram[] = "zanifon";

// Written to stdout, not stderr, because help that was asked for is normal output and main then
// returns 0. The text is itself the printf format, so a per cent sign added to it has to be
// doubled.
void PrintUsage() {
  std::printf(
      "Usage: zanifon [--root DIR] [--card DIR] [--verbose]\n"
      "  or:  zanifon render --effect EFFECT [--format FORMAT] IN OUT\n"
      "  or:  zanifon render --effect EFFECT [--format FORMAT] -o DIR IN...\n"
      "  or:  zanifon live --effect EFFECT [OPTION]...   (see 'zanifon live --help')\n"
      "  or:  zanifon --help | --version\n"
      "A small voice changer: record up to 30 seconds of speech, turn it into a high, low or robot\n"
      "voice, listen to it and save it as a WAV file.\n"
      "\n"
      "With no command, opens the voice changer's window.\n"
      "  --root DIR        keep every storage place below DIR: DIR/Home, DIR/Media/Sounds,\n"
      "                    DIR/Storagecard/Media/Sounds and DIR/content.db\n"
      "  --card DIR        use DIR as the memory card: its sounds go to DIR/Media/Sounds,\n"
      "                    which is made at start\n"
      "  --verbose         let the sound and display libraries print their diagnostics (ALSA,\n"
      "                    SDL...), which are otherwise kept off the terminal; ZANIFON_VERBOSE=1\n"
      "                    in the environment does the same\n"
      "  -h, --help        display this help and exit\n"
      "  -V, --version     output version information and exit\n"
      "The DIR of --root and --card must be an existing folder; zanifon stops with an error\n"
      "otherwise, and creates neither.\n"
      "\n"
      "render turns the sound file IN into the file OUT, exactly the file the app saves when IN\n"
      "is spoken into its microphone and the effect is chosen:\n"
      "  --effect EFFECT   none, high (high pitch), low (low pitch) or robot (robot voice)\n"
      "  --format FORMAT   wav, flac, ogg, opus or mp3; without it OUT's extension chooses\n"
      "                    (.wav, .flac, .ogg, .opus, .mp3; WAV for a name without one)\n"
      "  -o, --output-dir DIR  render each IN into DIR/<IN's name without extension>.wav (or the\n"
      "                    extension of --format), in worker processes, one per processor (at\n"
      "                    most 8); a failing IN is reported and the others go on\n"
      "IN is any file libsndfile reads (\"-\": standard input); it is converted to 22050 Hz mono\n"
      "first, and only its first 30 seconds are used. OUT \"-\" is standard output (WAV unless\n"
      "--format names another). WAV is 22050 Hz mono 16-bit PCM, the app's own file; the others\n"
      "hold the same samples, encoded by libsndfile (Opus at 24000 Hz, the nearest rate it takes).\n"
      "OUT is written whole or not at all; a FIFO or a device is written straight through.\n"
      "The run's storage places are private and removed afterwards, or below --root DIR when given.\n"
      "SIGINT, SIGTERM and SIGHUP end a render at once, leaving nothing behind.\n"
      "\n"
      "Without --root, sounds are saved in the music folder (XDG_MUSIC_DIR, default ~/Music)/Zanifon,\n"
      "and the working file and content database live in $XDG_DATA_HOME/zanifon\n"
      "(default ~/.local/share/zanifon).\n"
      "\n"
      "Exit status: 0 on success, 1 on any error.\n");
}

void PrintVersion() {
  std::printf("zanifon %s\n"
              "Copyright (C) 2026 the Zanifon developers.\n",
              ZANIFON_VERSION);
}

// Returns the exit status so that a caller can report and leave in one statement. The message goes
// in as a %s argument, so a per cent sign typed by the user is printed as it stands.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
  return 1;
}

/// A folder given with --root or --card, as an absolute path; false with one line on stderr when it
/// is not an existing folder.
bool ResolveFolder(const char* option, const std::string& dir, std::string& absolute) {
  // stat follows symbolic links, so a link to a folder is accepted as a folder.
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    std::fprintf(stderr, "%s: %s: %s (the folder of %s must exist)\n", kProgram, dir.c_str(), std::strerror(errno),
                 option);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s: %s: not a folder (%s names a folder)\n", kProgram, dir.c_str(), option);
    return false;
  }
  // realpath resolves a relative name against the current folder and needs room for PATH_MAX
  // bytes.
  char resolved[PATH_MAX];
  if (!realpath(dir.c_str(), resolved)) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, dir.c_str(), std::strerror(errno));
    return false;
  }
  // Written only on success; after a failure the caller's string is as it was.
  absolute = resolved;
  return true;
}

// Declared ahead because main calls it; the definition stands in the second unnamed namespace
// below, which is the same namespace within one source file.
int RunWindow(const std::string& rootDir, const std::string& cardDir, int argc, char** argv);

}  // namespace

// The loop only collects options and operands. Whether they fit together is judged after it,
// because an option may come before the command: in `zanifon --effect high render a.wav b.wav` the
// effect is read while render is still false.
int main(int argc, char** argv) {
  // Recognised only as the very first argument; `zanifon --verbose live` ends below as an unknown
  // command. The arguments are shifted by one, so RunLive finds "live" where a program name
  // usually stands.
  if (argc > 1 && std::strcmp(argv[1], "live") == 0) return RunLive(argc - 1, argv + 1);
  std::string rootDir;
  std::string cardDir;
  std::string effectName;
  bool effectGiven = false;
  std::string formatName;
  std::string outDir;
  const char* renderOption = nullptr;  // the first option given that only render takes
  std::vector<std::string> operands;
  bool render = false;
  bool optionsEnded = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string error;
    // An empty argument counts as an operand, so that the checks after the loop can say whether it
    // stood for IN or OUT.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      // Only the first operand can be the command. In `zanifon render --effect low render out.wav`
      // the second "render" is the input file's name. The test also holds after "--", so `zanifon
      // -- render` still selects the command.
      if (!render && operands.empty() && arg == "render") {
        render = true;
      } else {
        operands.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Acts at once, so arguments after it are not looked at, while a wrong option before it has
      // already ended the program with 1.
      PrintUsage();
      return 0;
    } else if (arg == "--version" || arg == "-V") {
      PrintVersion();
      return 0;
    } else if (IsLongOption(arg, "--verbose")) {
      // A plain switch: a spelling with a value joined on, such as --verbose=1, is refused here.
      if (arg != "--verbose") return UsageError("option '--verbose' doesn't allow an argument");
      // Read by the window module when it starts SDL (platform/host/sdl/SdlHost.h).
      setenv("ZANIFON_VERBOSE", "1", 1);
    } else if (IsLongOption(arg, "--root")) {
      // The index goes along because the value may be the next argument, which the loop must not
      // read a second time as an operand.
      if (!TakeLongOptionValue(arg, "--root", argc, argv, i, rootDir, error)) return UsageError(error);
    } else if (IsLongOption(arg, "--card")) {
      if (!TakeLongOptionValue(arg, "--card", argc, argv, i, cardDir, error)) return UsageError(error);
    } else if (IsLongOption(arg, "--effect")) {
      if (!TakeLongOptionValue(arg, "--effect", argc, argv, i, effectName, error)) return UsageError(error);
      effectGiven = true;
    } else if (IsLongOption(arg, "--format")) {
      if (!TakeLongOptionValue(arg, "--format", argc, argv, i, formatName, error)) return UsageError(error);
      // Only the first such option is remembered, so `zanifon --format wav -o out` without render
      // complains about --format.
      if (!renderOption) renderOption = "--format";
    } else if (IsLongOption(arg, "--output-dir")) {
      if (!TakeLongOptionValue(arg, "--output-dir", argc, argv, i, outDir, error)) return UsageError(error);
      if (!renderOption) renderOption = "--output-dir";
    } else if (arg.compare(0, 2, "-o") == 0) {
      // "-oout" gives "out" by dropping two characters; a bare "-o" takes the next argument
      // instead.
      if (arg.size() > 2) {
        outDir = arg.substr(2);
      } else if (i + 1 < argc) {
        // Taken as it stands, even when it starts with a dash, and skipped by the loop through the
        // increment.
        outDir = argv[++i];
      } else {
        return UsageError("option requires an argument -- 'o'");
      }
      // An empty outDir means "no output folder given" further down, so `-o ""` has to stop here
      // or it would silently select the IN OUT form.
      if (outDir.empty()) return UsageError("option '-o' requires a non-empty argument");
      if (!renderOption) renderOption = "-o";
    } else if (arg.compare(0, 2, "--") == 0) {
      return UsageError("unrecognized option '" + arg + "'");
    } else {
      // Names only the letter after the dash: "-xyz" is reported as 'x'. There is such a letter,
      // since "" and "-" were taken as operands above.
      return UsageError("invalid option -- '" + arg.substr(1, 1) + "'");
    }
  }

  // Without render, a stray operand is reported before a misplaced option: `zanifon foo --effect
  // high` complains about foo.
  if (!render) {
    if (!operands.empty()) return UsageError("unknown command '" + operands[0] + "'");
    if (effectGiven) return UsageError("option '--effect' belongs to the render command");
    if (renderOption) return UsageError("option '" + std::string(renderOption) + "' belongs to the render command");
    // The arguments go on unchanged, because RunWindow hands them to OspMain.
    return RunWindow(rootDir, cardDir, argc, argv);
  }

  if (!effectGiven) return UsageError("render: missing option '--effect' (none, high, low or robot)");
  RenderRequest request;
  if (!ParseRenderEffect(effectName, request.effect)) {
    // Printed directly and not through UsageError: the line already lists the choices, so no hint
    // about --help follows.
    std::fprintf(stderr, "%s: render: unknown effect '%s' (choose none, high, low or robot)\n", kProgram,
                 effectName.c_str());
    return 1;
  }
  // An empty name stands for no --format at all and passes unchecked.
  if (!formatName.empty() && !IsRenderFormatName(formatName)) {
    std::fprintf(stderr, "%s: render: unknown format '%s' (choose wav, flac, ogg, opus or mp3)\n", kProgram,
                 formatName.c_str());
    return 1;
  }
  request.formatName = formatName;
  // The output folder decides which half of the request is filled: inPaths and outDir here, inPath
  // and outPath in the other branch.
  if (!outDir.empty()) {
    // -o DIR: every operand is an IN.
    if (operands.empty()) return UsageError("render: missing IN");
    // All names are checked before any work starts, so `-o out a.wav ""` renders nothing, not even
    // a.wav.
    for (const std::string& in : operands) {
      if (in.empty()) {
        std::fprintf(stderr, "%s: render: IN is an empty name\n", kProgram);
        return 1;
      }
    }
    request.inPaths = operands;
    request.outDir = outDir;
  } else {
    // Exactly two operands are needed. With three, such as a b c, the message names c, the first
    // one too many.
    if (operands.size() < 2) return UsageError(operands.empty() ? "render: missing IN and OUT" : "render: missing OUT");
    if (operands.size() > 2) return UsageError("render: extra operand '" + operands[2] + "'");
    for (int k = 0; k < 2; ++k) {
      if (operands[static_cast<size_t>(k)].empty()) {
        std::fprintf(stderr, "%s: render: %s is an empty name\n", kProgram, k == 0 ? "IN" : "OUT");
        return 1;
      }
    }
    request.inPath = operands[0];
    request.outPath = operands[1];
  }
  // Progress is asked for only when stderr is a terminal, which keeps it out of logs and pipes.
  request.showProgress = isatty(STDERR_FILENO) == 1;
  // An empty string means the option was not given. ResolveFolder has already printed the reason
  // when it fails, so only the status is returned.
  if (!rootDir.empty() && !ResolveFolder("--root", rootDir, request.rootDir)) return 1;
  if (!cardDir.empty() && !ResolveFolder("--card", cardDir, request.cardDir)) return 1;
  return RunRender(request);
}

namespace {

// The steps depend on their order: storage is configured, its places are locked, the resources are
// checked, and only then is the window opened. On return the locals go in reverse order, so sdl
// destroys the host while lock still exists.
int RunWindow(const std::string& rootDir, const std::string& cardDir, int argc, char** argv) {
  Osp::Io::StorageConfig config;
  if (!rootDir.empty() && !ResolveFolder("--root", rootDir, config.rootDir)) return 1;
  if (!cardDir.empty() && !ResolveFolder("--card", cardDir, config.cardDir)) return 1;
  // Has to come before SdlHostModule::Open, which reads the window's icon from the resources and
  // requires configured storage.
  Osp::Io::Storage::Configure(config);

  // One Zanifon at a time on these places: a second start asks the first to come forward and ends,
  // before it touches any file of theirs.
  Osp::Io::StorageLock lock;
  std::string problem;
  Osp::Base::result locked = Osp::Io::Storage::Lock(config, 0, lock, problem);
  if (locked == Osp::Base::E_OBJECT_LOCKED) {
    // Counts as success: the user asked for the window and the running instance has been told to
    // show it. Status 1 follows only when that request fails.
    if (Osp::App::RequestRaise(config, 2000) == Osp::Base::E_SUCCESS) return 0;
    std::string folder = Osp::Io::Storage::LockPath(config);
    // Cuts the last name off, so "/a/b/c" becomes "/a/b". The path must contain a slash, because
    // erase throws std::out_of_range for npos.
    folder.erase(folder.rfind('/'));
    std::fprintf(stderr, "%s: %s: Zanifon is already running there\n", kProgram, folder.c_str());
    // Started from a menu nobody reads the terminal: the box says it where the window would have been.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
      SdlHostModule::ShowMessage("Zanifon", "Zanifon is already running there:\n" + folder +
                                                "\n\nIts window could not be brought forward.");
    return 1;
  }
  // Other failures of Lock arrive here with the reason in problem.
  if (Osp::Base::IsFailed(locked)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return 1;
  }

  // Reuses problem, where an empty string now means that nothing is wrong. Done before the window
  // module is loaded, so a failure here opens no window.
  problem = CheckResources();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return 1;
  }

  SdlHostModule sdl;
  std::string error;
  if (!sdl.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  // Registered before the watcher and OspMain start. Ownership stays with sdl, which destroys the
  // host in its destructor.
  host::Host::Set(sdl.Get());
  // Declared outside the block to outlive it: the watcher's destructor runs at the closing brace,
  // while the host is still registered.
  int status = 0;
  {
    RaiseWatcher raise;  // later starts on these places bring this window forward
    raise.Start(config, lock);
    // Blocks until the application ends; its result is judged only after the watcher is gone.
    status = OspMain(argc, argv);
  }
  // Withdrawn before sdl's destructor destroys the host, so no dangling pointer stays registered.
  host::Host::Set(nullptr);
  // The raw result is printed but not returned, since an exit status keeps only its low 8 bits:
  // 256 would reach the shell as 0, a success.
  if (status != 0) {
    std::fprintf(stderr, "%s: the application ended with result %d\n", kProgram, status);
    return 1;
  }
  return 0;
}

}  // namespace
