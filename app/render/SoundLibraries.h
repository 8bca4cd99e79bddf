#pragma once
// libsndfile and libsoxr, loaded (dlopen) when `render` first needs them, so that the program's other
// commands (the window, --help, --version) start without mapping them and what they bring (the
// decoders for FLAC, Vorbis, Opus, MPEG...; the OpenMP runtime), and a render whose sound is already
// at 22050 Hz never maps the resampler. The calls are the libraries' own, through their entry points.

#include <sndfile.h>
#include <soxr.h>

#include <string>

struct SoundLibraries {
  SNDFILE* (*sf_open_fd)(int fd, int mode, SF_INFO* info, int closeDescriptor);
  SNDFILE* (*sf_open_virtual)(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* userData);
  int (*sf_close)(SNDFILE* file);
  const char* (*sf_strerror)(SNDFILE* file);
  int (*sf_error)(SNDFILE* file);
  int (*sf_command)(SNDFILE* file, int command, void* data, int size);
  int (*sf_format_check)(const SF_INFO* info);
  sf_count_t (*sf_read_short)(SNDFILE* file, short* samples, sf_count_t count);
  sf_count_t (*sf_readf_double)(SNDFILE* file, double* frames, sf_count_t count);
  sf_count_t (*sf_write_short)(SNDFILE* file, const short* samples, sf_count_t count);
  sf_count_t (*sf_write_double)(SNDFILE* file, const double* samples, sf_count_t count);

  soxr_t (*soxr_create)(double inputRate, double outputRate, unsigned channels, soxr_error_t* error,
                        const soxr_io_spec_t* io, const soxr_quality_spec_t* quality,
                        const soxr_runtime_spec_t* runtime);
  soxr_error_t (*soxr_process)(soxr_t resampler, soxr_in_t in, size_t inFrames, size_t* inUsed, soxr_out_t out,
                               size_t outFrames, size_t* outMade);
  void (*soxr_delete)(soxr_t resampler);
  soxr_io_spec_t (*soxr_io_spec)(soxr_datatype_t inType, soxr_datatype_t outType);
  soxr_quality_spec_t (*soxr_quality_spec)(unsigned long recipe, unsigned long flags);
  soxr_runtime_spec_t (*soxr_runtime_spec)(unsigned threads);

  /// libsndfile with its entry points (sf_*), loaded on first use and kept for the process; null with a
  /// one-line `error` naming the library and what is wrong. The soxr_* entries are unset. Thread-safe.
  static const SoundLibraries* Get(std::string& error);
  /// As Get, with libsoxr's entry points (soxr_*) loaded too.
  static const SoundLibraries* WithResampler(std::string& error);
};
