#include "effects/render/EffectRenders.h"

#include <cassert>
#include <memory>

#include "effects/io/CarrierSound.h"
#include "effects/dsp/MyVocoderClass.h"
#include "effects/dsp/velPitchShift.h"

using Osp::Base::Buffer;
using Osp::Base::ByteBuffer;

float ProgressScale(int total) { return total > 0 ? (float)(100.0 / (double)total) : 0.0f; }

int ProgressPercent(int n, float scale) { return (int)((float)n * scale); }

namespace {

// The start every render shares: both buffers at position 0, the start event, and the progress scale
// for the recording's length.
float BeginRender(Buffer<double>& recording, Buffer<double>& processed, IRenderListener& listener) {
  recording.Rewind();
  processed.Rewind();
  listener.OnRenderEvent(1, 0, 100);
  return ProgressScale(recording.GetRemaining());
}

}  // namespace

void RenderPitchShift(velPitchShift& pitchShift, float pitchFactor, int blockSize, Buffer<double>& recording,
                      Buffer<double>& processed, float* shiftIn, float* shiftOut, IRenderListener& listener) {
  assert(blockSize >= 1);
  const float scale = BeginRender(recording, processed, listener);

  int n = 0;  // samples read before the current one
  int i = 0;  // samples in shiftIn
  double sample;
  while (recording.Get(sample) == Osp::Base::E_SUCCESS) {
    shiftIn[i] = (float)sample;
    i++;
    if (i == blockSize) {
      pitchShift.Action(pitchFactor, i, shiftIn, shiftOut);
      listener.OnRenderEvent(2, ProgressPercent(n, scale), 0);
      for (int k = 0; k < blockSize; k++) processed.Set((double)shiftOut[k]);
      i = 0;
    }
    n++;
  }
  if (i > 0) {
    pitchShift.Action(pitchFactor, i, shiftIn, shiftOut);
    for (int k = 0; k < i; k++) processed.Set((double)shiftOut[k]);
  }
  listener.OnRenderEvent(4, 0, 0);
}

void RenderRoboVoice(int sampleRate, int blockSize, ByteBuffer* carrierFile, Buffer<double>& recording,
                     Buffer<double>& processed, IRenderListener& listener) {
  std::unique_ptr<MyVocoderClass> vocoder(new MyVocoderClass());
  vocoder->Init();
  const float scale = BeginRender(recording, processed, listener);

  std::unique_ptr<Buffer<double>> carrier(new Buffer<double>());
  carrier->Construct(2 * sampleRate);
  if (carrierFile) {
    LoadCarrierSound(*carrierFile, *carrier);
  } else {
    carrier->SetLimit(0);
  }

  int m = 0;  // samples done
  int j = 0;  // samples since the last progress event
  double x = 0.0;
  while (recording.HasRemaining()) {
    if (j == blockSize) {
      listener.OnRenderEvent(2, ProgressPercent(m, scale), 0);
      j = 0;
    } else {
      j++;
    }
    recording.Get(x);
    processed.Set(vocoder->Feed(carrier.get(), x));
    m++;
  }
  carrier.reset();
  listener.OnRenderEvent(4, 0, 0);
}
