// Storage::DisplayPath: the host path a person recognises, with the home folder as "~".
#include <limits.h>

#include <cstdlib>
#include <string>

#include "Osp/Io/Storage.h"
#include "platform/src/io/HostPath.h"

namespace Osp { namespace Io {

namespace {

/// `path` with `home` replaced by "~" when `path` is `home` or lies below it. A home of "/" is never
/// replaced: "~" would then stand for every absolute path.
bool Abbreviate(const std::string& home, std::string& path) {
  if (home.size() <= 1 || path.compare(0, home.size(), home) != 0) return false;
  if (path.size() != home.size() && path[home.size()] != '/') return false;  // "/home/al" is not "/home/alice"
  path = "~" + path.substr(home.size());
  return true;
}

}  // namespace

Base::String Storage::DisplayPath(const Base::String& systemPath) {
  std::string host;
  if (ToHostPath(systemPath, host) != Base::E_SUCCESS) return systemPath;
  const std::string home = internal::HomeDir();
  // The places follow $HOME as written; a --card folder arrives as its real path, which names the
  // home folder without the links $HOME may go through.
  if (!Abbreviate(home, host)) {
    char real[PATH_MAX];
    if (realpath(home.c_str(), real) && home != real) Abbreviate(real, host);
  }
  return Base::String(host);
}

}}  // namespace Osp::Io
