// The files that make Zanifon a desktop program, as they are installed: the desktop entry, the
// AppStream metainfo and the manual page (the copy the build writes, with its version). Each is run
// through the desktop's own checker where that is installed (desktop-file-validate, appstreamcli,
// groff and man), and they are held to each other, to the build's version and to the command line
// they describe. (That the install puts them in place: sdl_module_test's install case.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kId = "io.github.zanifon.Zanifon";
const std::string kDesktopEntry = std::string(ZANIFON_SOURCE_DIR) + "/res/" + kId + ".desktop";
const std::string kMetainfo = std::string(ZANIFON_SOURCE_DIR) + "/res/" + kId + ".metainfo.xml";
const std::string kManPage = ZANIFON_BINARY_DIR "/app/zanifon.1";
const char kProgram[] = ZANIFON_BINARY_DIR "/app/zanifon";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Output {
  int status = -1;
  std::string text;  ///< stdout and stderr together
};

/// Runs a shell command line, its output (both streams) captured.
Output Shell(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool Installed(const char* tool) { return Shell(std::string("command -v ") + tool).status == 0; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

/// Every value of the first capture group of `pattern` in `text`, in order.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

/// The value of `key` in the [Desktop Entry] group.
std::string DesktopValue(const std::string& key) {
  const std::vector<std::string> values = AllMatches(ReadFile(kDesktopEntry), "(?:^|\n)" + key + "=([^\n]*)");
  return values.empty() ? std::string() : values[0];
}

TEST(DesktopFilesTest, TheDesktopEntryValidates) {
  if (!Installed("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  const Output out = Shell("desktop-file-validate " + Quoted(kDesktopEntry));
  EXPECT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(out.text, "") << "hints and warnings count too";
}

TEST(DesktopFilesTest, TheMetainfoValidates) {
  if (!Installed("appstreamcli")) GTEST_SKIP() << "appstreamcli (appstream) is not installed";
  const Output out = Shell("appstreamcli validate --no-net --explain " + Quoted(kMetainfo));
  EXPECT_EQ(out.status, 0) << out.text;
  // Errors, warnings and infos; the pedantic level (an id with capitals, as desktop ids have) is not asked for.
  EXPECT_FALSE(std::regex_search(out.text, std::regex("(^|\n)[EWI]: "))) << out.text;
}

TEST(DesktopFilesTest, TheManPageRendersWithoutWarnings) {
  const bool groff = Installed("groff");
  const bool man = Installed("man");
  if (!groff && !man) GTEST_SKIP() << "neither groff nor man is installed";
  ASSERT_FALSE(ReadFile(kManPage).empty()) << kManPage << " was not written by the build";
  if (groff) {
    const Output out = Shell("groff -man -ww -z " + Quoted(kManPage));
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, "") << "groff -ww";
  }
  if (man) {
    const Output out = Shell("MANWIDTH=80 man --warnings -l " + Quoted(kManPage) + " >/dev/null");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, "") << "man --warnings";
  }
}

// One id, one icon name, one program name and the build's version, wherever they are written.
TEST(DesktopFilesTest, TheFilesAgreeWithEachOtherAndWithTheBuild) {
  const std::string metainfo = ReadFile(kMetainfo);
  ASSERT_FALSE(metainfo.empty()) << kMetainfo;
  EXPECT_EQ(AllMatches(metainfo, "<id>([^<]*)</id>"), std::vector<std::string>{kId});
  EXPECT_EQ(AllMatches(metainfo, "<launchable type=\"desktop-id\">([^<]*)</launchable>"),
            std::vector<std::string>{kId + ".desktop"});
  EXPECT_EQ(AllMatches(metainfo, "<binary>([^<]*)</binary>"), std::vector<std::string>{"zanifon"});
  EXPECT_EQ(AllMatches(metainfo, "<project_license>([^<]*)</project_license>"), std::vector<std::string>{"MIT"});
  // The newest release comes first and is this build's.
  const std::vector<std::string> releases = AllMatches(metainfo, "<release version=\"([^\"]*)\"");
  ASSERT_FALSE(releases.empty());
  EXPECT_EQ(releases[0], ZANIFON_VERSION);

  EXPECT_EQ(DesktopValue("Exec"), "zanifon");
  EXPECT_EQ(DesktopValue("Icon"), "zanifon");
  for (const char* icon : {"16x16/apps/zanifon.png", "48x48/apps/zanifon.png", "scalable/apps/zanifon.svg"})
    EXPECT_FALSE(ReadFile(std::string(ZANIFON_SOURCE_DIR) + "/res/icons/hicolor/" + icon).empty()) << icon;

  const std::string page = ReadFile(kManPage);
  EXPECT_NE(page.find("\n.TH ZANIFON 1 "), std::string::npos);
  EXPECT_NE(page.find("\"Zanifon " ZANIFON_VERSION "\""), std::string::npos) << "the footer's version";
  EXPECT_EQ(page.find("@PROJECT_VERSION@"), std::string::npos);
  EXPECT_NE(ReadFile(std::string(ZANIFON_SOURCE_DIR) + "/LICENSE").find("Copyright (c) 2026 the Zanifon developers"),
            std::string::npos);
}

// The manual names every option --help lists, every effect, and every environment variable the
// program's code reads.
TEST(DesktopFilesTest, TheManPageCoversTheCommandLineAndTheEnvironment) {
  const std::string page = ReadFile(kManPage);
  ASSERT_FALSE(page.empty());
  const Output help = Shell(std::string("'") + kProgram + "' --help");
  ASSERT_EQ(help.status, 0) << help.text;
  std::set<std::string> options;
  for (const std::string& option : AllMatches(help.text, "(--[a-z]+(-[a-z]+)*)")) options.insert(option);
  EXPECT_EQ(options, (std::set<std::string>{"--card", "--effect", "--format", "--help", "--output-dir", "--root", "--verbose",
                                             "--version"}))
      << "a new option: document it in docs/zanifon.1, then list it here";
  for (const std::string& option : options)
    EXPECT_NE(page.find(std::regex_replace(option, std::regex("-"), "\\-")), std::string::npos) << option;
  for (const char* effect : {"none", "high", "low", "robot"})
    EXPECT_NE(page.find("\n.B " + std::string(effect) + "\n"), std::string::npos) << effect;

  // The variables, from every source file of the program's layers.
  std::set<std::string> variables;
  for (const char* layer : {"app", "form", "graphics", "effects", "platform"})
    for (const auto& entry : fs::recursive_directory_iterator(std::string(ZANIFON_SOURCE_DIR) + "/" + layer))
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
        for (const std::string& name : AllMatches(ReadFile(entry.path()), "getenv\\(\"([A-Z_]+)\"\\)"))
          variables.insert(name);
  ASSERT_TRUE(variables.count("ZANIFON_SIMD") && variables.count("XDG_MUSIC_DIR")) << "the source was not read";
  const size_t from = page.find("\n.SH ENVIRONMENT\n");
  ASSERT_NE(from, std::string::npos);
  const std::string environment = page.substr(from, page.find("\n.SH ", from + 1) - from);
  for (const std::string& name : variables)
    EXPECT_TRUE(std::regex_search(environment, std::regex("\\n\\.BR? [^\\n]*\\b" + name + "\\b")))
        << name << " is read by the program but is not in the manual's ENVIRONMENT";
}

}  // namespace
