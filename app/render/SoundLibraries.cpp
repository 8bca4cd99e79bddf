/*
 * Loads libsndfile and libsoxr at run time, on first demand, and binds their functions into one
 * table shared by the whole process. Get needs libsndfile alone; WithResampler needs both, so
 * libsoxr is not opened until a caller asks for conversion. Each library has its own Attempt,
 * which runs its loader once and remembers the outcome, and callers receive the table only after
 * the loader succeeded.
 */
#include "app/render/SoundLibraries.h"

#include <mutex>

#include "Osp/Base/LoadedLibrary.h"

namespace {

// The libraries' sonames: the ABI the headers above describe.
constexpr const char* kSndfile = "libsndfile.so.1";
constexpr const char* kSoxr = "libsoxr.so.0";

bool LoadSndfile(SoundLibraries& libs, std::string& error) {
  void* sndfile = Osp::Base::OpenLibrary(kSndfile, error);
  if (!sndfile) return false;
  // The chain stops at the first entry that fails to bind, leaving later ones unbound; the false
  // result keeps Get from handing out the partly filled table.
  return Osp::Base::BindEntry(sndfile, kSndfile, "sf_open_fd", libs.sf_open_fd, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_open_virtual", libs.sf_open_virtual, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_close", libs.sf_close, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_strerror", libs.sf_strerror, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_error", libs.sf_error, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_command", libs.sf_command, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_format_check", libs.sf_format_check, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_read_short", libs.sf_read_short, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_readf_double", libs.sf_readf_double, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_write_short", libs.sf_write_short, error) &&
         Osp::Base::BindEntry(sndfile, kSndfile, "sf_write_double", libs.sf_write_double, error);
}

bool LoadSoxr(SoundLibraries& libs, std::string& error) {
  void* resampler = Osp::Base::OpenLibrary(kSoxr, error);
  if (!resampler) return false;
  return Osp::Base::BindEntry(resampler, kSoxr, "soxr_create", libs.soxr_create, error) &&
         Osp::Base::BindEntry(resampler, kSoxr, "soxr_process", libs.soxr_process, error) &&
         Osp::Base::BindEntry(resampler, kSoxr, "soxr_delete", libs.soxr_delete, error) &&
         Osp::Base::BindEntry(resampler, kSoxr, "soxr_io_spec", libs.soxr_io_spec, error) &&
         Osp::Base::BindEntry(resampler, kSoxr, "soxr_quality_spec", libs.soxr_quality_spec, error) &&
         Osp::Base::BindEntry(resampler, kSoxr, "soxr_runtime_spec", libs.soxr_runtime_spec, error);
}

SoundLibraries gLibraries;

/// One library's loading into gLibraries: tried once, its outcome kept for the process.
struct Attempt {
  // Threads arriving during the first load wait in call_once, so they read loaded and error only
  // after both are settled.
  std::once_flag once;
  bool loaded = false;
  std::string error;

  bool Run(bool (*load)(SoundLibraries&, std::string&), std::string& errorOut) {
    std::call_once(once, [&] { loaded = load(gLibraries, error); });
    // A failure is not retried: later callers get the same stored text. On success errorOut is
    // left alone.
    if (!loaded) errorOut = error;
    return loaded;
  }
};

Attempt gSndfile, gSoxr;

}  // namespace

const SoundLibraries* SoundLibraries::Get(std::string& error) {
  return gSndfile.Run(&LoadSndfile, error) ? &gLibraries : nullptr;
}

const SoundLibraries* SoundLibraries::WithResampler(std::string& error) {
  // libsndfile comes first, and its failure ends the call without trying libsoxr. The pointer
  // returned equals Get's, but the soxr entries may be used only after this call has succeeded.
  if (!Get(error)) return nullptr;
  return gSoxr.Run(&LoadSoxr, error) ? &gLibraries : nullptr;
}
