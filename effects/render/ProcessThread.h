#pragma once
// The worker thread of one effect render over the whole recording: the pitch shifter in blocks of
// `blockSize` samples (mode 2) or the robot voice over the carrier "/Res/carrier.raw" (mode 3). It works
// on the sound of the application's current form through IEffectTarget: it reads the source and writes
// the same number of samples into the output, and reports (1, 0, 100) at the start, (2, percent, 0) for
// progress and (4, 0, 0) as its last act. Each notification is posted to the main thread, where the
// target's ProcessThreadCallback applies it; the thread itself never touches a control or a flag of the
// form. Without such a form it renders nothing and reports nothing. There is no cancellation: a render
// runs to its end.
//
// The form creates one object per render: construct, Construct, set pitchFactor and mode, Start; it
// joins and deletes the object once the render has ended. Posts are tagged with the object, so the form
// can discard the ones not yet applied before deleting it.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/Runtime/Thread.h"

class ProcessThread : public Osp::Base::Runtime::Thread {
 public:
  /// `sampleRate` sizes the carrier buffer (2 s); `blockSize` (at most the target's shift-block capacity) is the
  /// pitch-shift block and the progress step of both renders. The form passes (22050, 16384).
  ProcessThread(int sampleRate, int blockSize);
  ~ProcessThread() override;

  /// A worker thread with a 64 KiB stack at the middle priority; always E_SUCCESS.
  Osp::Base::result Construct();

  /// The pitch-shift render, on this thread.
  void ProcessSound();
  /// The robot-voice render, on this thread. A missing or empty carrier gives a silent render that
  /// still sends its notifications.
  void ProcessSoundRoboVoice();

  // ---- hooks, on the new thread ----
  /// Runs the render of `mode`; nothing for any other mode. Always null.
  Osp::Base::Object* Run() override;
  bool OnStart() override;
  void OnStop() override;

  // Set by the form after Construct and before Start.
  int sampleRate;
  int blockSize;
  float pitchFactor;
  /// 0 after construction; 2 pitch shift, 3 robot voice.
  int mode;
};
