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

  // Whole blocks over the buffers' storage: the recording is read from its position to its limit and
  // `processed` written from its position until its limit (a sample past it is dropped, as Set
  // drops it), each sample converted exactly as one at a time; both end where Get and Set would
  // leave them.
  const double* in = recording.GetPointer();
  const int inEnd = recording.GetLimit();
  int inAt = recording.GetPosition();
  double* out = processed.GetPointer();
  const int outEnd = processed.GetLimit();
  int outAt = processed.GetPosition();
  auto store = [&](int count) {
    for (int k = 0; k < count && outAt < outEnd; ++k) out[outAt++] = (double)shiftOut[k];
  };

  int n = 0;  // samples read
  while (inEnd - inAt >= blockSize) {
    for (int k = 0; k < blockSize; k++) shiftIn[k] = (float)in[inAt + k];
    inAt += blockSize;
    n += blockSize;
    pitchShift.Action(pitchFactor, blockSize, shiftIn, shiftOut);
    // The block's last sample had n - 1 before it. A listener sees the positions Get and Set would
    // have reached.
    recording.SetPosition(inAt);
    processed.SetPosition(outAt);
    listener.OnRenderEvent(2, ProgressPercent(n - 1, scale), 0);
    store(blockSize);
  }
  const int i = inEnd - inAt;  // samples of a last, partial block
  if (i > 0) {
    for (int k = 0; k < i; k++) shiftIn[k] = (float)in[inAt + k];
    inAt += i;
    pitchShift.Action(pitchFactor, i, shiftIn, shiftOut);
    store(i);
  }
  recording.SetPosition(inAt);
  processed.SetPosition(outAt);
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

  // The buffers' storage, read and written as Get and Set would (a sample past `processed`'s limit is
  // dropped); both end at the positions those would leave.
  const double* in = recording.GetPointer();
  const int inEnd = recording.GetLimit();
  int inAt = recording.GetPosition();
  double* out = processed.GetPointer();
  const int outEnd = processed.GetLimit();
  int outAt = processed.GetPosition();

  int m = 0;  // samples done
  int j = 0;  // samples since the last progress event
  double x = 0.0;
  while (inAt < inEnd) {
    if (j == blockSize) {
      recording.SetPosition(inAt);
      processed.SetPosition(outAt);
      listener.OnRenderEvent(2, ProgressPercent(m, scale), 0);
      j = 0;
    } else {
      j++;
    }
    x = in[inAt++];
    const double y = vocoder->Feed(carrier.get(), x);
    if (outAt < outEnd) out[outAt++] = y;
    m++;
  }
  recording.SetPosition(inAt);
  processed.SetPosition(outAt);
  carrier.reset();
  listener.OnRenderEvent(4, 0, 0);
}
