#pragma once
// Reads a sound file as the microphone would have heard it: signed 16-bit mono samples at 22050 Hz,
// at most a given number of them. Any format libsndfile reads. The file is streamed block by block,
// so memory stays bounded by the kept samples whatever the file's length or rate.
//
// - A 22050 Hz mono 16-bit PCM file passes through bit for bit (its samples are read as shorts).
// - Anything else is read as doubles (full scale 1.0, as libsndfile scales it), mixed down to mono by
//   averaging the channels, resampled to 22050 Hz in one conversion by libsoxr at its very-high-quality
//   setting (SOXR_VHQ) when the rate differs (22050 Hz goes through no resampler), and scaled by 32768 (libsndfile's own 16-bit scale, so a 16-bit stereo file with
//   equal channels gives its samples back exactly), rounded to nearest (ties to even) and clipped to
//   -32768..32767.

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
};

/// Reads at most maxSamples samples of `path` into `input`. False with `error` set to what is wrong
/// with the file, in a few words without the file name ("No such file or directory", "not a sound
/// file libsndfile can read: ..."), for a missing, unreadable, non-audio or empty file. `progress`, when
/// set, is called now and then with the fraction of the kept samples produced so far (0..1).
bool ReadSoundFile(const std::string& path, int maxSamples, SoundFileInput& input, std::string& error,
                   const std::function<void(double)>& progress = nullptr);
