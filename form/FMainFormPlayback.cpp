// Playback of `processed` in two alternating 64 KiB blocks, and the one-second countdown shared with
// recording.

#include "form/FMainForm.h"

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

void FMainForm::FillPlayBlock(ByteBuffer* block) {
  block->Rewind();
  while (block->GetRemaining() > 1) {
    short s = 0;
    if (processed->HasRemaining()) {
      double d = 0.0;
      processed->Get(d);
      s = SampleToPcm(d);
    }
    block->SetShort(s);
  }
  block->Rewind();
}

void FMainForm::PlaySound() {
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
  audioOut->Start();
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
