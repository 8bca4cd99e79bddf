// Playback of `processed` in two alternating 64 KiB blocks, and the one-second countdown shared with
// recording.

#include "form/FMainForm.h"

#include <cstddef>
#include <cstring>

#include "form/ActionIds.h"
#include "effects/dsp/PcmSample.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Base/Utility/Math.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/System/PowerManager.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Media;
using namespace Osp::System;

namespace {

const char kNoOutput[] = "No sound output could be opened, so nothing can be played.";

}  // namespace

void FMainForm::FillPlayBlock(ByteBuffer* block) {
  // The block's whole 16-bit slots (a lone last byte is left as it is) are written in one pass over
  // both buffers' raw storage: the next samples of `processed` as little-endian 16-bit values, then
  // silence. `processed` advances past the samples taken, the block ends rewound.
  const int slots = block->GetLimit() / 2;
  const int left = processed->GetRemaining();
  const int taken = slots < left ? slots : left;
  const double* from = processed->GetPointer() + processed->GetPosition();
  byte* to = block->GetPointer();
  // In runs through a small array of converted samples: the conversion and the byte split then each
  // compile to a plain vector loop, where one loop storing bytes of converted samples does not.
  constexpr int kRun = 512;
  short pcm[kRun];
  for (int first = 0; first < taken; first += kRun) {
    const int count = taken - first < kRun ? taken - first : kRun;
    for (int i = 0; i < count; ++i) pcm[i] = SampleToPcm(from[first + i]);
    byte* run = to + 2 * first;
    for (int i = 0; i < count; ++i) {
      const auto bits = static_cast<unsigned short>(pcm[i]);
      run[2 * i] = static_cast<byte>(bits & 0xFF);
      run[2 * i + 1] = static_cast<byte>(bits >> 8);
    }
  }
  std::memset(to + 2 * taken, 0, static_cast<std::size_t>(2 * (slots - taken)));
  processed->SetPosition(processed->GetPosition() + taken);
  block->Rewind();
}

void FMainForm::PlaySound() {
  // A loudspeaker that could not be opened at start, or was lost since (OnAudioOutInterrupted), is
  // opened again; when it still can't be, the form says so and stays ready.
  const AudioOutState state = audioOut->GetState();
  if (state != AUDIOOUT_STATE_PREPARED && state != AUDIOOUT_STATE_PLAYING && state != AUDIOOUT_STATE_STOPPED &&
      IsFailed(audioOut->Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050))) {
    ShowNoLoudspeaker(kNoOutput);
    return;
  }
  PowerManager::KeepScreenOnState(true, false);
  if (audioOut->GetState() == AUDIOOUT_STATE_PLAYING) audioOut->Stop();
  audioOut->Reset();

  nextPlayBlock = 1;
  processed->Rewind();
  FillPlayBlock(playBuffer1);
  FillPlayBlock(playBuffer2);
  audioOut->WriteBuffer(*playBuffer1);
  audioOut->WriteBuffer(*playBuffer2);

  drainCount = 0;
  if (IsFailed(audioOut->Start())) {
    audioOut->Reset();
    PowerManager::KeepScreenOnState(false, true);
    ShowNoLoudspeaker(kNoOutput);
    return;
  }
  isPlaying = true;

  tickCount = static_cast<int>(Utility::Math::Ceiling(processed->GetLimit() / 22050.0));
  timer->Start(1000);
  RequestRedraw(true);
}

void FMainForm::OnAudioOutBufferEndReached(AudioOut&) {
  // An end event still on its way when playback was stopped belongs to no playback.
  if (!isPlaying) return;

  if (processed->GetRemaining() <= 1) {
    // The first event after the samples ran out is the end of the block before the last one; the
    // second is the end of the sound.
    if (drainCount <= 0) {
      ++drainCount;
      return;
    }
    PowerManager::KeepScreenOnState(false, true);
    audioOut->Stop();
    isPlaying = false;
    RequestRedraw(true);
    return;
  }

  ByteBuffer* block = nextPlayBlock == 1 ? playBuffer1 : playBuffer2;
  FillPlayBlock(block);
  audioOut->WriteBuffer(*block);
  nextPlayBlock = nextPlayBlock == 1 ? 2 : 1;
}

void FMainForm::OnAudioOutInterrupted(AudioOut&) {
  // The device is gone: closed here so that the next playback opens it again. A playback in progress
  // ends as the Play button would end it, and the form says why.
  const bool wasPlaying = isPlaying;
  if (isPlaying) {
    PowerManager::KeepScreenOnState(false, true);
    timer->Cancel();
    isPlaying = false;
    RequestRedraw(true);
  }
  audioOut->Unprepare();
  if (wasPlaying) ShowNoLoudspeaker("The sound output stopped, so the sound can't be played to its end.");
}

void FMainForm::ShowNoLoudspeaker(const char* text) { ShowMessage("No loudspeaker", text); }

void FMainForm::OnTimerExpired(Timer&) {
  if (!isRecording && !isPlaying) return;
  if (tickCount > 0) {
    timer->Start(1000);
    --tickCount;
    RequestRedraw(true);
    return;
  }
  // The recording's 30 seconds are used up: end it as the record button would.
  if (isRecording) OnActionPerformed(*this, ActionId::kRecord);
}
