#include "app/render/AtomicOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

bool AtomicOutput::Open(const std::string& outPath, std::string& error) {
  outPath_ = outPath;
  struct stat st;
  if (stat(outPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  std::size_t slash = outPath.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : outPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
  if (base.empty()) {
    error = std::strerror(EISDIR);
    return false;
  }
  std::string pattern = (slash == std::string::npos ? std::string() : dir) + "." + base + ".zanifon-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    error = std::string("can't be written: ") + std::strerror(errno);
    return false;
  }
  tempPath_ = name.data();
  // mkstemp makes the file private; OUT gets the ordinary permissions of a new file.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool AtomicOutput::Write(const unsigned char* bytes, std::size_t count, std::string& error) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("can't be written: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicOutput::Commit(std::string& error) {
  if (fsync(fd_) != 0 && errno != EINVAL) {
    error = std::string("can't be written: ") + std::strerror(errno);
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = std::string("can't be written: ") + std::strerror(errno);
    return false;
  }
  if (rename(tempPath_.c_str(), outPath_.c_str()) != 0) {
    error = std::string("can't be written: ") + std::strerror(errno);
    return false;
  }
  tempPath_.clear();
  return true;
}

AtomicOutput::~AtomicOutput() {
  if (fd_ >= 0) close(fd_);
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
}
