#pragma once
// The formats OUT can have. WAV is the app's own save, byte for byte; the others are the same 22050 Hz
// mono 16-bit samples encoded by libsndfile (through its virtual I/O, into memory, so that a FIFO or
// standard output receives a finished file): FLAC (16-bit), Ogg Vorbis, MP3 (MPEG layer III) where
// this libsndfile writes it, and Ogg Opus, which holds no 22050 Hz sound: its samples are converted
// to 24000 Hz, the nearest rate Opus takes, by libsoxr at the reading's quality (SOXR_VHQ).

#include <cstdint>
#include <string>
#include <vector>

struct OutputFormat {
  const char* name;       // as --format takes it
  const char* extension;  // without the dot
  int sndfileFormat;      // 0 for the app's own WAV
  int rate;               // of the encoded samples
};

/// The format --format names (wav, flac, ogg, opus, mp3), or null.
const OutputFormat* FormatNamed(const std::string& name);
/// The format OUT's name gives: its extension, case ignored (.wav .flac .ogg .opus .mp3), WAV for a
/// name without one and for "-". Null for an unknown extension, which is put in `extension`.
const OutputFormat* FormatOfName(const std::string& path, std::string& extension);

/// Whether this libsndfile writes the format (WAV always): a trial encoding of a few samples. False
/// with `error` when it does not, or when libsndfile can't be loaded.
bool FormatWritable(const OutputFormat& format, std::string& error);
/// The extensions this libsndfile writes, ".wav, .flac, ..." (the names when `names`).
std::string KnownFormats(bool names);

/// Encodes 22050 Hz mono samples as `format` (not WAV) into `bytes`; false with a one-line `error`.
bool EncodeSamples(const OutputFormat& format, const std::vector<std::int16_t>& samples, std::string& bytes,
                   std::string& error);
