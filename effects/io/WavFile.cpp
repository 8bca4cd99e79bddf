#include "effects/io/WavFile.h"

#include <cstdint>

#include "effects/dsp/PcmSample.h"
#include "effects/dsp/VectorClones.h"

using Osp::Base::ByteBuffer;
using Osp::Base::result;

namespace {

void SetId(ByteBuffer& header, const char* id) {
  for (int i = 0; i < 4; i++) header.SetByte((Osp::Base::byte)id[i]);
}

constexpr int kBlockSamples = kWavBlockBytes / 2;

/// `count` (at most kBlockSamples) samples as little-endian 16-bit values into `bytes`. Converted into a
/// separate array first: the conversion and the byte split then each compile to a plain vector loop,
/// where one loop storing bytes of converted samples does not.
ZANIFON_VECTOR_CLONES void EncodeBlock(const double* samples, int count, Osp::Base::byte* bytes) {
  int16_t pcm[kBlockSamples];
  for (int i = 0; i < count; ++i) pcm[i] = SampleToPcm(samples[i]);
  for (int i = 0; i < count; ++i) {
    const auto bits = static_cast<uint16_t>(pcm[i]);
    bytes[2 * i] = static_cast<Osp::Base::byte>(bits & 0xFF);
    bytes[2 * i + 1] = static_cast<Osp::Base::byte>(bits >> 8);
  }
}

}  // namespace

result WriteWavFile(Osp::Base::Buffer<double>& processed, WavBlockSink& sink) {
  const uint32_t n = (uint32_t)processed.GetLimit();

  ByteBuffer header;
  if (Osp::Base::IsFailed(header.Construct(kWavHeaderBytes))) return Osp::Base::E_OUT_OF_MEMORY;
  SetId(header, "RIFF");
  header.SetInt((int)((n + 18u) * 2u));  // 36 + 2n
  SetId(header, "WAVE");
  SetId(header, "fmt ");
  header.SetInt(16);
  header.SetShort(1);  // PCM
  header.SetShort(1);  // mono
  header.SetInt(22050);
  header.SetInt(44100);  // bytes per second
  header.SetShort(2);    // bytes per sample frame
  header.SetShort(16);   // bits per sample
  SetId(header, "data");
  header.SetInt((int)(2u * n));
  header.Flip();
  result r = sink.Write(header);
  if (Osp::Base::IsFailed(r)) return r;

  ByteBuffer block;
  if (Osp::Base::IsFailed(block.Construct(kWavBlockBytes))) return Osp::Base::E_OUT_OF_MEMORY;
  // Each block is filled straight in its raw storage from the samples' raw storage. `processed` is
  // moved past a block's samples before the block goes to the sink, where a sample-by-sample loop
  // would have it, so a failing sink leaves it just past the last sample of the failed block.
  processed.Rewind();
  const double* samples = processed.GetPointer();
  Osp::Base::byte* bytes = block.GetPointer();
  const int total = processed.GetLimit();
  for (int first = 0; first < total; first += kBlockSamples) {
    const int count = total - first < kBlockSamples ? total - first : kBlockSamples;
    EncodeBlock(samples + first, count, bytes);
    processed.SetPosition(first + count);
    block.Clear();
    block.SetPosition(2 * count);
    block.Flip();
    r = sink.Write(block);
    if (Osp::Base::IsFailed(r)) return r;
  }
  return Osp::Base::E_SUCCESS;
}
