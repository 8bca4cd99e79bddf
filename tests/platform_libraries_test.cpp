// The libraries the platform loads at their first use (libpng; FreeType, HarfBuzz and fontconfig;
// SQLite), broken one at a time: the dynamic loader is pointed (LD_LIBRARY_PATH) at a folder where
// a file of that library's name is either not a shared object at all or one without the library's
// entry points. A program of the platform (fixtures/LazyLibraryUser.cpp) then reads and writes a
// PNG file, opens the text font and opens the content database. Each use that needs the broken
// library fails the way it fails today for a bad file, with the library and what is wrong in its
// one-line reason (the database, which has no text for its failures, with E_SYSTEM); every other use
// works; nothing crashes. The case with nothing broken shows that every use works when the libraries
// are there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class StandIn {
  Nothing,    ///< no library broken
  TextFile,   ///< a text file with the library's name
  NoEntries,  ///< a shared object with the library's name and none of its entry points
};

/// One library broken and the line each use must give. A line ending in "..." is matched up to there
/// (what follows is the system library's own complaint about what it misses); $FAKE stands for the
/// stand-in's path, $IN and $OUT for the PNG files read and written.
struct Case {
  const char* name;
  const char* soname;
  StandIn standIn;
  const char* pngRead;
  const char* pngWrite;
  const char* font;
  const char* database;
};

const std::string kSystem = "result " + std::to_string(Osp::Base::E_SYSTEM);
const char* const kFontBroken = "font: Cannot look for \"DejaVu Sans\": ";

const Case kCases[] = {
    {"nothing broken", "", StandIn::Nothing, "png read: ok", "png write: ok", "font: ok", "database: ok"},
    {"libpng not a shared object", "libpng16.so.16", StandIn::TextFile,
     "png read: Cannot decode \"$IN\": can't load libpng16.so.16: $FAKE: invalid ELF header",
     "png write: Cannot write \"$OUT\": can't load libpng16.so.16: $FAKE: invalid ELF header",
     // FreeType needs libpng.
     "font: Cannot look for \"DejaVu Sans\": can't load libfreetype.so.6: $FAKE: invalid ELF header", "database: ok"},
    {"libpng without its entry points", "libpng16.so.16", StandIn::NoEntries,
     "png read: Cannot decode \"$IN\": can't use libpng16.so.16: $FAKE: undefined symbol: png_sig_cmp",
     "png write: Cannot write \"$OUT\": can't use libpng16.so.16: $FAKE: undefined symbol: png_sig_cmp",
     "font: Cannot look for \"DejaVu Sans\": can't load libfreetype.so.6: ...", "database: ok"},
    {"FreeType without its entry points", "libfreetype.so.6", StandIn::NoEntries, "png read: ok", "png write: ok",
     "font: Cannot look for \"DejaVu Sans\": can't use libfreetype.so.6: $FAKE: undefined symbol: FT_Init_FreeType",
     "database: ok"},
    {"HarfBuzz not a shared object", "libharfbuzz.so.0", StandIn::TextFile, "png read: ok", "png write: ok",
     "font: Cannot look for \"DejaVu Sans\": can't load libharfbuzz.so.0: $FAKE: invalid ELF header", "database: ok"},
    {"fontconfig without its entry points", "libfontconfig.so.1", StandIn::NoEntries, "png read: ok", "png write: ok",
     "font: Cannot look for \"DejaVu Sans\": can't use libfontconfig.so.1: $FAKE: undefined symbol: FcInit",
     "database: ok"},
    {"SQLite not a shared object", "libsqlite3.so.0", StandIn::TextFile, "png read: ok", "png write: ok", "font: ok",
     nullptr},
    {"SQLite without its entry points", "libsqlite3.so.0", StandIn::NoEntries, "png read: ok", "png write: ok",
     "font: ok", nullptr},
};

std::string Substitute(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

/// Runs the user program with LD_LIBRARY_PATH=`libraryDir`; its stdout, or "" when it did not exit 0.
std::string RunUser(const std::string& dir, const std::string& libraryDir, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.push_back(*e);
  env.push_back("LD_LIBRARY_PATH=" + libraryDir);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(LAZY_LIBRARY_USER)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const std::string out = dir + "/user.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, LAZY_LIBRARY_USER, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0) return "";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ReadFile(out) : "";
}

TEST(LazyLibraries, ABrokenLibraryIsTheReasonOfEachUseThatNeedsIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ASSERT_TRUE(folder.Make("lazy-libraries"));
    const std::string dir = folder.Path();
    const std::string libraries = dir + "/lib";
    const std::string fake = libraries + "/" + c.soname;
    ASSERT_TRUE(fs::create_directory(libraries));
    ASSERT_TRUE(fs::create_directory(dir + "/root"));
    if (c.standIn == StandIn::TextFile)
      std::ofstream(fake) << "This is a text file named like a library, long enough to hold an ELF header.\n";
    if (c.standIn == StandIn::NoEntries) fs::copy_file(STAND_IN_LIBRARY, fake);

    const std::string in = std::string(ZANIFON_SOURCE_DIR) + "/res/sprite.png";
    const std::string out = dir + "/out.png";
    const std::string got = RunUser(dir, libraries, {in, out, dir + "/root"});
    const std::string database = c.database ? c.database : "database: " + kSystem;
    std::vector<std::string> want;
    for (const std::string& line : {std::string(c.pngRead), std::string(c.pngWrite), std::string(c.font), database})
      want.push_back(Substitute(Substitute(Substitute(line, "$FAKE", fake), "$IN", in), "$OUT", out));

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = got.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(got.substr(start, nl - start));
    ASSERT_EQ(lines.size(), want.size()) << got;
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string& w = want[i];
      if (w.size() > 3 && w.compare(w.size() - 3, 3, "...") == 0)
        EXPECT_EQ(lines[i].substr(0, w.size() - 3), w.substr(0, w.size() - 3)) << lines[i];
      else
        EXPECT_EQ(lines[i], w);
    }
    // A write that could not start left nothing behind; one that could, its file.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("out.png", 0) == 0) written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<std::string>(want[1] == "png write: ok" ? 1 : 0, "out.png"));
  }
}

}  // namespace
