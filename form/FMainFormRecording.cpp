// Recording: capture from the microphone through the input band-pass filter, and the normalisation
// pass at the end that fills both sound buffers and notes the waveform strip (drawn by the next
// OnDraw, WaveStrip.h).
//
// A capture is written into `capture`, a buffer of its own: until the capture has been finished,
// `recording` keeps the earlier sound and `processed` its rendered effect, so an abandoned capture
// (background, no microphone) leaves both as they were. The normalisation pass then scales `capture`
// in place and into `processed`, and `capture` becomes the recording: the earlier recording's storage
// takes the next capture. So a recording is never copied, and a first recording touches two buffers'
// worth of fresh memory, not three.

#include "form/FMainForm.h"

#include <cmath>
#include <utility>

#include "effects/dsp/PcmSample.h"
#include "form/PopupControls.h"
#include "graphics/WaveStrip.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Base/Utility/Math.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Point.h"
#include "Osp/Graphics/Rectangle.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/System/PowerManager.h"
#include "Osp/Ui/Controls/Label.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/Controls/Progress.h"

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::System;
using namespace Osp::Ui::Controls;

void FMainForm::StartRecording() {
  PowerManager::KeepScreenOnState(true, false);
  peak = 0.0;
  capture->Rewind();
  capture->SetLimit(capture->GetCapacity());
  recBuffer1->Rewind();
  recBuffer2->Rewind();

  result r = audioIn->Prepare(AUDIO_INPUT_DEVICE_MIC, AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050);
  if (!IsFailed(r)) {
    audioIn->AddBuffer(recBuffer1);
    audioIn->AddBuffer(recBuffer2);
    r = audioIn->Start();
  }
  if (IsFailed(r) || audioIn->GetState() != AUDIOIN_STATE_RECORDING) {
    // Without a microphone the countdown would otherwise restart a recording every 31 seconds.
    AbandonCapture();
    ShowMessage("No microphone", "No microphone could be opened, so nothing can be recorded.");
  }
}

void FMainForm::OnAudioInBufferIsFilled(ByteBuffer* pData) {
  // A block that arrives after the capture was ended or abandoned is not a part of any recording.
  if (!pData || !isRecording) return;

  // The block's whole 16-bit little-endian samples (a lone last byte is ignored) go through in one
  // pass over the raw storage of both buffers, each in arrival order, so every sample meets the same
  // arithmetic as one at a time would. The filter and the peak live in locals for the pass: the
  // stores into `capture` cannot alias them, so the compiler keeps them in registers.
  const int samples = pData->GetLimit() / 2;
  const int room = capture->GetRemaining();
  const int stored = samples < room ? samples : room;
  const byte* in = pData->GetPointer();
  double* out = capture->GetPointer() + capture->GetPosition();
  SrcBandPassFilter filter = bandPass;
  double loudest = peak;
  for (int i = 0; i < stored; ++i) {
    const short s = static_cast<short>(static_cast<unsigned short>(in[2 * i] | (in[2 * i + 1] << 8)));
    const double x = PcmToSample(s) * 0.5;
    const double z = SrcBandPassStep(filter, x);
    const double magnitude = std::fabs(z);
    if (magnitude > loudest) loudest = magnitude;
    out[i] = z;
  }
  bandPass = filter;
  peak = loudest;
  capture->SetPosition(capture->GetPosition() + stored);

  if (samples > room) {
    // 30 s are full: the block is not queued again. Like a sample-by-sample read, the block stops
    // just past the first sample that found no room.
    pData->SetPosition(2 * (stored + 1));
    return;
  }
  pData->Rewind();
  audioIn->AddBuffer(pData);
}

void FMainForm::EndRecording() {
  ShowProgressPopup("Processing recording");
  Progress* bar = PopupControl<Progress>(progressPopup, ProgressPopup::kBar);

  timer->Cancel();
  PowerManager::KeepScreenOnState(false, true);
  audioIn->Stop();
  audioIn->Unprepare();

  capture->Flip();
  const int n = capture->GetLimit();

  // The display gain brings the loudest sample to the strip's edge; the sound itself is raised at most
  // five times. A silent capture has peak 0 (or so small that 1 / peak overflows): its strip is flat.
  double displayGain = 1.0 / peak;
  if (displayGain < 1.0) displayGain = 1.0;
  double playGain = displayGain > 5.0 ? 5.0 : displayGain;
  const bool flat = !std::isfinite(displayGain);

  processed->SetLimit(n);
  processed->Rewind();

  const double step = 100.0 / n;
  const Rectangle bounds = waveCanvas->GetBounds();
  const float halfHeight = static_cast<float>(bounds.height) * 0.5f;
  const int m = static_cast<int>(Utility::Math::Round(halfHeight));
  // With a single sample there is no second column to spread over: it stays in column 0.
  const double columnScale = n > 1 ? bounds.width / (n - 1.0) : 0.0;

  waveStrip->Begin();

  // 0.8f widened to double (0.800000011920929): the level every saved recording has.
  const double level = static_cast<double>(0.8f);
  // One pass over the raw storage: each captured sample is read, then its scaled value written into
  // `processed` and in its place. Both buffers end at the position a Get/Set loop would leave them.
  double* samples = capture->GetPointer();
  double* scaled = processed->GetPointer();
  int lastX = 0, prevY = m, minY = -1, maxY = -1, k = 0;
  for (int i = 0; i < n; ++i) {
    if (k <= 22049) {
      ++k;
    } else {
      if (bar) {
        int percent = static_cast<int>(i * step);
        bar->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
        bar->Draw();
        bar->Show();
      }
      k = 0;
    }

    const double v = samples[i];
    const double w = v * playGain * level;
    scaled[i] = w;
    samples[i] = w;

    int y = flat ? m : m + static_cast<int>(-(v * displayGain) * m);
    int x = static_cast<int>(i * columnScale);
    if (x > lastX) {
      waveStrip->Line(Point(lastX, prevY), Point(x, y));
      if (minY >= 0 && maxY >= 0) waveStrip->Line(Point(x, minY), Point(x, maxY));
      minY = -1;
      maxY = -1;
      prevY = y;
      lastX = x;
    } else {
      if (minY == -1 || y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }

  processed->SetPosition(n);
  capture->SetPosition(n);
  std::swap(recording, capture);

  waveReady = true;
  hasRecording = true;
  progressPopup->SetShowState(false);
  RequestRedraw(true);
}

void FMainForm::InitSrcBandPassFilter(double hpFreq, double hpDamping, double lpFreq, double lpDamping) {
  ::InitSrcBandPassFilter(bandPass, hpFreq, hpDamping, lpFreq, lpDamping);
}
