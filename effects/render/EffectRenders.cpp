#include "effects/render/EffectRenders.h"

#include <cassert>
#include <memory>

#include "effects/dsp/VectorClones.h"
#include "effects/io/CarrierSound.h"
#include "effects/dsp/MyVocoderClass.h"
#include "effects/dsp/velPitchShift.h"

using Osp::Base::Buffer;
using Osp::Base::ByteBuffer;

float ProgressScale(int total) { return total > 0 ? (float)(100.0 / (double)total) : 0.0f; }

int ProgressPercent(int n, float scale) { return (int)((float)n * scale); }

namespace {

// The conversions between the buffers' doubles and the shifter's floats, each sample exactly as one at
// a time.
ZANIFON_VECTOR_CLONES void ToFloats(const double* from, int count, float* to) {
  for (int k = 0; k < count; k++) to[k] = (float)from[k];
}
ZANIFON_VECTOR_CLONES void ToDoubles(const float* from, int count, double* to) {
  for (int k = 0; k < count; k++) to[k] = (double)from[k];
}

// The start every render shares: both buffers at position 0, the start event, and the progress scale
// for the recording's length.
float BeginRender(Buffer<double>& recording, Buffer<double>& processed, IRenderListener& listener) {
  recording.Rewind();
  processed.Rewind();
  listener.OnRenderEvent(1, 0, 100);
  return ProgressScale(recording.GetRemaining());
}

/// A render's walk over the buffers' storage, as Get and Set would go: `recording` read from its
/// position to its limit, `processed` written from its position until its limit (a sample past it is
/// dropped, as Set drops it). Publish puts both positions where Get and Set would have left them.
struct SampleWalk {
  SampleWalk(Buffer<double>& recording, Buffer<double>& processed)
      : recording(recording),
        processed(processed),
        in(recording.GetPointer()),
        inEnd(recording.GetLimit()),
        inAt(recording.GetPosition()),
        out(processed.GetPointer()),
        outEnd(processed.GetLimit()),
        outAt(processed.GetPosition()) {}

  int Left() const { return inEnd - inAt; }
  /// The next `count` samples of `recording` as floats into `to`.
  void NextFloats(float* to, int count) {
    ToFloats(in + inAt, count, to);
    inAt += count;
  }
  /// The next `count` samples of `recording`, where they lie.
  const double* NextRun(int count) {
    const double* run = in + inAt;
    inAt += count;
    return run;
  }
  /// The place of the next `count` samples of `processed`, taken as `count` Puts would, or null (and
  /// nothing taken) when fewer than `count` remain before its limit.
  double* TakeRoom(int count) {
    if (outEnd - outAt < count) return nullptr;
    double* room = out + outAt;
    outAt += count;
    return room;
  }
  /// `count` samples into `processed`, as `count` Puts: those past its limit are dropped.
  void PutRun(const double* from, int count) {
    const int n = outEnd - outAt < count ? outEnd - outAt : count;
    for (int k = 0; k < n; k++) out[outAt + k] = from[k];
    if (n > 0) outAt += n;
  }
  /// `count` floats widened into `processed`, as `count` Puts: those past its limit are dropped.
  void PutFloats(const float* from, int count) {
    int n = outEnd - outAt;
    if (n > count) n = count;
    if (n > 0) {
      ToDoubles(from, n, out + outAt);
      outAt += n;
    }
  }
  void Publish() {
    recording.SetPosition(inAt);
    processed.SetPosition(outAt);
  }

  Buffer<double>& recording;
  Buffer<double>& processed;
  const double* const in;
  const int inEnd;
  int inAt;
  double* const out;
  const int outEnd;
  int outAt;
};

}  // namespace

void RenderPitchShift(velPitchShift& pitchShift, float pitchFactor, int blockSize, Buffer<double>& recording,
                      Buffer<double>& processed, float* shiftIn, float* shiftOut, IRenderListener& listener) {
  assert(blockSize >= 1);
  const float scale = BeginRender(recording, processed, listener);

  // Whole blocks, each sample converted exactly as one at a time.
  SampleWalk walk(recording, processed);
  int n = 0;  // samples read
  while (walk.Left() >= blockSize) {
    walk.NextFloats(shiftIn, blockSize);
    n += blockSize;
    pitchShift.Action(pitchFactor, blockSize, shiftIn, shiftOut);
    // The block's last sample had n - 1 before it. A listener sees the positions Get and Set would
    // have reached.
    walk.Publish();
    listener.OnRenderEvent(2, ProgressPercent(n - 1, scale), 0);
    walk.PutFloats(shiftOut, blockSize);
  }
  const int i = walk.Left();  // samples of a last, partial block
  if (i > 0) {
    walk.NextFloats(shiftIn, i);
    pitchShift.Action(pitchFactor, i, shiftIn, shiftOut);
    walk.PutFloats(shiftOut, i);
  }
  walk.Publish();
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

  // Sample by sample, a progress event comes before sample m whenever the count j of samples since the
  // last one (the sample after an event counting as none) has reached blockSize: the samples in between
  // go through the vocoder as one run.
  SampleWalk walk(recording, processed);
  std::unique_ptr<double[]> spill;  // a run's output where processed has no room for all of it
  int spillSize = 0;
  int m = 0;  // samples done
  int j = 0;  // samples since the last progress event
  while (walk.Left() > 0) {
    if (j == blockSize) {
      walk.Publish();
      listener.OnRenderEvent(2, ProgressPercent(m, scale), 0);
      j = -1;
    }
    const long untilEvent = (long)blockSize - j;  // none comes while j is above blockSize
    const int run = untilEvent >= 0 && untilEvent < walk.Left() ? (int)untilEvent : walk.Left();
    const double* voice = walk.NextRun(run);
    if (double* room = walk.TakeRoom(run)) {
      vocoder->FeedRun(carrier.get(), voice, run, room);
    } else {
      if (spillSize < run) {
        spill.reset(new double[(size_t)run]);
        spillSize = run;
      }
      vocoder->FeedRun(carrier.get(), voice, run, spill.get());
      walk.PutRun(spill.get(), run);
    }
    j += run;
    m += run;
  }
  walk.Publish();
  carrier.reset();
  listener.OnRenderEvent(4, 0, 0);
}
