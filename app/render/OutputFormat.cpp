/*
 * Picks an output format from a table, by name or by a path's extension, and encodes samples to it
 * in memory. Both lookups return pointers into that table, which lasts as long as the program.
 * Encoding converts the samples first when the format's rate is not 22050 Hz, then lets libsndfile
 * write through callbacks into a growing string, which the caller gets only once the file has
 * closed without error. For formats other than WAV, a check runs this same path on a short silence
 * to learn whether the format can be written.
 */
#include "app/render/OutputFormat.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "app/render/QuietStderr.h"
#include "app/render/SoundLibraries.h"

namespace {

constexpr int kRate = 22050;

// WAV must stay first, since FormatOfName falls back to entry 0. Names and extensions must be
// lower case here: the lookups lower only the caller's text.
const OutputFormat kFormats[] = {
    {"wav", "wav", 0, kRate},
    {"flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate},
    {"ogg", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate},
    {"opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000},
    {"mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate},
};

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass through.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

/// A file in memory for libsndfile's virtual I/O.
struct MemoryFile {
  std::string bytes;
  sf_count_t at = 0;

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size()); }
  // A target below 0 is refused and the position stays as it was. One past the end is accepted:
  // Read then returns 0, and Write fills the gap with zero bytes.
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    MemoryFile& f = *static_cast<MemoryFile*>(self);
    sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? static_cast<sf_count_t>(f.bytes.size()) : 0;
    if (base + offset < 0) return -1;
    f.at = base + offset;
    return f.at;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    MemoryFile& f = *static_cast<MemoryFile*>(self);
    sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
    if (f.at >= size) return 0;
    sf_count_t n = count < size - f.at ? count : size - f.at;
    std::memcpy(out, f.bytes.data() + f.at, static_cast<size_t>(n));
    f.at += n;
    return n;
  }
  // Overwrites in place and grows the string only beyond its end, so an encoder can go back to
  // patch a header: 4 bytes written at position 0 of a 100-byte file leave it 100 bytes long.
  static sf_count_t Write(const void* in, sf_count_t count, void* self) {
    MemoryFile& f = *static_cast<MemoryFile*>(self);
    size_t end = static_cast<size_t>(f.at + count);
    if (end > f.bytes.size()) f.bytes.resize(end);
    std::memcpy(&f.bytes[static_cast<size_t>(f.at)], in, static_cast<size_t>(count));
    f.at += count;
    return count;
  }
  static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->at; }
};

/// Converts 22050 Hz samples to `rate` at full scale 1.0 (libsndfile's scale for doubles).
bool Convert(const std::vector<std::int16_t>& samples, int rate, std::vector<double>& out, std::string& error) {
  const SoundLibraries* lib = SoundLibraries::WithResampler(error);
  if (!lib) return false;
  std::vector<double> in(samples.size());
  // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0, so no sample
  // exceeds full scale.
  for (size_t i = 0; i < samples.size(); ++i) in[i] = samples[i] / 32768.0;
  const soxr_io_spec_t io = lib->soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = lib->soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t runtime = lib->soxr_runtime_spec(1);
  soxr_error_t soxrError = nullptr;
  soxr_t resampler = lib->soxr_create(kRate, rate, 1, &soxrError, &io, &quality, &runtime);
  if (!resampler || soxrError) {
    error = std::string("can't convert to ") + std::to_string(rate) + " Hz: " + soxr_strerror(soxrError);
    if (resampler) lib->soxr_delete(resampler);
    return false;
  }
  // Room for the expected length and 64 samples to spare: 22050 samples at 24000 Hz need 24000, so
  // 24064 are reserved. The loop ends when this is full.
  out.assign(static_cast<size_t>(std::ceil(static_cast<double>(samples.size()) * rate / kRate)) + 64, 0.0);
  // All of the input, then no input until the converter gives nothing more.
  size_t total = 0;
  const double* next = in.data();
  size_t left = in.size();
  while (total < out.size()) {
    size_t used = 0, made = 0;
    // A null input tells soxr that the sound has ended, so it releases the samples its filter
    // still holds; without this the tail would be missing.
    soxrError = lib->soxr_process(resampler, left ? next : nullptr, left, &used, out.data() + total,
                                  out.size() - total, &made);
    if (soxrError) break;
    total += made;
    if (left) {
      // Nothing taken and nothing made: the next round would pass the same arguments, and the loop
      // might not end.
      if (used == 0 && made == 0) break;
      next += used;
      left -= used;
    } else if (made == 0) {
      break;
    }
  }
  lib->soxr_delete(resampler);
  if (soxrError) {
    error = std::string("can't convert to ") + std::to_string(rate) + " Hz: " + soxr_strerror(soxrError);
    return false;
  }
  // The converted length is the original's at the new rate, to the sample.
  size_t want = static_cast<size_t>(std::llround(static_cast<double>(samples.size()) * rate / kRate));
  // Cuts off the unused spare room. A result shorter than expected is kept as it is, not padded
  // with silence.
  out.resize(total < want ? total : want);
  return true;
}

// Needs a format with a nonzero libsndfile code. On failure `bytes` keeps what it held.
bool Encode(const SoundLibraries* lib, const OutputFormat& format, const std::vector<std::int16_t>& samples,
            std::string& bytes, std::string& error) {
  std::vector<double> converted;
  if (format.rate != kRate && !Convert(samples, format.rate, converted, error)) return false;
  MemoryFile memory;
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = format.rate;
  info.channels = 1;
  info.format = format.sndfileFormat;
  // Lives until the function returns, so it covers the closing of the file too. It takes a
  // process-wide lock: a thread that already holds a QuietStderr must not call this, or it waits
  // for itself.
  QuietStderr quiet;
  SNDFILE* file = lib->sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (!file) {
    error = std::string("libsndfile can't write ") + format.name + " (" + lib->sf_strerror(nullptr) + ")";
    return false;
  }
  sf_count_t count = format.rate == kRate ? static_cast<sf_count_t>(samples.size()) : static_cast<sf_count_t>(converted.size());
  sf_count_t written = format.rate == kRate ? lib->sf_write_short(file, samples.data(), count)
                                            : lib->sf_write_double(file, converted.data(), count);
  // The message must be fetched before sf_close, which frees the handle.
  std::string problem = written == count ? "" : lib->sf_strerror(file);
  // Closing can still write through the callbacks as the encoder finishes, so `memory` is complete
  // only after it. An earlier write problem keeps its own message.
  if (lib->sf_close(file) != 0 && problem.empty()) problem = "its encoder did not finish";
  if (!problem.empty()) {
    error = std::string("libsndfile can't write ") + format.name + " (" + problem + ")";
    return false;
  }
  bytes.swap(memory.bytes);
  return true;
}

}  // namespace

const OutputFormat* FormatNamed(const std::string& name) {
  for (const OutputFormat& format : kFormats)
    if (Lower(name) == format.name) return &format;
  return nullptr;
}

// Only the last path component counts: "a.b/take" has no extension and gives WAV, as does ".ogg",
// whose dot comes first. "take." gives null with an empty `extension`.
const OutputFormat* FormatOfName(const std::string& path, std::string& extension) {
  extension.clear();
  if (path == "-") return &kFormats[0];
  std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return &kFormats[0];
  extension = base.substr(dot + 1);
  for (const OutputFormat& format : kFormats)
    if (Lower(extension) == format.extension) return &format;
  return nullptr;
}

bool FormatWritable(const OutputFormat& format, std::string& error) {
  if (format.sndfileFormat == 0) return true;
  const SoundLibraries* lib = SoundLibraries::Get(error);
  if (!lib) return false;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = format.rate;
  info.channels = 1;
  info.format = format.sndfileFormat;
  if (!lib->sf_format_check(&info)) {
    error = std::string("this libsndfile does not write ") + format.name;
    return false;
  }
  std::string bytes;
  std::string problem;
  // The check above judges only the combination of settings, so a tenth of a second of silence
  // (2205 samples at 22050 Hz) goes through the real encoder as well.
  if (!Encode(lib, format, std::vector<std::int16_t>(2205, 0), bytes, problem)) {
    error = std::string("this libsndfile does not write ") + format.name + ": " + problem;
    return false;
  }
  return true;
}

std::string KnownFormats(bool names) {
  std::string list;
  for (const OutputFormat& format : kFormats) {
    std::string ignored;
    // A format that can't be written is left out and its reason dropped, so the list offers only
    // what would work here.
    if (!FormatWritable(format, ignored)) continue;
    if (!list.empty()) list += ", ";
    list += names ? std::string(format.name) : std::string(".") + format.extension;
  }
  return list;
}

bool EncodeSamples(const OutputFormat& format, const std::vector<std::int16_t>& samples, std::string& bytes,
                   std::string& error) {
  const SoundLibraries* lib = SoundLibraries::Get(error);
  if (!lib) return false;
  return Encode(lib, format, samples, bytes, error);
}
