#include "app/render/SoundLibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The libraries' sonames: the ABI the headers above describe.
constexpr const char* kSndfile = "libsndfile.so.1";
constexpr const char* kSamplerate = "libsamplerate.so.0";

std::string LastDlError() {
  const char* text = dlerror();
  std::string line = text ? text : "unknown error";
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}

template <typename Function>
bool Bind(void* library, const char* libraryName, const char* name, Function& entry, std::string& error) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) {
    error = std::string("can't use ") + libraryName + ": " + LastDlError();
    return false;
  }
  entry = reinterpret_cast<Function>(symbol);
  return true;
}

bool LoadAll(SoundLibraries& libs, std::string& error) {
  void* sndfile = dlopen(kSndfile, RTLD_NOW | RTLD_LOCAL);
  if (!sndfile) {
    error = std::string("can't load ") + kSndfile + ": " + LastDlError();
    return false;
  }
  void* samplerate = dlopen(kSamplerate, RTLD_NOW | RTLD_LOCAL);
  if (!samplerate) {
    error = std::string("can't load ") + kSamplerate + ": " + LastDlError();
    return false;
  }
  return Bind(sndfile, kSndfile, "sf_open_fd", libs.sf_open_fd, error) &&
         Bind(sndfile, kSndfile, "sf_close", libs.sf_close, error) &&
         Bind(sndfile, kSndfile, "sf_strerror", libs.sf_strerror, error) &&
         Bind(sndfile, kSndfile, "sf_read_short", libs.sf_read_short, error) &&
         Bind(sndfile, kSndfile, "sf_readf_double", libs.sf_readf_double, error) &&
         Bind(samplerate, kSamplerate, "src_new", libs.src_new, error) &&
         Bind(samplerate, kSamplerate, "src_delete", libs.src_delete, error) &&
         Bind(samplerate, kSamplerate, "src_process", libs.src_process, error) &&
         Bind(samplerate, kSamplerate, "src_strerror", libs.src_strerror, error);
}

}  // namespace

const SoundLibraries* SoundLibraries::Get(std::string& error) {
  static std::once_flag once;
  static SoundLibraries libs;
  static bool loaded = false;
  static std::string loadError;
  std::call_once(once, [] { loaded = LoadAll(libs, loadError); });
  if (!loaded) {
    error = loadError;
    return nullptr;
  }
  return &libs;
}
