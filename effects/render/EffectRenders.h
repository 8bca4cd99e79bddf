#pragma once
// The two effect renders over a whole recording, run by the effect renderer thread: they read
// recording from position 0 to its limit and write the same number of samples into processed from
// position 0, and touch nothing but their arguments. Events go to the listener from the render thread,
// as (1, 0, 100) at the start, (2, percent, 0) for progress and (4, 0, 0) as the render's last act.

#include "Osp/Base/Buffer.h"
#include "Osp/Base/ByteBuffer.h"

class velPitchShift;

/// Receives a render's events on the render thread; it must not block on the thread that waits for the
/// render.
class IRenderListener {
 public:
  virtual ~IRenderListener() = default;
  virtual void OnRenderEvent(int event, int value, int maximum) = 0;
};

/// float(100.0 / total): the division in double, rounded to float. total > 0.
float ProgressScale(int total);
/// (int)(float(n) * scale), single precision, truncated toward zero.
int ProgressPercent(int n, float scale);

/// Pitch-shift render: the recording goes through pitchShift in blocks of blockSize samples (as floats
/// in shiftIn, out of shiftOut, 1 <= blockSize <= their length); a progress event follows each full
/// block, none the partial last one. The output is delayed by the shifter's frame length and starts
/// from the shifter's state left by the previous render.
void RenderPitchShift(velPitchShift& pitchShift, float pitchFactor, int blockSize,
                      Osp::Base::Buffer<double>& recording, Osp::Base::Buffer<double>& processed, float* shiftIn,
                      float* shiftOut, IRenderListener& listener);

/// Robot-voice render: a fresh vocoder, the carrier taken from carrierFile (the whole carrier file,
/// read from its position; at most 2 * sampleRate samples are used; null or empty gives a silent
/// output), progress every blockSize + 1 samples. No delay: processed[k] is the vocoder's output for
/// recording[k], unclipped. Allocates the vocoder and the carrier buffer for the render's duration.
void RenderRoboVoice(int sampleRate, int blockSize, Osp::Base::ByteBuffer* carrierFile,
                     Osp::Base::Buffer<double>& recording, Osp::Base::Buffer<double>& processed,
                     IRenderListener& listener);
