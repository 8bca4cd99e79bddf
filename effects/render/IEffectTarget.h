#pragma once
// What an effect render works on and whom it tells: the owner of the sound (the main form). The render
// thread (ProcessThread) finds it as the application's current form, reads the source from 0 to its
// limit, writes as many samples into the output, and for the pitch effects runs the owner's shifter
// through the owner's two float blocks. Nothing else of the owner is touched from the render thread,
// and the owner keeps every command away from these objects while a render runs.

#include "Osp/Base/Buffer.h"

class velPitchShift;

class IEffectTarget {
 public:
  /// The pitch shifter and the two float blocks of `capacity` samples it is fed from and drains into.
  struct ShiftBlocks {
    velPitchShift* shifter = nullptr;
    float* in = nullptr;
    float* out = nullptr;
    int capacity = 0;
  };

  virtual ~IEffectTarget() = default;

  /// The recording the render reads. Render thread.
  virtual Osp::Base::Buffer<double>& EffectSource() = 0;
  /// Where the render writes. Render thread.
  virtual Osp::Base::Buffer<double>& EffectOutput() = 0;
  /// Render thread, pitch effects only.
  virtual ShiftBlocks EffectShiftBlocks() = 0;
  /// One notification of the render, on the main thread, in the order raised: 1 start (value,
  /// maximum: the progress range), 2 progress in percent, 4 the end.
  virtual void ProcessThreadCallback(int event, int value, int maximum) = 0;
};
