#include "effects/io/WavFile.h"

#include <cstdint>

#include "effects/dsp/PcmSample.h"

using Osp::Base::ByteBuffer;
using Osp::Base::result;

namespace {

void SetId(ByteBuffer& header, const char* id) {
  for (int i = 0; i < 4; i++) header.SetByte((Osp::Base::byte)id[i]);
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
  processed.Rewind();
  double d;
  while (processed.Get(d) == Osp::Base::E_SUCCESS) {
    block.SetShort(SampleToPcm(d));
    if (!block.HasRemaining()) {
      block.Flip();
      r = sink.Write(block);
      if (Osp::Base::IsFailed(r)) return r;
      block.Clear();
    }
  }
  block.Flip();
  if (block.HasRemaining()) return sink.Write(block);
  return Osp::Base::E_SUCCESS;
}
