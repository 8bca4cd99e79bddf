#pragma once
// A WAV file (22050 Hz mono 16-bit PCM) written as the samples come: after every Append the file on
// disk is a complete WAV of every sample so far (data first, then the header's two sizes), so a kill,
// a crash or a lost device keeps what came up to then; a kill during an Append leaves a WAV whose
// header does not count that Append's samples yet. No buffering in the process: what Append
// returned from is with the kernel.

#include <cstdint>
#include <string>

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  /// Creates or empties `path` and writes the header of an empty sound. False with the reason in
  /// `error` ("path: reason").
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  /// Appends count samples and updates the sizes. After the first failure nothing more is written and
  /// Failure() says why.
  void Append(const std::int16_t* samples, std::size_t count);
  /// Closes the file; false when any write failed.
  bool Close();
  /// "path: reason" of the first failed write, empty when none failed.
  const std::string& Failure() const { return failure_; }
  std::uint64_t Samples() const { return samples_; }

 private:
  void Fail(const char* what);

  int fd_ = -1;
  std::string path_;
  std::string failure_;
  std::uint64_t samples_ = 0;
};
