#include "app/render/TemporaryRoot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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

}  // namespace

std::string TemporaryRoot::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && tmp[0] == '/') return tmp;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (IsWritableDir(runtimeDir)) return runtimeDir;
  if (IsWritableDir("/dev/shm")) return "/dev/shm";
  return "/tmp";
}

bool TemporaryRoot::Create(std::string& error) {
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

TemporaryRoot::~TemporaryRoot() {
  if (!path_.empty()) RemoveTree(path_);
}
