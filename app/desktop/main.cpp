// The desktop command line: `zanifon [--root DIR] [--card DIR]` opens the window (SDL host, then the
// system's entry routine); `zanifon render --effect EFFECT IN OUT` runs the application headless on a
// sound file. Options follow GNU conventions: --help and --version exit 0 at once, long options take
// their value as the next argument or after '=', options may stand between the operands, "--" ends
// the options. Usage errors and every other error exit with status 1.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/render/RenderCommand.h"
#include "app/ResourceCheck.h"
#include "app/Zanifon_WQEntry.h"
#include "app/desktop/SdlHostModule.h"
#include "Osp/Io/Storage.h"

namespace {

const char kProgram[] = "zanifon";

void PrintUsage() {
  std::printf(
      "Usage: zanifon [--root DIR] [--card DIR]\n"
      "  or:  zanifon render --effect EFFECT IN OUT\n"
      "  or:  zanifon --help | --version\n"
      "A small voice changer: record up to 30 seconds of speech, turn it into a high, low or robot\n"
      "voice, listen to it and save it as a WAV file.\n"
      "\n"
      "With no command, opens the voice changer's window.\n"
      "  --root DIR        keep every storage place below DIR: DIR/Home, DIR/Media/Sounds,\n"
      "                    DIR/Storagecard/Media/Sounds and DIR/content.db\n"
      "  --card DIR        use DIR as the memory card: its sounds go to DIR/Media/Sounds,\n"
      "                    which is made at start\n"
      "  --help            display this help and exit\n"
      "  --version         output version information and exit\n"
      "The DIR of --root and --card must be an existing folder; zanifon stops with an error\n"
      "otherwise, and creates neither.\n"
      "\n"
      "render turns the sound file IN into the WAV file OUT, exactly the file the app saves when IN\n"
      "is spoken into its microphone and the effect is chosen:\n"
      "  --effect EFFECT   none, high (high pitch), low (low pitch) or robot (robot voice)\n"
      "IN is any file libsndfile reads; it is converted to 22050 Hz mono first, and only its first\n"
      "30 seconds are used. OUT is 22050 Hz mono 16-bit PCM WAV. OUT is written whole or not at all.\n"
      "The run's storage places are private and removed afterwards, or below --root DIR when given.\n"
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

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
  return 1;
}

/// The value of a long option given as "--name=value" or "--name value"; advances i past it.
bool TakeValue(const std::string& arg, const char* name, int argc, char** argv, int& i, std::string& value,
               std::string& error) {
  std::string prefix = std::string(name) + "=";
  if (arg.compare(0, prefix.size(), prefix) == 0) {
    value = arg.substr(prefix.size());
  } else if (i + 1 < argc) {
    value = argv[++i];
  } else {
    error = "option '" + std::string(name) + "' requires an argument";
    return false;
  }
  if (value.empty()) {
    error = "option '" + std::string(name) + "' requires a non-empty argument";
    return false;
  }
  return true;
}

bool IsOption(const std::string& arg, const char* name) {
  size_t n = std::strlen(name);
  return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
}

/// A folder given with --root or --card, as an absolute path; false with one line on stderr when it
/// is not an existing folder.
bool ResolveFolder(const char* option, const std::string& dir, std::string& absolute) {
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
  char resolved[PATH_MAX];
  if (!realpath(dir.c_str(), resolved)) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, dir.c_str(), std::strerror(errno));
    return false;
  }
  absolute = resolved;
  return true;
}

int RunWindow(const std::string& rootDir, const std::string& cardDir, int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  std::string rootDir;
  std::string cardDir;
  std::string effectName;
  bool effectGiven = false;
  std::vector<std::string> operands;
  bool render = false;
  bool optionsEnded = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string error;
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!render && operands.empty() && arg == "render") {
        render = true;
      } else {
        operands.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      PrintUsage();
      return 0;
    } else if (arg == "--version") {
      PrintVersion();
      return 0;
    } else if (IsOption(arg, "--root")) {
      if (!TakeValue(arg, "--root", argc, argv, i, rootDir, error)) return UsageError(error);
    } else if (IsOption(arg, "--card")) {
      if (!TakeValue(arg, "--card", argc, argv, i, cardDir, error)) return UsageError(error);
    } else if (IsOption(arg, "--effect")) {
      if (!TakeValue(arg, "--effect", argc, argv, i, effectName, error)) return UsageError(error);
      effectGiven = true;
    } else if (arg.compare(0, 2, "--") == 0) {
      return UsageError("unrecognized option '" + arg + "'");
    } else {
      return UsageError("invalid option -- '" + arg.substr(1, 1) + "'");
    }
  }

  if (!render) {
    if (!operands.empty()) return UsageError("unknown command '" + operands[0] + "'");
    if (effectGiven) return UsageError("option '--effect' belongs to the render command");
    return RunWindow(rootDir, cardDir, argc, argv);
  }

  if (!effectGiven) return UsageError("render: missing option '--effect' (none, high, low or robot)");
  RenderRequest request;
  if (!ParseRenderEffect(effectName, request.effect)) {
    std::fprintf(stderr, "%s: render: unknown effect '%s' (choose none, high, low or robot)\n", kProgram,
                 effectName.c_str());
    return 1;
  }
  if (operands.size() < 2) return UsageError(operands.empty() ? "render: missing IN and OUT" : "render: missing OUT");
  if (operands.size() > 2) return UsageError("render: extra operand '" + operands[2] + "'");
  request.inPath = operands[0];
  request.outPath = operands[1];
  request.showProgress = isatty(STDERR_FILENO) == 1;
  if (!rootDir.empty() && !ResolveFolder("--root", rootDir, request.rootDir)) return 1;
  if (!cardDir.empty() && !ResolveFolder("--card", cardDir, request.cardDir)) return 1;
  return RunRender(request);
}

namespace {

int RunWindow(const std::string& rootDir, const std::string& cardDir, int argc, char** argv) {
  Osp::Io::StorageConfig config;
  if (!rootDir.empty() && !ResolveFolder("--root", rootDir, config.rootDir)) return 1;
  if (!cardDir.empty() && !ResolveFolder("--card", cardDir, config.cardDir)) return 1;
  Osp::Io::Storage::Configure(config);

  std::string problem = CheckResources();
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
  host::Host::Set(sdl.Get());
  int status = OspMain(argc, argv);
  host::Host::Set(nullptr);
  if (status != 0) {
    std::fprintf(stderr, "%s: the application ended with result %d\n", kProgram, status);
    return 1;
  }
  return 0;
}

}  // namespace
