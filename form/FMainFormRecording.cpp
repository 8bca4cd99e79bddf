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

#include <algorithm>
#include <cmath>
#include <utility>

#include "effects/dsp/SrcBandPassPieces.h"
#include "effects/dsp/VectorClones.h"
#include "effects/dsp/WorkerPool.h"
#include "form/PopupControls.h"
#include "graphics/WaveStrip.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/ZeroedStorage.h"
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

namespace {

/// Samples the normalisation's strip pass takes at a time.
constexpr int kStripTile = 2048;

/// The strip's row of each of `count` captured samples `v` (middle row `m`, the display gain `gain`)
/// and the column of each (sample `first` on, `columnScale` columns per sample); a flat strip has
/// every row in the middle.
ZANIFON_VECTOR_CLONES void StripPlaces(const double* v, int first, int count, bool flat, double gain, int m,
                                       double columnScale, int* rows, int* columns) {
  if (flat) {
    for (int j = 0; j < count; ++j) rows[j] = m;
  } else {
    for (int j = 0; j < count; ++j) rows[j] = m + static_cast<int>(-(v[j] * gain) * m);
  }
  for (int j = 0; j < count; ++j) columns[j] = static_cast<int>((first + j) * columnScale);
}

/// The normalisation's scaling: `samples` (the capture) times `gain` times `level`, into `scaled`
/// (the storage of `processed`, `scaledBytes` long) and in place, in `parts` parts that the sound
/// arithmetic's threads take side by side. Each part brings its share of `scaled` into memory first;
/// the parts start and end at whole units of that (ZeroedStorage::ResidentUnit), so no two bring in
/// one page.
struct ScalePass {
  double* samples;
  double* scaled;
  std::size_t scaledBytes;
  int n;
  int parts;
  int unitSamples;
  double gain;
  double level;

  int Boundary(int part) const {
    if (part >= parts) return n;
    const long long at = static_cast<long long>(n) * part / parts;
    return static_cast<int>(at / unitSamples * unitSamples);
  }

  static void Run(void* context, int part, int) {
    const ScalePass& p = *static_cast<const ScalePass*>(context);
    const int first = p.Boundary(part), end = p.Boundary(part + 1);
    if (end <= first) return;
    Osp::Base::ZeroedStorage::MakeResident(p.scaled, p.scaledBytes, first * sizeof(double),
                                           static_cast<std::size_t>(end - first) * sizeof(double));
    for (int i = first; i < end; ++i) {
      const double w = p.samples[i] * p.gain * p.level;
      p.scaled[i] = w;
      p.samples[i] = w;
    }
  }
};

}  // namespace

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

  // The block's whole 16-bit little-endian samples (a lone last byte is ignored) go through the filter
  // straight into the raw storage of `capture`, each meeting the arithmetic it would one at a time:
  // PcmToSample(s) * kCaptureScale, then the filter's step from the state the sample before it left.
  // With a forecast of the states, the block's pieces run side by side (SrcBandPassPieces.h).
  const int samples = pData->GetLimit() / 2;
  const int room = capture->GetRemaining();
  const int stored = samples < room ? samples : room;
  const int position = capture->GetPosition();
  // Its place brought into memory first (in huge pages while the system has them at hand).
  capture->MakeResident(position, stored);
  double* out = capture->GetPointer() + position;
  const SrcBandPassFilter* expected =
      captureForecast ? captureForecast->StatesFrom(position, stored / kBandPassPiece) : nullptr;
  SrcBandPassRun(bandPass, pData->GetPointer(), kCaptureScale, stored, out, expected);
  peak = LargestMagnitude(out, stored, peak);
  capture->SetPosition(position + stored);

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
  captureForecast = nullptr;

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
  // Two passes over the raw storage. The strip pass reads the captured values in tiles of kStripTile
  // samples: the strip's row and column of each of a tile's samples, then the tile's lines noted, in
  // the order a sample-by-sample pass notes them; each tile ends before a sample at which the bar
  // moves (22050, then every 22051 samples), so the bar moves between the same two lines. Then the
  // scaling pass (ScalePass) writes every scaled value, the one a sample-by-sample pass computes,
  // into `processed` and in its place. Both buffers end at the position a Get/Set loop would leave
  // them.
  double* samples = capture->GetPointer();
  int lastX = 0, prevY = m, minY = -1, maxY = -1;
  int rows[kStripTile], columns[kStripTile];
  int nextBarMove = 22050;
  for (int first = 0; first < n;) {
    if (first == nextBarMove) {
      if (bar) {
        int percent = static_cast<int>(first * step);
        bar->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
        bar->Draw();
        bar->Show();
      }
      nextBarMove += 22051;
    }
    int end = first + kStripTile;
    if (end > n) end = n;
    if (end > nextBarMove) end = nextBarMove;
    const int count = end - first;

    StripPlaces(samples + first, first, count, flat, displayGain, m, columnScale, rows, columns);

    // A sample in a new column draws the curve to it and the previous column's span; the others
    // widen their column's span. The columns never decrease, so a column's samples within the tile
    // are one run, and a run of rows >= 0 widens the span as its least and greatest row do.
    for (int j = 0; j < count;) {
      if (columns[j] > lastX) {
        const int x = columns[j], y = rows[j];
        waveStrip->Line(Point(lastX, prevY), Point(x, y));
        if (minY >= 0 && maxY >= 0) waveStrip->Line(Point(x, minY), Point(x, maxY));
        minY = -1;
        maxY = -1;
        prevY = y;
        lastX = x;
        ++j;
        continue;
      }
      const int runEnd = static_cast<int>(std::upper_bound(columns + j, columns + count, lastX) - columns);
      int least = rows[j], greatest = rows[j];
      for (int t = j + 1; t < runEnd; ++t) {
        least = rows[t] < least ? rows[t] : least;
        greatest = rows[t] > greatest ? rows[t] : greatest;
      }
      if (least >= 0) {
        if (minY == -1 || least < minY) minY = least;
        if (greatest > maxY) maxY = greatest;
      } else {
        for (int t = j; t < runEnd; ++t) {  // -1 is also "no row yet": row by row
          if (minY == -1 || rows[t] < minY) minY = rows[t];
          if (rows[t] > maxY) maxY = rows[t];
        }
      }
      j = runEnd;
    }
    first = end;
  }

  ScalePass scale{samples,
                  processed->GetPointer(),
                  processed->GetStorageBytes(),
                  n,
                  dsp::WorkerCount(),
                  static_cast<int>(ZeroedStorage::ResidentUnit() / sizeof(double)),
                  playGain,
                  level};
  dsp::ParallelFor(scale.parts, &ScalePass::Run, &scale);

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
