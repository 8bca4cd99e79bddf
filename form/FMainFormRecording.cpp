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
#include <cassert>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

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

/// The tile's samples from `j` on that lie in column `column` (the columns never decrease, so they are
/// one run): where the run ends, and its least and greatest row.
int ColumnRun(const int* rows, const int* columns, int j, int count, int column, int& least, int& greatest) {
  const int runEnd = static_cast<int>(std::upper_bound(columns + j, columns + count, column) - columns);
  least = greatest = rows[j];
  for (int t = j + 1; t < runEnd; ++t) {
    least = rows[t] < least ? rows[t] : least;
    greatest = rows[t] > greatest ? rows[t] : greatest;
  }
  return runEnd;
}

/// The rows that samples in one column added to its span: the least and the greatest, or none
/// (greatest -1; every row is then at least 0, see StripNotes).
struct StripSpan {
  int least = INT_MAX;
  int greatest = -1;

  void Widen(int lo, int hi) {
    if (lo < least) least = lo;
    if (hi > greatest) greatest = hi;
  }
};

/// A sample in a new column, and the span that the samples after it in the same column make.
struct StripEntry {
  int sample;
  int x, y;
  StripSpan after;
};

/// What one part of the scaling pass found for the strip: the span the part's samples make before its
/// first sample in a new column (they belong to the column of the part before), and its entries, at
/// most `room` of them from `entries` on.
struct StripPart {
  StripSpan lead;
  StripEntry* entries;
  int room;
  int count;
};

/// The strip's placing of the samples, taken along by the scaling pass (ScalePass) when no row can be
/// negative: every row is then at least 0, so the sample-by-sample rule's "-1 is no row yet" never
/// meets a real row, a column's span is the least and the greatest row of its samples in any order,
/// and each part can find its columns' entries and spans on its own. EndRecording then notes the
/// parts' findings in order, which gives the lines the sample-by-sample rule gives.
struct StripNotes {
  bool flat;
  double gain;
  int m;
  double columnScale;
  StripPart* parts;

  /// The column of sample `i`, as StripPlaces computes it.
  int Column(int i) const { return static_cast<int>(i * columnScale); }

  /// The strip's share of samples [first, end) of a part: their rows and columns tile by tile, their
  /// entries and spans into `part`.
  void Place(const double* samples, int first, int end, StripPart& part) const {
    int rows[kStripTile], columns[kStripTile];
    int lastX = first == 0 ? 0 : Column(first - 1);
    StripSpan* span = &part.lead;
    for (int tile = first; tile < end; tile += kStripTile) {
      const int count = end - tile < kStripTile ? end - tile : kStripTile;
      StripPlaces(samples + tile, tile, count, flat, gain, m, columnScale, rows, columns);
      for (int j = 0; j < count;) {
        if (columns[j] > lastX) {
          assert(part.count < part.room);
          StripEntry& entry = part.entries[part.count++];
          entry.sample = tile + j;
          entry.x = columns[j];
          entry.y = rows[j];
          entry.after = StripSpan();
          span = &entry.after;
          lastX = columns[j];
          ++j;
          continue;
        }
        int least, greatest;
        const int runEnd = ColumnRun(rows, columns, j, count, lastX, least, greatest);
        span->Widen(least, greatest);
        j = runEnd;
      }
    }
  }
};

/// The normalisation's scaling: `samples` (the capture) times `gain` times `level`, into `scaled`
/// (the storage of `processed`, `scaledBytes` long) and in place, in `parts` parts that the sound
/// arithmetic's threads take side by side. Each part brings its share of `scaled` into memory first;
/// the parts start and end at whole units of that (ZeroedStorage::ResidentUnit), so no two bring in
/// one page. With `strip`, each part places its samples on the strip before it scales them.
struct ScalePass {
  double* samples;
  double* scaled;
  std::size_t scaledBytes;
  int n;
  int parts;
  int unitSamples;
  double gain;
  double level;
  const StripNotes* strip;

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
    if (p.strip) p.strip->Place(p.samples, first, end, p.strip->parts[part]);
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
  // The strip reads the captured values, the scaling (ScalePass) writes every scaled value, the one a
  // sample-by-sample pass computes, into `processed` and in its place. The strip's lines are noted in
  // the order a sample-by-sample pass notes them, and the progress bar moves between the same two
  // lines. Both buffers end at the position a Get/Set loop would leave them.
  double* samples = capture->GetPointer();
  ScalePass scale{samples,
                  processed->GetPointer(),
                  processed->GetStorageBytes(),
                  n,
                  dsp::WorkerCount(),
                  static_cast<int>(ZeroedStorage::ResidentUnit() / sizeof(double)),
                  playGain,
                  level,
                  nullptr};
  int lastX = 0, prevY = m, minY = -1, maxY = -1;
  int nextBarMove = 22050;
  // The bar moves at sample 22050, then every 22051 samples: each move before the sample it is at.
  auto moveBarBefore = [&](int sample) {
    for (; nextBarMove <= sample && nextBarMove < n; nextBarMove += 22051) {
      if (!bar) continue;
      int percent = static_cast<int>(nextBarMove * step);
      bar->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
      bar->Draw();
      bar->Show();
    }
  };
  // A sample in a new column draws the curve to it and the previous column's span (at the new
  // column); the others widen their column's span.
  auto enterColumn = [&](int x, int y) {
    waveStrip->Line(Point(lastX, prevY), Point(x, y));
    if (minY >= 0 && maxY >= 0) waveStrip->Line(Point(x, minY), Point(x, maxY));
    minY = -1;
    maxY = -1;
    prevY = y;
    lastX = x;
  };
  // Rows >= 0 of the current column: they widen its span as their least and greatest row do.
  auto widen = [&](int least, int greatest) {
    if (minY == -1 || least < minY) minY = least;
    if (greatest > maxY) maxY = greatest;
  };

  // The loudest sample's row: no row is negative when it is not (rows only grow as samples fall).
  const bool rowsInStrip = flat || (peak * displayGain) * m < m + 1.0;
  if (rowsInStrip) {
    // One pass: each part of the scaling places its samples on the strip first (StripNotes), and the
    // parts' entries are then noted in order, as the sample-by-sample rule notes them.
    StripNotes notes{flat, displayGain, m, columnScale, nullptr};
    std::vector<StripPart> parts(static_cast<std::size_t>(scale.parts));
    std::vector<int> room(parts.size());
    std::size_t entries = 0;
    for (int part = 0; part < scale.parts; ++part) {
      const int first = scale.Boundary(part), end = scale.Boundary(part + 1);
      room[part] = end > first ? notes.Column(end - 1) - (first == 0 ? 0 : notes.Column(first - 1)) : 0;
      entries += static_cast<std::size_t>(room[part]);
    }
    std::vector<StripEntry> entryStore(entries);
    for (std::size_t part = 0, at = 0; part < parts.size(); at += room[part], ++part)
      parts[part] = StripPart{StripSpan(), entryStore.data() + at, room[part], 0};
    notes.parts = parts.data();
    scale.strip = &notes;
    dsp::ParallelFor(scale.parts, &ScalePass::Run, &scale);

    for (const StripPart& part : parts) {
      if (part.lead.greatest >= 0) widen(part.lead.least, part.lead.greatest);
      for (int e = 0; e < part.count; ++e) {
        const StripEntry& entry = part.entries[e];
        moveBarBefore(entry.sample);
        enterColumn(entry.x, entry.y);
        if (entry.after.greatest >= 0) widen(entry.after.least, entry.after.greatest);
      }
    }
    moveBarBefore(n - 1);
  } else {
    // A row may be negative, where -1 also means "no row yet": the strip goes sample after sample, in
    // tiles of kStripTile samples (each sample's row and column, then the tile's lines noted in
    // order), before the scaling changes the samples.
    int rows[kStripTile], columns[kStripTile];
    for (int first = 0; first < n;) {
      moveBarBefore(first);
      int end = first + kStripTile;
      if (end > n) end = n;
      if (end > nextBarMove) end = nextBarMove;
      const int count = end - first;

      StripPlaces(samples + first, first, count, flat, displayGain, m, columnScale, rows, columns);

      // The columns never decrease, so a column's samples within the tile are one run, and a run of
      // rows >= 0 widens the span as its least and greatest row do.
      for (int j = 0; j < count;) {
        if (columns[j] > lastX) {
          enterColumn(columns[j], rows[j]);
          ++j;
          continue;
        }
        int least, greatest;
        const int runEnd = ColumnRun(rows, columns, j, count, lastX, least, greatest);
        if (least >= 0) {
          widen(least, greatest);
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
    dsp::ParallelFor(scale.parts, &ScalePass::Run, &scale);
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
