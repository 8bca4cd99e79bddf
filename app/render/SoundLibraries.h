#pragma once
// libsndfile and libsamplerate, loaded (dlopen) when `render` first reads a sound file, so that the
// program's other commands (the window, --help, --version) start without mapping them and the decoders
// they bring (FLAC, Vorbis, Opus, MPEG...). The calls are the libraries' own, through their entry points.

#include <samplerate.h>
#include <sndfile.h>

#include <string>

struct SoundLibraries {
  SNDFILE* (*sf_open_fd)(int fd, int mode, SF_INFO* info, int closeDescriptor);
  int (*sf_close)(SNDFILE* file);
  const char* (*sf_strerror)(SNDFILE* file);
  sf_count_t (*sf_read_short)(SNDFILE* file, short* samples, sf_count_t count);
  sf_count_t (*sf_readf_double)(SNDFILE* file, double* frames, sf_count_t count);

  SRC_STATE* (*src_new)(int converter, int channels, int* error);
  SRC_STATE* (*src_delete)(SRC_STATE* state);
  int (*src_process)(SRC_STATE* state, SRC_DATA* data);
  const char* (*src_strerror)(int error);

  /// Both libraries with every entry point, loaded on first use and kept for the process; null with a
  /// one-line `error` naming the library and what is wrong. Thread-safe.
  static const SoundLibraries* Get(std::string& error);
};
