/*
 * Maps system paths such as "/Home/a.txt" to host folders and opens those folders one level at a
 * time. Configure stores one process-wide configuration behind a mutex, and the other calls work
 * on copies of it. Resolve picks the place by prefix, has LocatePlace split its folder into a base
 * and the names below it, and checks each existing component for links. OpenParentDirectory later
 * repeats the walk with descriptors, because the tree may have changed since Resolve looked.
 * Results come from one errno mapping, so callers see the same codes for the same failures.
 */
#include "Osp/Io/Storage.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/src/io/HostPath.h"

namespace Osp { namespace Io {

using Base::result;

namespace {

// A local static is built on first use, so the lock also works when called while other static
// objects are being initialised.
std::mutex& ConfigMutex() {
  static std::mutex mutex;
  return mutex;
}

// Touch the returned reference only while holding ConfigMutex; CurrentConfig gives a copy to work
// on without the lock.
StorageConfig& ConfigSlot() {
  static StorageConfig config;
  return config;
}

StorageConfig CurrentConfig() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return ConfigSlot();
}

// A lone "/" is kept and "" stays empty, so callers can still test for an unset folder.
std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// stat follows links, so a link to a folder counts as a folder here.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using internal::HomeDir;

/// An XDG base folder: the variable when it holds an absolute path, else the default below $HOME.
std::string XdgBaseDir(const char* variable, const char* defaultBelowHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return WithoutTrailingSlashes(value);
  return HomeDir() + "/" + defaultBelowHome;
}

// Expands the variable only at the start and only as a whole name: "$HOME/Music" becomes
// "/home/al/Music" for the home "/home/al", while "$HOMES/Music" is returned unchanged.
std::string ExpandHome(const std::string& value, const std::string& home) {
  for (const char* name : {"$HOME", "${HOME}"}) {
    std::string prefix(name);
    if (value == prefix) return home;
    if (value.compare(0, prefix.size() + 1, prefix + "/") == 0) return home + value.substr(prefix.size());
  }
  return value;
}

/// The value of `key` in user-dirs.dirs: lines `KEY="$HOME/Music"` or `KEY="/abs"`, shell-quoted; the
/// last assignment wins, as when the shell sources the file.
std::string UserDirsValue(const std::string& file, const std::string& key) {
  // A file that cannot be opened yields no lines, so the result is empty and MusicDir falls back
  // to its default.
  std::ifstream in(file);
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    // The "=" must follow the key directly, as in shell syntax. This also passes over comment
    // lines and longer keys that begin with the same letters.
    if (i == std::string::npos || line.compare(i, key.size() + 1, key + "=") != 0) continue;
    i += key.size() + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // A backslash is dropped and the next character is taken as it is, so an escaped quote
        // does not end the value.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value.push_back(line[i]);
      }
    } else {
      size_t end = line.find_first_of(" \t#", i);
      value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    // An empty assignment also replaces an earlier one.
    found = value;
  }
  return found;
}

/// The user's music folder: XDG_MUSIC_DIR from the environment, else from user-dirs.dirs. Unset,
/// empty, relative or equal to $HOME (xdg-user-dirs' way of saying "none") gives ~/Music.
std::string MusicDir() {
  std::string home = HomeDir();
  const char* env = std::getenv("XDG_MUSIC_DIR");
  std::string dir = env && env[0] ? std::string(env)
                                  : UserDirsValue(XdgBaseDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs",
                                                  "XDG_MUSIC_DIR");
  dir = WithoutTrailingSlashes(ExpandHome(dir, home));
  // The comparison relies on the expansion and slash removal above: "$HOME/" has become the plain
  // home path by now and is recognised as equal to it.
  if (dir.empty() || dir[0] != '/' || dir == home) dir = home + "/Music";
  return dir;
}

std::string DataDir() { return XdgBaseDir("XDG_DATA_HOME", ".local/share") + "/zanifon"; }

// Finds the resources relative to the running program: "/usr/bin/app" leads to
// "/usr/share/zanifon". Empty when that folder does not exist, which lets ResourceDir use the
// source tree instead.
std::string InstalledResourceDir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminating zero, so the string is built from the returned length.
  std::string path(exe, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::string();
  std::string binDir = path.substr(0, slash);
  slash = binDir.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string dir = binDir.substr(0, slash) + "/share/zanifon";
  return IsDirectory(dir) ? dir : std::string();
}

/// mkdir -p of a base folder, each folder made with `mode`. Failures are left for the caller's own
/// open to report.
void MakeDirectories(const std::string& dir, mode_t mode) {
  if (IsDirectory(dir)) return;
  // The search starts behind the leading slash. For "/a/b/c" the loop makes "/a" and "/a/b", and
  // the call after it makes the last folder. Folders that exist already just fail with EEXIST.
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    mkdir(dir.substr(0, slash).c_str(), mode);
  mkdir(dir.c_str(), mode);
}

// Prefixes carry no trailing slash; Resolve depends on this when it looks at the character that
// follows one.
struct PlacePrefix {
  const char* prefix;
  internal::Place place;
};

// The card's prefix comes before "/Media/Sounds" only for readability: no prefix is a prefix of another.
constexpr PlacePrefix kPlaces[] = {
    {"/Res", internal::Place::Resources},
    {"/Home", internal::Place::Home},
    {"/Media/Sounds", internal::Place::Sounds},
    {"/Storagecard/Media/Sounds", internal::Place::CardSounds},
};

}  // namespace

// The lock is held until the card's folders are made, so a thread asking for the new configuration
// waits until they are there.
void Storage::Configure(const StorageConfig& config) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  ConfigSlot() = config;
  // The card's sound folder is there from the start, as on a phone's card, so that the card counts as
  // present. Only below a card folder that exists: a missing card is never made.
  if (!config.cardDir.empty() && IsDirectory(config.cardDir))
    MakeDirectories(WithoutTrailingSlashes(config.cardDir) + "/Media/Sounds", 0777);
}

// A configured folder wins without being checked for existence, then the installed one, then the
// source tree.
std::string Storage::ResourceDir() {
  StorageConfig config = CurrentConfig();
  if (!config.resourceDir.empty()) return WithoutTrailingSlashes(config.resourceDir);
  std::string installed = InstalledResourceDir();
  return installed.empty() ? std::string(ZANIFON_SOURCE_DIR "/res") : installed;
}

// The folder must remain the one that DataLocation describes. This call only builds the name and
// creates nothing.
std::string Storage::ContentDatabasePath() {
  StorageConfig config = CurrentConfig();
  if (!config.rootDir.empty()) return WithoutTrailingSlashes(config.rootDir) + "/content.db";
  return DataDir() + "/content.db";
}

// Success means that the path is allowed, not that the file exists. On failure `hostPath` is left
// as it was.
result Storage::ToHostPath(const Base::String& systemPath, std::string& hostPath) {
  internal::HostPath resolved;
  result r = internal::Resolve(systemPath, resolved);
  if (r == Base::E_SUCCESS) hostPath = resolved.full;
  return r;
}

namespace internal {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return WithoutTrailingSlashes(home);
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r returns 0 even when the user has no entry, so `found` is tested too. The entry's
  // strings lie in the local buffer and are copied before it goes away.
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return WithoutTrailingSlashes(found->pw_dir);
  return "/";
}

StorageConfig ConfiguredPlaces() { return CurrentConfig(); }

std::string FolderLocation::Path() const {
  std::string path = base;
  for (const std::string& name : folders) {
    path += '/';
    path += name;
  }
  return path;
}

bool LocatePlace(Place place, const StorageConfig& config, FolderLocation& out) {
  const std::string root = WithoutTrailingSlashes(config.rootDir);
  // The reset leaves `create` false, which the resource and card cases rely on.
  out = FolderLocation();
  switch (place) {
    case Place::Resources:
      out.base = Storage::ResourceDir();
      return true;
    case Place::Home:
      if (root.empty()) {
        // Only the XDG folder is the base, since it may be reached through links; the two names
        // below it may not be links.
        out.base = XdgBaseDir("XDG_DATA_HOME", ".local/share");
        out.folders = {"zanifon", "Home"};
        out.baseMode = 0700;
      } else {
        out.base = root;
        out.folders = {"Home"};
        // A chosen root is made with ordinary permissions, while the Home folder below it stays
        // private to the user through `mode`.
        out.baseMode = 0777;
      }
      out.create = true;
      out.mode = 0700;
      return true;
    case Place::Sounds:
      if (root.empty()) {
        out.base = MusicDir();
        out.folders = {"Zanifon"};
      } else {
        out.base = root;
        out.folders = {"Media", "Sounds"};
      }
      out.create = true;
      out.baseMode = out.mode = 0777;
      return true;
    case Place::CardSounds:
      // A separate card folder takes precedence over the root's "Storagecard" folder. With neither
      // there is no card at all.
      if (!config.cardDir.empty()) {
        out.base = WithoutTrailingSlashes(config.cardDir);
        out.folders = {"Media", "Sounds"};
      } else if (!root.empty()) {
        out.base = root;
        out.folders = {"Storagecard", "Media", "Sounds"};
      } else {
        return false;
      }
      return true;  // the card's folders are the card's own: never made here
  }
  return false;
}

FolderLocation DataLocation(const StorageConfig& config) {
  FolderLocation out;
  const std::string root = WithoutTrailingSlashes(config.rootDir);
  if (root.empty()) {
    out.base = XdgBaseDir("XDG_DATA_HOME", ".local/share");
    out.folders = {"zanifon"};
  } else {
    out.base = root;
  }
  out.create = true;
  out.baseMode = out.mode = 0700;
  return out;
}

result OpenFolder(const FolderLocation& location, bool create, int& dirFd, std::string* offending) {
  // Both sides must agree: Resolve asks for creation every time, but a card's location does not
  // permit it.
  create = create && location.create;
  if (create) MakeDirectories(location.base, location.baseMode);
  // No O_NOFOLLOW here, because the base may be reached through links.
  int fd = open(location.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ResultFromErrno(errno);
  std::string path = location.base;
  for (const std::string& name : location.folders) {
    path += '/';
    path += name;
    // EEXIST is accepted whatever the entry is; the open below finds out whether it is a real
    // folder.
    if (create && mkdirat(fd, name.c_str(), location.mode) != 0 && errno != EEXIST) {
      int error = errno;
      close(fd);
      return ResultFromErrno(error);
    }
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Kept because the fstatat and close calls below may overwrite errno.
    int error = errno;
    if (next < 0) {
      // O_DIRECTORY | O_NOFOLLOW on a link gives ELOOP, or ENOTDIR on some kernels: ask the entry.
      struct stat st;
      bool link = error == ELOOP ||
                  (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
      close(fd);
      if (link) {
        if (offending) *offending = path;
        return Base::E_ILLEGAL_ACCESS;
      }
      return error == ENOTDIR ? Base::E_FILE_NOT_FOUND : ResultFromErrno(error);
    }
    // The parent is released only after the child was opened relative to it. On success just the
    // last descriptor remains, and it passes to the caller.
    close(fd);
    fd = next;
  }
  dirFd = fd;
  return Base::E_SUCCESS;
}

result Resolve(const Base::String& systemPath, HostPath& out) {
  // A NUL would end the name early in system calls: "/Home/a", NUL, "b" would be checked as one
  // name and opened as "/Home/a".
  for (char32_t c : systemPath.Chars())
    if (c == 0) return Base::E_ILLEGAL_ACCESS;
  const std::string path = systemPath.ToUtf8();

  const PlacePrefix* match = nullptr;
  size_t restStart = 0;
  for (const PlacePrefix& p : kPlaces) {
    size_t n = std::char_traits<char>::length(p.prefix);
    // The prefix must end at a slash or at the end of the path, so "/Homework" is not taken for
    // "/Home".
    if (path.compare(0, n, p.prefix) == 0 && (path.size() == n || path[n] == '/')) {
      match = &p;
      restStart = n;
      break;
    }
  }
  if (!match) return Base::E_ILLEGAL_ACCESS;

  // "/Media/Sounds" and "/Media/Sounds/" both name the place itself; below it no component is empty.
  std::vector<std::string> components;
  // For "/Home/a/b" the prefix has 5 characters, so names start at index 6 and give "a" and "b". A
  // trailing slash, as in "/Home/a/", yields an empty last name and is refused.
  if (restStart + 1 < path.size()) {
    size_t start = restStart + 1;
    while (true) {
      size_t slash = path.find('/', start);
      std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (name.empty() || name == "." || name == "..") return Base::E_ILLEGAL_ACCESS;
      components.push_back(name);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }

  FolderLocation location;
  if (!LocatePlace(match->place, CurrentConfig(), location)) return Base::E_FILE_NOT_FOUND;

  // The place folder, made when the phone always has it, and refused when it is a link. A missing one
  // (the card's) resolves: nothing below it exists, and the open reports it.
  int fd = -1;
  // Other errors do not stop the call: `fd` stays -1 and the loop below only joins the names.
  result r = OpenFolder(location, true, fd);
  if (r == Base::E_ILLEGAL_ACCESS) return r;
  std::string full = location.Path();
  const std::string placeDir = full;
  for (const std::string& name : components) {
    full += '/';
    full += name;
    // The name has been added already, so `full` is complete even when the walk ended early.
    if (fd < 0) continue;
    struct stat st;
    // Looks at the entry itself instead of a link's target, so a link is noticed in the last
    // component as well.
    const bool found = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found || !S_ISDIR(st.st_mode)) {
      close(fd);
      fd = -1;
      if (found && S_ISLNK(st.st_mode)) return Base::E_ILLEGAL_ACCESS;
      continue;  // nothing below a missing folder or a file can exist; the open reports it
    }
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
    if (fd < 0) return Base::E_ILLEGAL_ACCESS;  // became a link since the look
  }
  // Still open when there were no components or when each of them was a folder.
  if (fd >= 0) close(fd);

  // Filled in only after all checks have passed, so a failed call leaves `out` unchanged.
  out.place = match->place;
  out.location = std::move(location);
  out.placeDir = placeDir;
  out.components = std::move(components);
  out.full = std::move(full);
  return Base::E_SUCCESS;
}

result OpenPlaceDirectory(const HostPath& path, int& dirFd) { return OpenFolder(path.location, false, dirFd); }

result OpenParentDirectory(const HostPath& path, bool create, int& dirFd) {
  if (path.components.empty()) return Base::E_ILLEGAL_ACCESS;
  int fd = -1;
  // The place folder is not made here even with `create`; Resolve has already done so for the
  // places that allow it.
  result r = OpenFolder(path.location, false, fd);
  if (r != Base::E_SUCCESS) return r;
  // Folders below Home are private to the user; elsewhere the umask decides.
  const mode_t mode = path.place == Place::Home ? 0700 : 0777;
  // Stops before the last name: for "a/b/c" it opens "a" and then "b", leaving "c" to the caller.
  // A single name gives the place folder itself.
  for (size_t i = 0; i + 1 < path.components.size(); ++i) {
    const char* name = path.components[i].c_str();
    if (create && mkdirat(fd, name, mode) != 0 && errno != EEXIST) {
      int error = errno;
      close(fd);
      return ResultFromErrno(error);
    }
    int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    close(fd);
    if (next < 0) return ResultFromErrno(error);  // ELOOP: a link, refused
    fd = next;
  }
  dirFd = fd;
  return Base::E_SUCCESS;
}

// Several errors share a result, so a caller that must tell them apart tests errno before calling
// this, as File::Remove does for EISDIR.
result ResultFromErrno(int error) {
  switch (error) {
    case 0:
      return Base::E_SUCCESS;
    case ENOENT:
    // A file where a folder is needed means that nothing can exist below it, so this counts as not
    // found.
    case ENOTDIR:
      return Base::E_FILE_NOT_FOUND;
    case EEXIST:
      return Base::E_FILE_ALREADY_EXIST;
    case EACCES:
    case EPERM:
    case EROFS:
    // ELOOP is what an open with O_NOFOLLOW gives for a link, and EISDIR comes from opening a
    // folder for writing.
    case ELOOP:
    case EISDIR:
      return Base::E_ILLEGAL_ACCESS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Base::E_STORAGE_FULL;
    case ENOMEM:
      return Base::E_OUT_OF_MEMORY;
    case ENAMETOOLONG:
    case EINVAL:
      return Base::E_INVALID_ARG;
    default:
      return Base::E_IO;
  }
}

}  // namespace internal

}}  // namespace Osp::Io
