#include "app/render/SoundLibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The libraries' sonames: the ABI the headers above describe.
constexpr const char* kSndfile = "libsndfile.so.1";
constexpr const char* kSoxr = "libsoxr.so.0";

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

bool LoadSndfile(SoundLibraries& libs, std::string& error) {
  void* sndfile = dlopen(kSndfile, RTLD_NOW | RTLD_LOCAL);
  if (!sndfile) {
    error = std::string("can't load ") + kSndfile + ": " + LastDlError();
    return false;
  }
  return Bind(sndfile, kSndfile, "sf_open_fd", libs.sf_open_fd, error) &&
         Bind(sndfile, kSndfile, "sf_open_virtual", libs.sf_open_virtual, error) &&
         Bind(sndfile, kSndfile, "sf_close", libs.sf_close, error) &&
         Bind(sndfile, kSndfile, "sf_strerror", libs.sf_strerror, error) &&
         Bind(sndfile, kSndfile, "sf_error", libs.sf_error, error) &&
         Bind(sndfile, kSndfile, "sf_command", libs.sf_command, error) &&
         Bind(sndfile, kSndfile, "sf_format_check", libs.sf_format_check, error) &&
         Bind(sndfile, kSndfile, "sf_read_short", libs.sf_read_short, error) &&
         Bind(sndfile, kSndfile, "sf_readf_double", libs.sf_readf_double, error) &&
         Bind(sndfile, kSndfile, "sf_write_short", libs.sf_write_short, error) &&
         Bind(sndfile, kSndfile, "sf_write_double", libs.sf_write_double, error);
}

bool LoadSoxr(SoundLibraries& libs, std::string& error) {
  void* resampler = dlopen(kSoxr, RTLD_NOW | RTLD_LOCAL);
  if (!resampler) {
    error = std::string("can't load ") + kSoxr + ": " + LastDlError();
    return false;
  }
  return Bind(resampler, kSoxr, "soxr_create", libs.soxr_create, error) &&
         Bind(resampler, kSoxr, "soxr_process", libs.soxr_process, error) &&
         Bind(resampler, kSoxr, "soxr_delete", libs.soxr_delete, error) &&
         Bind(resampler, kSoxr, "soxr_io_spec", libs.soxr_io_spec, error) &&
         Bind(resampler, kSoxr, "soxr_quality_spec", libs.soxr_quality_spec, error) &&
         Bind(resampler, kSoxr, "soxr_runtime_spec", libs.soxr_runtime_spec, error);
}

}  // namespace

namespace {

SoundLibraries gLibraries;

/// One library's loading: tried once, its outcome kept for the process.
struct LoadOnce {
  std::once_flag once;
  bool loaded = false;
  std::string error;

  bool Run(bool (*load)(SoundLibraries&, std::string&), std::string& errorOut) {
    std::call_once(once, [&] { loaded = load(gLibraries, error); });
    if (!loaded) errorOut = error;
    return loaded;
  }
};

LoadOnce gSndfile, gSoxr;

}  // namespace

const SoundLibraries* SoundLibraries::Get(std::string& error) {
  return gSndfile.Run(&LoadSndfile, error) ? &gLibraries : nullptr;
}

const SoundLibraries* SoundLibraries::WithResampler(std::string& error) {
  if (!Get(error)) return nullptr;
  return gSoxr.Run(&LoadSoxr, error) ? &gLibraries : nullptr;
}
