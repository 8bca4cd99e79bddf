// Storage places: where each system path lands on the desktop and with a root, how the XDG folders are
// found, and the paths that are refused because they would leave their place, links where place
// folders should be included.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "Osp/Content/ContentManager.h"
#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
#include "support/TempFolder.h"

using namespace Osp::Base;
using namespace Osp::Content;
using namespace Osp::Io;

namespace {

// Environment variables the storage places read; each test gets them cleared and restored after.
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_MUSIC_DIR"};

// Gives each test a temporary folder with its own "home" and points HOME there, so the default
// places, which hang below HOME, land in the temporary folder and not in the real one. The storage
// configuration and the environment belong to the whole process, so both are reset on the way in
// and again on the way out.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      // A variable that was unset is kept as nullopt and one set to "" as an empty string, so
      // TearDown can restore the difference instead of turning unset into empty.
      saved_[v] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(v);
    }
    ASSERT_TRUE(folder_.Make("storage"));
    tmp_ = folder_.Path();
    home_ = tmp_ + "/home";
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    setenv("HOME", home_.c_str(), 1);
    Storage::Configure(StorageConfig());
  }
  void TearDown() override {
    // Back to the default configuration before the folder goes, so the configuration no longer
    // names paths in it.
    Storage::Configure(StorageConfig());
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    ASSERT_TRUE(folder_.Remove());
  }

  // Maps a system path and returns the outcome as one string, so a table can expect a failure in
  // the same column as a path. A success that left the output alone would show as "<unchanged>",
  // and a result other than not found as "error" with its number.
  static std::string Host(const char* systemPath) {
    std::string host = "<unchanged>";
    result r = Storage::ToHostPath(systemPath, host);
    if (r == E_FILE_NOT_FOUND) return "not found";
    return r == E_SUCCESS ? host : "error " + std::to_string(r);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the next call reads it. An existing file is replaced.
  void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  }
  /// Names in a host folder, hidden ones included, one a line.
  static std::string Listing(const std::string& dir) {
    std::string names;
    // A folder that can't be opened gives the empty string, just like an empty folder, so callers
    // make sure the folder exists first.
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names += std::string(e->d_name) + "\n";
      closedir(d);
    }
    return names;
  }

  std::map<std::string, std::optional<std::string>> saved_;
  TempFolder folder_;
  std::string tmp_;
  std::string home_;
};

// One row of the desktop table: the surroundings to set up, the path to ask for and the host path
// it must give. "@" is also replaced in userDirs, but "$HOME" there is left as it stands, because
// expanding it is part of what is tested.
struct XdgCase {
  const char* name;
  std::map<std::string, std::string> env;  // "@" is replaced by the test's temporary folder
  const char* userDirs;                    // user-dirs.dirs in ~/.config, or null for none
  const char* systemPath;
  const char* expected;  // "~" is $HOME, "@" the temporary folder
};

// "~" counts only as the first character, "@" anywhere. With home "/t/home" and tmp "/t",
// "~/Music" becomes "/t/home/Music" and "@/home2" becomes "/t/home2". Each search starts again
// from the front, so neither folder's path may contain "@", or the loop would not end.
std::string Expand(std::string s, const std::string& home, const std::string& tmp) {
  if (!s.empty() && s[0] == '~') s = home + s.substr(1);
  for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@'))
    s.replace(at, 1, tmp);
  return s;
}

// An unset, empty or relative XDG_DATA_HOME falls back to ~/.local/share. The music folder comes
// from the environment first, then from the last matching line of user-dirs.dirs, then from
// ~/Music. A relative value, or one that is the home folder itself, counts as not set: "$HOME/"
// gives ~/Music/Zanifon, not ~/Zanifon.
TEST_F(StorageTest, DesktopPlacesFollowXdgFolders) {
  const XdgCase cases[] = {
      {"data home unset", {}, nullptr, "/Home/sound.wav", "~/.local/share/zanifon/Home/sound.wav"},
      {"data home empty", {{"XDG_DATA_HOME", ""}}, nullptr, "/Home/sound.wav",
       "~/.local/share/zanifon/Home/sound.wav"},
      {"data home relative", {{"XDG_DATA_HOME", "rel/data"}}, nullptr, "/Home/sound.wav",
       "~/.local/share/zanifon/Home/sound.wav"},
      {"data home absolute", {{"XDG_DATA_HOME", "@/data"}}, nullptr, "/Home/a/b.wav",
       "@/data/zanifon/Home/a/b.wav"},
      {"no music folder set", {}, nullptr, "/Media/Sounds/x.wav", "~/Music/Zanifon/x.wav"},
      {"user-dirs $HOME/Musik", {}, "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", "/Media/Sounds/x.wav",
       "~/Musik/Zanifon/x.wav"},
      {"user-dirs music = $HOME", {}, "# comment\nXDG_MUSIC_DIR=\"$HOME/\"\n", "/Media/Sounds/x.wav",
       "~/Music/Zanifon/x.wav"},
      {"user-dirs absolute, last line wins", {},
       "XDG_MUSIC_DIR=\"$HOME/Old\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n  XDG_MUSIC_DIR=\"@/Tunes\"\n",
       "/Media/Sounds/x.wav", "@/Tunes/Zanifon/x.wav"},
      {"user-dirs relative", {}, "XDG_MUSIC_DIR=\"Musik\"\n", "/Media/Sounds/x.wav", "~/Music/Zanifon/x.wav"},
      {"environment beats user-dirs", {{"XDG_MUSIC_DIR", "@/EnvMusic"}}, "XDG_MUSIC_DIR=\"$HOME/Musik\"\n",
       "/Media/Sounds/x.wav", "@/EnvMusic/Zanifon/x.wav"},
      {"environment relative", {{"XDG_MUSIC_DIR", "Musik"}}, nullptr, "/Media/Sounds/x.wav",
       "~/Music/Zanifon/x.wav"},
      {"environment $HOME", {{"XDG_MUSIC_DIR", "@/home"}}, nullptr, "/Media/Sounds/x.wav",
       "~/Music/Zanifon/x.wav"},
      {"music place itself", {}, nullptr, "/Media/Sounds/", "~/Music/Zanifon"},
      {"no card", {}, nullptr, "/Storagecard/Media/Sounds/x.wav", "not found"},
  };
  for (const XdgCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one process and one home folder, so what the row before set is cleared first.
    // HOME stays as SetUp made it.
    for (const char* v : kVariables)
      if (std::string(v) != "HOME") unsetenv(v);
    for (auto& [name, value] : c.env) setenv(name.c_str(), Expand(value, home_, tmp_).c_str(), 1);
    std::string config = home_ + "/.config";
    // The result is ignored because from the second row on the folder is already there. The unlink
    // after it likewise may find no file, and keeps an earlier row's user-dirs.dirs from reaching
    // a row that has none.
    mkdir(config.c_str(), 0700);
    unlink((config + "/user-dirs.dirs").c_str());
    if (c.userDirs) WriteFile(config + "/user-dirs.dirs", Expand(c.userDirs, home_, tmp_));
    // No Configure runs between the rows, so this also requires a changed environment and
    // user-dirs.dirs to count at the very next mapping.
    EXPECT_EQ(Host(c.systemPath), Expand(c.expected, home_, tmp_));
  }
}

// The file lies only in the folder XDG_CONFIG_HOME names and ~/.config is never made, so the music
// folder can't have been found the default way. "$HOME" inside the file still means HOME, not the
// configuration folder.
TEST_F(StorageTest, UserDirsFileIsFoundThroughXdgConfigHome) {
  std::string config = tmp_ + "/config";
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  WriteFile(config + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musique\"\n");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(Host("/Media/Sounds/a.wav"), home_ + "/Musique/Zanifon/a.wav");
}

TEST_F(StorageTest, RootAndCardPlaces) {
  const std::string root = tmp_ + "/root";
  const std::string card = tmp_ + "/card";
  StorageConfig config;
  // The trailing slash must not show up in the mapped paths: "/Home/sound.wav" gives
  // root/Home/sound.wav with a single slash. The root folder does not exist yet either; using the
  // places makes it.
  config.rootDir = root + "/";
  // A resource folder given explicitly wins over the root, so "/Res" lands here and not in
  // root/Res.
  config.resourceDir = tmp_ + "/res";
  Storage::Configure(config);
  EXPECT_EQ(Host("/Home/sound.wav"), root + "/Home/sound.wav");
  EXPECT_EQ(Host("/Media/Sounds/zanifon_1.wav"), root + "/Media/Sounds/zanifon_1.wav");
  EXPECT_EQ(Host("/Storagecard/Media/Sounds/zanifon_1.wav"), root + "/Storagecard/Media/Sounds/zanifon_1.wav");
  EXPECT_EQ(Host("/Res/sprite.png"), tmp_ + "/res/sprite.png");
  EXPECT_EQ(Storage::ContentDatabasePath(), root + "/content.db");

  // The folders a phone always has exist after first use, Home private; the card's does not appear.
  struct stat st;
  ASSERT_EQ(stat((root + "/Home").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(File::IsFileExist("/Media/Sounds"));
  EXPECT_FALSE(File::IsFileExist("/Storagecard/Media/Sounds"));

  config.cardDir = card;
  // With a card folder set, "/Storagecard" stands for that folder itself and drops out of the host
  // path, where the root alone kept it as a folder of that name.
  Storage::Configure(config);
  EXPECT_EQ(Host("/Storagecard/Media/Sounds/a.wav"), card + "/Media/Sounds/a.wav");
}

TEST_F(StorageTest, DesktopDatabaseAndResources) {
  EXPECT_EQ(Storage::ContentDatabasePath(), home_ + "/.local/share/zanifon/content.db");
  setenv("XDG_DATA_HOME", (tmp_ + "/data").c_str(), 1);
  EXPECT_EQ(Storage::ContentDatabasePath(), tmp_ + "/data/zanifon/content.db");
  // Run from the build tree, nothing is installed beside the test program: the source tree's res/.
  EXPECT_EQ(Storage::ResourceDir(), std::string(ZANIFON_SOURCE_DIR) + "/res");
  EXPECT_EQ(Host("/Res/carrier.raw"), std::string(ZANIFON_SOURCE_DIR) + "/res/carrier.raw");

  // A card can be set without a root. Only the "/Storagecard" paths are checked against it here.
  StorageConfig card;
  card.cardDir = tmp_ + "/card";
  Storage::Configure(card);
  EXPECT_EQ(Host("/Storagecard/Media/Sounds/a.wav"), tmp_ + "/card/Media/Sounds/a.wav");
}

// The card's sound folder is made when the card is configured, and only below a card that exists.
TEST_F(StorageTest, AnExistingCardGetsItsSoundFolderAtConfigure) {
  const std::string card = tmp_ + "/card";
  StorageConfig config;
  config.cardDir = card;
  Storage::Configure(config);
  EXPECT_NE(access(card.c_str(), F_OK), 0) << "a missing card folder was made";
  EXPECT_FALSE(File::IsFileExist("/Storagecard/Media/Sounds"));

  ASSERT_EQ(mkdir(card.c_str(), 0700), 0);
  // The folder was made after the last Configure, so a second one is needed to get the sound
  // folder. No path is mapped between that call and the stat below, which shows that Configure
  // itself made it.
  config.cardDir = card + "/";
  Storage::Configure(config);
  struct stat st;
  ASSERT_EQ(stat((card + "/Media/Sounds").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(File::IsFileExist("/Storagecard/Media/Sounds"));
}

// DisplayPath: the host path, "~" for the home folder on a component boundary only, the system path
// when there is no host path.
TEST_F(StorageTest, DisplayPathIsTheHostPathWithHomeAsTilde) {
  ASSERT_EQ(mkdir((tmp_ + "/card").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home_ + "/card").c_str(), 0700), 0);
  // A second name for the home folder. The row that uses it sets HOME to the link and the card to
  // the real path; the two texts share no home prefix, so "~" can appear only if links are
  // resolved before comparing.
  ASSERT_EQ(symlink(home_.c_str(), (tmp_ + "/home-link").c_str()), 0);
  const struct {
    const char* name;
    std::map<std::string, std::string> env;  // "@" is the temporary folder
    const char* cardDir;                     // "@" as above; null for no card
    const char* systemPath;
    const char* shown;  // "@" as above
  } cases[] = {
      {"music folder", {}, nullptr, "/Media/Sounds/my voice.wav", "~/Music/Zanifon/my voice.wav"},
      {"working file", {}, nullptr, "/Home/sound.wav", "~/.local/share/zanifon/Home/sound.wav"},
      {"music folder outside home", {{"XDG_MUSIC_DIR", "@/Tunes"}}, nullptr, "/Media/Sounds/x.wav",
       "@/Tunes/Zanifon/x.wav"},
      {"home a prefix of the music folder's name", {{"XDG_MUSIC_DIR", "@/home2"}}, nullptr, "/Media/Sounds/x.wav",
       "@/home2/Zanifon/x.wav"},
      {"home with trailing slashes", {{"HOME", "@/home//"}}, nullptr, "/Media/Sounds/x.wav",
       "~/Music/Zanifon/x.wav"},
      {"home is /", {{"HOME", "/"}, {"XDG_MUSIC_DIR", "@/Tunes"}}, nullptr, "/Media/Sounds/x.wav",
       "@/Tunes/Zanifon/x.wav"},
      {"card outside home", {}, "@/card", "/Storagecard/Media/Sounds/x.wav", "@/card/Media/Sounds/x.wav"},
      {"card below home", {}, "@/home/card", "/Storagecard/Media/Sounds/x.wav", "~/card/Media/Sounds/x.wav"},
      {"card's real path, home through a link", {{"HOME", "@/home-link"}}, "@/home/card",
       "/Storagecard/Media/Sounds/x.wav", "~/card/Media/Sounds/x.wav"},
      {"no card", {}, nullptr, "/Storagecard/Media/Sounds/x.wav", "/Storagecard/Media/Sounds/x.wav"},
      {"outside every place", {}, nullptr, "/Etc/passwd", "/Etc/passwd"},
      {"leaving its place", {}, nullptr, "/Media/Sounds/../../Home/x", "/Media/Sounds/../../Home/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some rows replace HOME, so it is set back for each one, and the loop below leaves it out.
    setenv("HOME", home_.c_str(), 1);
    for (const char* v : kVariables)
      if (std::string(v) != "HOME") unsetenv(v);
    for (auto& [name, value] : c.env) setenv(name.c_str(), Expand(value, home_, tmp_).c_str(), 1);
    StorageConfig config;
    if (c.cardDir) config.cardDir = Expand(c.cardDir, home_, tmp_);
    Storage::Configure(config);
    // Passing "~" as the home folder makes Expand put the tilde back unchanged, so the expected
    // text keeps it while "@" still becomes the temporary folder.
    EXPECT_EQ(Storage::DisplayPath(c.systemPath).ToUtf8(), Expand(c.shown, "~", tmp_));
  }
}

TEST_F(StorageTest, PathsLeavingTheirPlaceAreRefused) {
  StorageConfig config;
  config.rootDir = tmp_ + "/root";
  Storage::Configure(config);
  const std::string outside = tmp_ + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  WriteFile(outside + "/secret", "secret");
  // Mapping a path first makes root/Home, which the two links below need as their parent.
  ASSERT_EQ(Host("/Home"), tmp_ + "/root/Home");
  ASSERT_EQ(symlink(outside.c_str(), (tmp_ + "/root/Home/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (tmp_ + "/root/Home/sound.wav").c_str()), 0);

  // The length is given because a plain C string would end at the NUL and leave "/Home/a", which
  // is a valid path. The nine bytes are seven for "/Home/a", the NUL and "b".
  const std::string withNul("/Home/a\0b", 9);
  // The first rows have dot, empty or trailing components; the next lie outside every place, where
  // "/Homework/x" shows that a matching prefix must end at a component and "/home/x" that case
  // counts; the last go through the two links, including a name that does not exist yet behind
  // one.
  const char* const refused[] = {
      "/Home/..", "/Home/a/../b", "/Home/./a", "/Home//a", "/Home/a/", "/Media/Sounds/../../Home/x",
      "/Etc/x", "/Homework/x", "Home/x", "", "/", "/Media/x", "/Storagecard/x", "/home/x",
      "/Home/out", "/Home/out/secret", "/Home/out/new.wav", "/Home/sound.wav",
  };
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    std::string host = "<unchanged>";
    EXPECT_EQ(Storage::ToHostPath(path, host), E_ILLEGAL_ACCESS);
    // A refusal leaves the caller's string as it was, so no half-built host path gets out.
    EXPECT_EQ(host, "<unchanged>");
    EXPECT_FALSE(File::IsFileExist(path));
  }
  std::string host;
  EXPECT_EQ(Storage::ToHostPath(String(withNul), host), E_ILLEGAL_ACCESS);

  File file;
  // Asking for parent folders to be made must not get a path past the refusal.
  EXPECT_EQ(file.Construct("/Home/out/new.wav", "w", true), E_ILLEGAL_ACCESS);
  EXPECT_EQ(file.Construct("/Home/sound.wav", "w"), E_ILLEGAL_ACCESS);
  EXPECT_EQ(file.Construct("/Home/sound.wav", "r"), E_ILLEGAL_ACCESS);
  EXPECT_FALSE(File::IsFileExist("/Home/out/new.wav"));
  // Read by its host path: had the "w" open above followed the link, the file would have been
  // emptied.
  std::ifstream secret(outside + "/secret");
  std::string text((std::istreambuf_iterator<char>(secret)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "secret");
  EXPECT_NE(access((outside + "/new.wav").c_str(), F_OK), 0);
}

// A link where a folder Zanifon keeps below a base should be: every path of that place is refused,
// nothing lands where the link points, and taking the places (Storage::Lock) says so in one line.
TEST_F(StorageTest, APlaceFolderThatIsALinkIsRefused) {
  struct Case {
    const char* link;        // below "@" (the temporary folder); points to "@/elsewhere"
    const char* systemPath;  // a path of the place that must be refused
    bool withRoot;           // root "@/root", card "@/card"; else the desktop places with XDG_DATA_HOME "@/data"
  };
  const Case cases[] = {
      {"root/Home", "/Home/sound.wav", true},
      {"root/Media", "/Media/Sounds/a.wav", true},
      {"root/Media/Sounds", "/Media/Sounds/a.wav", true},
      {"card/Media", "/Storagecard/Media/Sounds/a.wav", true},
      {"card/Media/Sounds", "/Storagecard/Media/Sounds/a.wav", true},
      {"data/zanifon", "/Home/sound.wav", false},
      {"data/zanifon/Home", "/Home/sound.wav", false},
      {"home/Music/Zanifon", "/Media/Sounds/a.wav", false},
  };
  const std::string elsewhere = tmp_ + "/elsewhere";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Every row starts from fresh folders, since a link left by the row before would cause a
    // refusal of its own. "elsewhere" is emptied too, so what is listed there at the end comes
    // from this row.
    ASSERT_EQ(std::system(("rm -rf '" + tmp_ + "/root' '" + tmp_ + "/card' '" + tmp_ + "/data' '" + elsewhere +
                           "' '" + home_ + "/Music' && mkdir -p '" + elsewhere + "' '" + tmp_ + "/root' '" + tmp_ +
                           "/card/Media/Sounds' '" + tmp_ + "/data/zanifon/Home' '" + home_ + "/Music/Zanifon'")
                              .c_str()),
              0);
    setenv("XDG_DATA_HOME", (tmp_ + "/data").c_str(), 1);
    StorageConfig config;
    if (c.withRoot) {
      config.rootDir = tmp_ + "/root";
      config.cardDir = tmp_ + "/card";
    }
    // Configured while the folders are still real. The link replaces one afterwards, so a check
    // made only at Configure would miss it.
    Storage::Configure(config);
    const std::string link = tmp_ + "/" + c.link;
    // Makes the parent where the row needs one, such as root/Media for root/Media/Sounds, and
    // clears the name itself, because symlink fails on a name that exists.
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + link + "')\" && rm -rf '" + link + "'").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);

    std::string host = "<unchanged>";
    EXPECT_EQ(Storage::ToHostPath(c.systemPath, host), E_ILLEGAL_ACCESS);
    File file;
    EXPECT_EQ(file.Construct(c.systemPath, "w", true), E_ILLEGAL_ACCESS);
    EXPECT_FALSE(File::IsFileExist(c.systemPath));

    StorageLock lock;
    std::string problem;
    EXPECT_EQ(Storage::Lock(config, 0, lock, problem), E_ILLEGAL_ACCESS);
    EXPECT_FALSE(lock.IsHeld());
    // The message names the link itself, not the path asked for or the folder it points to.
    EXPECT_EQ(problem, link + ": is a link; Zanifon keeps its places only in real folders");

    ContentManager manager;
    manager.Construct();  // refused where the database's own folder is the link
    // Checked after the mapping, the open, the lock and the database have all had their try.
    // Hidden names are listed, so a stray .zanifon.lock would show as well.
    EXPECT_EQ(Listing(elsewhere), "") << "nothing is made through the link";
  }
}

// The folders the user names (the root, the card, $XDG_DATA_HOME, the music folder) may themselves be
// links: the places below them are used where the links lead.
TEST_F(StorageTest, FoldersTheUserNamesMayBeLinks) {
  const std::string real = tmp_ + "/real";
  // Only the folders a user would name are made, plus the card's sound folder. Home, Media and
  // zanifon are left for the storage code to make behind the links.
  ASSERT_EQ(std::system(("mkdir -p '" + real + "/root' '" + real + "/card/Media/Sounds' '" + real + "/data' '" + real +
                         "/music'")
                            .c_str()),
            0);
  for (const char* name : {"root", "card", "data", "music"})
    ASSERT_EQ(symlink((real + "/" + name).c_str(), (tmp_ + "/" + name).c_str()), 0);
  setenv("XDG_DATA_HOME", (tmp_ + "/data").c_str(), 1);
  setenv("XDG_MUSIC_DIR", (tmp_ + "/music").c_str(), 1);

  const struct {
    bool withRoot;
    const char* systemPath;
    const char* lands;  // below real/
  } cases[] = {
      {true, "/Home/a.wav", "root/Home/a.wav"},
      {true, "/Media/Sounds/a.wav", "root/Media/Sounds/a.wav"},
      {true, "/Storagecard/Media/Sounds/a.wav", "card/Media/Sounds/a.wav"},
      {false, "/Home/a.wav", "data/zanifon/Home/a.wav"},
      {false, "/Media/Sounds/a.wav", "music/Zanifon/a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemPath);
    StorageConfig config;
    if (c.withRoot) {
      config.rootDir = tmp_ + "/root";
      config.cardDir = tmp_ + "/card";
    }
    Storage::Configure(config);
    StorageLock lock;
    std::string problem;
    ASSERT_EQ(Storage::Lock(config, 0, lock, problem), E_SUCCESS) << problem;
    File file;
    // Opened without asking for parent folders, so the place's own folders must already exist by
    // the time the file is made.
    ASSERT_EQ(file.Construct(c.systemPath, "w"), E_SUCCESS);
    ASSERT_EQ(file.Close(), E_SUCCESS);
    // Looked up below real/ and not through the link, which shows where the file really landed.
    EXPECT_EQ(access((real + "/" + c.lands).c_str(), F_OK), 0);
  }
}

}  // namespace
