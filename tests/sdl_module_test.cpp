// The SDL host as a module, seen from outside: the built program runs as a process, and the dynamic
// loader's own log (LD_DEBUG=files, written to a file with LD_DEBUG_OUTPUT) says every shared object
// it mapped, at start-up and by dlopen, for the whole life of the process. That log is used rather
// than /proc/<pid>/maps because these runs last milliseconds: a snapshot of the maps would have to
// stop the process at the right moment and would still miss an object mapped after it. The log is
// glibc's; each run checks that it names libc, so a loader that ignores LD_DEBUG fails the test
// instead of passing it for want of a log.
//  - --version, --help and `render` never load the module, nor SDL, the window system or a sound
//    server's client library; nor the libraries of PNG files, text and the content database, nor what
//    those bring with them (the window maps them, from its start's font check on);
//  - opening the window loads this build's module (and through it SDL), before the display is looked
//    for: with no display the window's own message still comes;
//  - a missing or broken module is one line on stderr and status 1, before any display is looked for;
//    so is a broken font library;
//  - an install holds every file of a desktop program once (program, module, resources, the icon
//    theme's set, desktop entry, metainfo, manual page, licence and README), and the installed
//    program finds the module and the resources installed beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/host/sdl/SdlHostModule.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kNoDisplay =
    "zanifon: can't open the window: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not "
    "set); 'zanifon render' works without one";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

/// One finished run of a program, with what the dynamic loader mapped for it.
struct Process {
  int status = -1;
  std::string out;
  std::string err;
  /// Every object the loader mapped, as it was asked for (a soname, or the path given to dlopen).
  std::vector<std::string> mapped;
  /// For each object mapped as a dependency, the object that needed it first.
  std::map<std::string, std::string> neededBy;

  bool Mapped(const std::string& name) const {
    for (const std::string& m : mapped)
      if (m == name || fs::path(m).filename() == name) return true;
    return false;
  }
};

/// Runs `program args` with the environment changed as given (an empty value unsets the variable),
/// stdin from /dev/null, in `dir`'s files.
Process RunLogged(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& change) {
  static int count = 0;
  const std::string tag = dir + "/run" + std::to_string(++count);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!change.count(name) && name != "LD_DEBUG" && name != "LD_DEBUG_OUTPUT") env.push_back(entry);
  }
  for (const auto& [name, value] : change)
    if (!value.empty()) env.push_back(name + "=" + value);
  env.push_back("LD_DEBUG=files");
  env.push_back("LD_DEBUG_OUTPUT=" + tag + ".ld");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  pid_t pid = -1;
  Process run;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << program << ": " << std::strerror(spawned);
  if (spawned != 0) return run;
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.out = ReadFile(tag + ".out");
  run.err = ReadFile(tag + ".err");

  // "file=libX.so.6 [0];  generating link map" for each object mapped; "needed by OBJ [0]" or
  // "dynamically loaded by OBJ [0]" says why, on the line before.
  static const std::regex mappedLine(R"(file=(\S+) \[\d+\];\s+generating link map)");
  static const std::regex neededLine(R"(file=(\S+) \[\d+\];\s+needed by (\S+) \[)");
  for (const std::string& line : Lines(ReadFile(tag + ".ld." + std::to_string(pid)))) {
    std::smatch m;
    if (std::regex_search(line, m, mappedLine)) run.mapped.push_back(m[1]);
    else if (std::regex_search(line, m, neededLine) && !run.neededBy.count(m[1])) run.neededBy[m[1]] = m[2];
  }
  EXPECT_TRUE(run.Mapped("libc.so.6")) << "no loader log for " << program << " (LD_DEBUG=files ignored?)";
  return run;
}

/// The environment of a desktop with no display: SDL must find none.
const std::map<std::string, std::string> kNoDisplayEnv = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"ZANIFON_SDL_MODULE", ""}};

std::map<std::string, std::string> WithModule(const std::string& module) {
  auto env = kNoDisplayEnv;
  env["ZANIFON_SDL_MODULE"] = module;
  return env;
}

void WriteTone(const std::string& path) {
  SF_INFO info = {};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  std::vector<short> samples(11025);  // 0.5 s of 440 Hz
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<short>(std::lround(8000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / 22050.0)));
  ASSERT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

/// The libraries a run without a window must not map, by the start of their file names.
struct Forbidden {
  const char* prefix;
  const char* what;
};
const Forbidden kWindowLibraries[] = {
    {"zanifon-sdl", "the SDL host module"}, {"libSDL2", "SDL"},
    {"libX", "X11"},                        {"libxcb", "X11"},
    {"libxkbcommon", "the keyboard maps"},  {"libwayland", "Wayland"},
    {"libdecor", "Wayland"},                {"libGL", "OpenGL"},
    {"libEGL", "OpenGL"},                   {"libOpenGL", "OpenGL"},
    {"libgbm", "the GPU"},                  {"libdrm", "the GPU"},
    {"libpulse", "PulseAudio"},             {"libasound", "ALSA"},
    {"libpipewire", "PipeWire"},            {"libjack", "JACK"},
};

/// The libraries loaded only to read or write a PNG file, draw text or open the content database.
const Forbidden kLazyLibraries[] = {
    {"libpng16", "PNG"}, {"libfreetype", "FreeType"}, {"libharfbuzz", "HarfBuzz"},
    {"libfontconfig", "fontconfig"}, {"libsqlite3", "SQLite"},
};

const Forbidden* LazyLibrary(const std::string& object) {
  const std::string file = fs::path(object).filename().string();
  for (const Forbidden& f : kLazyLibraries)
    if (file.rfind(f.prefix, 0) == 0) return &f;
  return nullptr;
}

/// What an install puts below its prefix: each file with the file of the source tree or of the build
/// it is a copy of (none for the program and the module, which the install may rewrite).
std::map<std::string, std::string> ExpectedInstall() {
  const std::string src = ZANIFON_SOURCE_DIR;
  const std::string data = ZANIFON_INSTALL_DATADIR;
  const std::string id = "io.github.zanifon.Zanifon";
  std::map<std::string, std::string> files = {
      {ZANIFON_INSTALL_BINDIR "/zanifon", ""},
      {ZANIFON_INSTALL_LIBDIR "/zanifon/zanifon-sdl.so", ""},
      {data + "/zanifon/sprite.png", src + "/res/sprite.png"},
      {data + "/zanifon/sprite@2x.png", src + "/res/sprite@2x.png"},
      {data + "/zanifon/sprite@3x.png", src + "/res/sprite@3x.png"},
      {data + "/zanifon/carrier.raw", src + "/res/carrier.raw"},
      // The window's icon: the one icon the program reads itself, from its resources.
      {data + "/zanifon/icons/hicolor/64x64/apps/zanifon.png", src + "/res/icons/hicolor/64x64/apps/zanifon.png"},
      {data + "/applications/" + id + ".desktop", src + "/res/" + id + ".desktop"},
      {data + "/metainfo/" + id + ".metainfo.xml", src + "/res/" + id + ".metainfo.xml"},
      {ZANIFON_INSTALL_MANDIR "/man1/zanifon.1", ZANIFON_BINARY_DIR "/app/zanifon.1"},
      {ZANIFON_INSTALL_DOCDIR "/LICENSE", src + "/LICENSE"},
      {ZANIFON_INSTALL_DOCDIR "/README.md", src + "/README.md"},
  };
  for (const auto& entry : fs::directory_iterator(src + "/res/layouts"))
    files[data + "/zanifon/layouts/" + entry.path().filename().string()] = entry.path();
  const std::string theme = src + "/res/icons/hicolor";
  for (const auto& entry : fs::recursive_directory_iterator(theme))
    if (entry.is_regular_file()) files[data + "/icons/hicolor/" + fs::relative(entry.path(), theme).string()] = entry.path();
  return files;
}

class SdlModuleTest : public ::testing::Test {
 protected:
  /// The commands that open no window, each run once for the whole suite.
  struct Command {
    std::string name;
    std::vector<std::string> args;
    Process run;
  };

  static void SetUpTestSuite() {
    ASSERT_TRUE(suiteFolder_.Make("sdl-module-suite"));
    const std::string dir = suiteFolder_.Path();
    WriteTone(dir + "/tone.wav");
    commands_ = {
        {"--version", {"--version"}, {}},
        {"--help", {"--help"}, {}},
        {"render", {"render", "--effect", "high", dir + "/tone.wav", dir + "/high.wav"}, {}},
    };
    for (Command& c : commands_) c.run = RunLogged(dir, ZANIFON_PROGRAM, c.args, {});
  }
  static void TearDownTestSuite() {
    commands_.clear();
    suiteFolder_.Remove();
  }

  void SetUp() override {
    ASSERT_TRUE(folder_.Make("sdl-module"));
    dir_ = folder_.Path();
    root_ = dir_ + "/root";
    ASSERT_TRUE(fs::create_directory(root_));
  }

  /// The window command, with its storage below this test's folder.
  Process OpenWindow(const std::string& program, const std::map<std::string, std::string>& env) const {
    return RunLogged(dir_, program, {"--root", root_}, env);
  }

  static TempFolder suiteFolder_;
  static std::vector<Command> commands_;
  TempFolder folder_;
  std::string dir_;
  std::string root_;
};

TempFolder SdlModuleTest::suiteFolder_;
std::vector<SdlModuleTest::Command> SdlModuleTest::commands_;

TEST_F(SdlModuleTest, CommandsWithoutAWindowNeverLoadTheModule) {
  for (const Command& c : commands_) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    for (const std::string& object : c.run.mapped)
      EXPECT_EQ(fs::path(object).filename().string().rfind("zanifon-sdl", 0), std::string::npos) << object;
  }
  EXPECT_TRUE(fs::exists(suiteFolder_.Path() + "/high.wav"));
}

TEST_F(SdlModuleTest, CommandsWithoutAWindowMapNoSdlNorWindowSystem) {
  for (const Command& c : commands_) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    for (const std::string& object : c.run.mapped) {
      const std::string file = fs::path(object).filename().string();
      for (const Forbidden& f : kWindowLibraries)
        EXPECT_NE(file.rfind(f.prefix, 0), 0u) << object << " (" << f.what << ") mapped, needed by "
                                               << (c.run.neededBy.count(object) ? c.run.neededBy.at(object) : "dlopen");
    }
  }
}

TEST_F(SdlModuleTest, CommandsWithoutAWindowMapNoPictureTextNorDatabaseLibrary) {
  // The window checks its font before it looks for a display, so even without one it maps the font
  // libraries, and through them what they need (libpng, zlib, glib...): all that, by the loader's own
  // account of who needed what, is what the other commands must not map.
  const Process window = OpenWindow(ZANIFON_PROGRAM, kNoDisplayEnv);
  ASSERT_FALSE(Lines(window.err).empty());
  ASSERT_EQ(Lines(window.err).back(), kNoDisplay) << window.err;
  for (const char* font : {"libfreetype.so.6", "libharfbuzz.so.0", "libfontconfig.so.1"})
    EXPECT_TRUE(window.Mapped(font)) << font << " not mapped by the window";
  std::set<std::string> brought;  // file names
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [object, by] : window.neededBy) {
      const std::string file = fs::path(object).filename().string();
      const std::string needer = fs::path(by).filename().string();
      if (!brought.count(file) && (LazyLibrary(needer) || brought.count(needer))) grew = brought.insert(file).second;
    }
  }
  EXPECT_TRUE(brought.count("libpng16.so.16")) << "the font libraries seem to need nothing";

  for (const Command& c : commands_) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    for (const std::string& object : c.run.mapped) {
      const std::string why = c.run.neededBy.count(object) ? "needed by " + c.run.neededBy.at(object) : "dlopen";
      if (const Forbidden* f = LazyLibrary(object)) ADD_FAILURE() << object << " (" << f->what << ") mapped, " << why;
      EXPECT_FALSE(brought.count(fs::path(object).filename().string()))
          << object << " (needed by the font libraries) mapped, " << why;
    }
  }
}

TEST_F(SdlModuleTest, ABrokenFontLibraryIsOneLineAndStatusOne) {
  // Ahead of the system's folders, a file of fontconfig's name that is not a shared object.
  ASSERT_TRUE(fs::create_directory(dir_ + "/lib"));
  std::ofstream(dir_ + "/lib/libfontconfig.so.1") << "This is a text file named like fontconfig, long enough "
                                                     "to hold an ELF header.\n";
  auto env = kNoDisplayEnv;
  env["LD_LIBRARY_PATH"] = dir_ + "/lib";
  const Process run = OpenWindow(ZANIFON_PROGRAM, env);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "zanifon: Cannot look for \"DejaVu Sans\": can't load libfontconfig.so.1: " + dir_ +
                         "/lib/libfontconfig.so.1: invalid ELF header\n");
  EXPECT_FALSE(run.Mapped(ZANIFON_SDL_MODULE_FILE)) << "the window module was loaded after the check failed";
}

TEST_F(SdlModuleTest, OpeningTheWindowLoadsThisBuildsModuleThenLooksForADisplay) {
  const Process run = OpenWindow(ZANIFON_PROGRAM, kNoDisplayEnv);
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kNoDisplay) << run.err;
  // What the other tests look for is really there when the window opens.
  EXPECT_TRUE(run.Mapped(ZANIFON_SDL_MODULE_FILE)) << "this build's module was not loaded";
  EXPECT_TRUE(run.Mapped("libSDL2-2.0.so.0"));
}

TEST_F(SdlModuleTest, ABrokenModuleIsOneLineAndStatusOne) {
  std::ofstream(dir_ + "/text.so") << "This is a text file that someone named like the window module, long "
                                      "enough to hold an ELF header.\n";
  std::ofstream(dir_ + "/empty.so");
  struct Case {
    const char* name;
    std::string module;
    std::string line;  ///< the whole line when `exact`, else a part of it
    bool exact;
  };
  const std::string absent = dir_ + "/absent/zanifon-sdl.so";
  const std::string abi = std::to_string(ZANIFON_SDL_HOST_ABI);
  const Case cases[] = {
      {"absent", absent,
       "zanifon: the window module " + absent +
           " is missing (No such file or directory); reinstall zanifon or set ZANIFON_SDL_MODULE",
       true},
      {"a text file", dir_ + "/text.so", "zanifon: can't load the window module " + dir_ + "/text.so: invalid ELF header",
       true},
      {"an empty file", dir_ + "/empty.so",
       "zanifon: can't load the window module " + dir_ + "/empty.so: file too short", true},
      {"a folder", dir_, "zanifon: can't load the window module " + dir_ + ": ", false},
      {"a library without the entry points", FAKE_MODULE_NO_ENTRY,
       std::string("zanifon: the window module ") + FAKE_MODULE_NO_ENTRY +
           " is not a Zanifon window module: undefined symbol: zanifon_sdl_host_abi",
       true},
      {"another interface version", FAKE_MODULE_OTHER_ABI,
       std::string("zanifon: the window module ") + FAKE_MODULE_OTHER_ABI +
           " was built for another zanifon (module interface " + std::to_string(ZANIFON_SDL_HOST_ABI + 1) +
           ", this program needs " + abi + ")",
       true},
      {"no create function", FAKE_MODULE_NO_CREATE,
       std::string("zanifon: the window module ") + FAKE_MODULE_NO_CREATE +
           " is not a Zanifon window module: undefined symbol: zanifon_sdl_host_create",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Process run = OpenWindow(ZANIFON_PROGRAM, WithModule(c.module));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    if (c.exact) EXPECT_EQ(lines[0], c.line);
    else EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
  }
}

TEST_F(SdlModuleTest, AnInstallIsCompleteAndItsProgramUsesWhatIsInstalledBesideIt) {
  const std::string prefix = dir_ + "/prefix";
  const std::string command = std::string("'") + CMAKE_COMMAND + "' --install '" + ZANIFON_BINARY_DIR +
                              "' --prefix '" + prefix + "' >'" + dir_ + "/install.log' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_ + "/install.log");
  const std::string program = prefix + "/" ZANIFON_INSTALL_BINDIR "/zanifon";
  const std::string module = prefix + "/" ZANIFON_INSTALL_LIBDIR "/zanifon/zanifon-sdl.so";
  ASSERT_TRUE(fs::exists(program));
  ASSERT_TRUE(fs::exists(module));

  // Every file once, no other; each copy as it is in the source tree or the build.
  const std::map<std::string, std::string> expected = ExpectedInstall();
  std::set<std::string> wanted;
  for (const auto& [path, source] : expected) wanted.insert(path);
  std::set<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    if (!entry.is_directory()) installed.insert(fs::relative(entry.path(), prefix).string());
  EXPECT_EQ(installed, wanted);
  for (const auto& [path, source] : expected)
    if (!source.empty()) {
      EXPECT_EQ(ReadFile(prefix + "/" + path), ReadFile(source)) << path << " is not " << source;
    }

  // The installed program is this build's, and reads the installed resources: the robot voice needs
  // the carrier sound.
  const Process version = RunLogged(dir_, program, {"--version"}, {});
  ASSERT_FALSE(Lines(version.out).empty()) << version.err;
  EXPECT_EQ(Lines(version.out)[0], "zanifon " ZANIFON_VERSION);
  const std::string tone = suiteFolder_.Path() + "/tone.wav";
  const Process built = RunLogged(dir_, ZANIFON_PROGRAM, {"render", "--effect", "robot", tone, dir_ + "/built.wav"}, {});
  const Process ours = RunLogged(dir_, program, {"render", "--effect", "robot", tone, dir_ + "/installed.wav"}, {});
  ASSERT_EQ(built.status, 0) << built.err;
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ReadFile(dir_ + "/installed.wav"), ReadFile(dir_ + "/built.wav"));

  Process run = OpenWindow(program, kNoDisplayEnv);
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(Lines(run.err).empty());
  EXPECT_EQ(Lines(run.err).back(), kNoDisplay) << run.err;
  EXPECT_TRUE(run.Mapped(module)) << "the installed module was not the one loaded";
  EXPECT_FALSE(run.Mapped(ZANIFON_SDL_MODULE_FILE)) << "the installed program loaded the build's module";

  ASSERT_TRUE(fs::remove(module));
  run = OpenWindow(program, kNoDisplayEnv);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zanifon: the window module " + module +
                         " is missing (No such file or directory); reinstall zanifon or set ZANIFON_SDL_MODULE\n");
}

}  // namespace
