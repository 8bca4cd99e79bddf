#pragma once
// Writes a sound as a WAV file: RIFF with one "fmt " chunk (PCM, mono, 16-bit, 22050 Hz) and one "data"
// chunk, in blocks of 1024 bytes so a 30-second sound needs no buffer of its own size.

#include "Osp/Base/Buffer.h"
#include "Osp/Base/ByteBuffer.h"

/// Where the file's bytes go, one block at a time, in file order.
class WavBlockSink {
 public:
  virtual ~WavBlockSink() = default;
  /// Appends the bytes of block from its position to its limit. Returns E_SUCCESS or the failure.
  virtual Osp::Base::result Write(Osp::Base::ByteBuffer& block) = 0;
};

/// Bytes of the header before the samples.
constexpr int kWavHeaderBytes = 44;
/// Bytes of one sample block handed to the sink (512 samples).
constexpr int kWavBlockBytes = 1024;

/// Writes the 44-byte header, then every sample of processed from 0 to its limit converted with
/// SampleToPcm, in blocks of kWavBlockBytes (the last one holding what is left). Rewinds processed and
/// leaves it at its limit. Stops at the sink's first failure and returns it; E_OUT_OF_MEMORY if the
/// blocks cannot be allocated; otherwise E_SUCCESS. Flushing and closing are the caller's.
Osp::Base::result WriteWavFile(Osp::Base::Buffer<double>& processed, WavBlockSink& sink);
