#pragma once
// Reads a sound file as the microphone would have heard it: signed 16-bit mono samples at 22050 Hz,
// at most a given number of them. Any format libsndfile reads. The file is streamed block by block,
// so memory stays bounded by the kept samples whatever the file's length or rate, and whatever its
// header claims.
//
// - A 22050 Hz mono 16-bit PCM file passes through bit for bit (its samples are read as shorts).
// - Anything else is read as doubles (full scale 1.0, as libsndfile scales it), mixed down to mono by
//   averaging the channels, resampled to 22050 Hz in one conversion by libsoxr at its very-high-quality
//   setting (SOXR_VHQ) when the rate differs (22050 Hz goes through no resampler), and scaled by 32768 (libsndfile's own 16-bit scale, so a 16-bit stereo file with
//   equal channels gives its samples back exactly), rounded to nearest (ties to even) and clipped to
//   -32768..32767.
// - A rate outside kMinRate..kMaxRate is refused before anything is allocated for the file.
// - What the decoders print (libmpg123's complaints) never reaches stderr (app/render/QuietStderr.h);
//   a decoder that reported an error, or libsndfile's own error state after reading, refuses the file.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SoundFileInput {
  /// The kept samples, 22050 Hz mono.
  std::vector<std::int16_t> samples;
  /// The file's own rate and channel count, as libsndfile reports them.
  int fileRate = 0;
  int fileChannels = 0;
  /// Whether the samples came through unchanged (22050 Hz mono 16-bit PCM).
  bool passedThrough = false;
  /// Whether the file held more than the kept samples.
  bool truncated = false;
  /// The file's length in seconds (0 when libsndfile does not know it).
  double fileSeconds = 0.0;
  /// Converted samples that went beyond the 16-bit range and were clipped.
  long clippedSamples = 0;
  /// Whether the sound data ended before the length the file's header gives, and the seconds that
  /// were there.
  bool shorterThanHeader = false;
  double secondsRead = 0.0;
};

/// The rates that are converted: from 1 kHz (a 22x upsampling) to 768 kHz.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

/// Opens IN for reading ("-": standard input, not closed by ReadSoundFile) and tells what it is.
/// False with `error` ("No such file or directory", "Is a directory", "empty file, not a sound").
/// A FIFO waits here for its writer.
bool OpenSoundInput(const std::string& path, int& fd, struct stat& st, std::string& error);

/// Reads at most maxSamples samples from `fd` (opened by OpenSoundInput; closed here unless it is
/// standard input) into `input`. False with `error` set to what is wrong with the file, in a few words
/// without the file name ("not a sound file libsndfile can read: ..."), for a non-audio, undecodable
/// or empty file. `progress`, when set, is called now and then with the fraction of the kept samples
/// produced so far (0..1).
bool ReadSoundFile(int fd, int maxSamples, SoundFileInput& input, std::string& error,
                   const std::function<void(double)>& progress = nullptr);
