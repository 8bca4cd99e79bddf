#include "Osp/Base/LoadedLibrary.h"

#include <dlfcn.h>

namespace Osp { namespace Base {

namespace {

/// dlerror()'s text on one line (it can hold the file's path, and a path can hold a line break).
std::string LastDlError() {
  const char* text = dlerror();
  std::string line = text != nullptr ? text : "unknown error";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

void* OpenLibrary(const char* soname, std::string& error) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = std::string("can't load ") + soname + ": " + LastDlError();
  return library;
}

bool BindEntry(void* library, const char* soname, const char* name, void*& entry, std::string& error) {
  dlerror();
  entry = dlsym(library, name);
  if (entry == nullptr) {
    error = std::string("can't use ") + soname + ": " + LastDlError();
    return false;
  }
  return true;
}

}}  // namespace Osp::Base
