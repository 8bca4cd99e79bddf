// The command dispatch: every action id of the buttons, the popups, the side keys and the form itself.
// Exactly one command runs per call; unknown ids change nothing.

#include "form/FMainForm.h"

#include "form/ActionIds.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/System/PowerManager.h"
#include "Osp/Ui/Controls/Popup.h"

using namespace Osp::Base;
using namespace Osp::Media;
using namespace Osp::System;
using namespace Osp::Ui;
using namespace ActionId;

namespace {

/// Device volume of the levels 1 to 5.
constexpr int kLevelVolume[5] = {15, 30, 50, 70, 90};

}  // namespace

void FMainForm::OnActionPerformed(const Control& source, int actionId) {
  switch (actionId) {
    case kPlay:
      if (!hasRecording) {
        ShowMessage("No recording", "Record sound first!");
        return;
      }
      if (isPlaying) {
        PowerManager::KeepScreenOnState(false, true);
        timer->Cancel();
        if (audioOut->GetState() == AUDIOOUT_STATE_PLAYING) audioOut->Stop();
        isPlaying = false;
        RequestRedraw(true);
      } else {
        PlaySound();
      }
      return;

    case kRecord: {
      if (isPlaying) OnActionPerformed(source, kPlay);
      const int effectBefore = effect;
      effect = 0;
      waveReady = false;
      // The device's state decides; a recording the form still counts as running (a microphone that
      // stopped delivering) is ended the same way, so a recording can always be stopped.
      if (audioIn->GetState() == AUDIOIN_STATE_RECORDING || isRecording) {
        timer->Cancel();
        isRecording = false;
        EndRecording();
      } else {
        // A capture given up before its end gives the effect back with the earlier sound (AbandonCapture).
        effectBeforeCapture = effectBefore;
        tickCount = 30;
        timer->Start(1000);
        isRecording = true;
        RequestRedraw(true);
        StartRecording();
      }
      return;
    }

    case kSave:
      SaveCommand(source);
      return;

    case kVolumePanel:
      volumePanelOpen = !volumePanelOpen;
      RequestRedraw(true);
      return;

    case kAbout:
      if (isPlaying) OnActionPerformed(source, kPlay);
      aboutPopup->SetShowState(true);
      aboutPopup->Show();
      return;

    case kAboutClose:
      aboutPopup->SetShowState(false);
      RequestRedraw(true);
      return;

    case kHighPitch:
    case kLowPitch:
    case kRobotVoice: {
      if (!hasRecording) {
        ShowMessage("No recording", "Record sound first!");
        return;
      }
      int chosen = actionId == kHighPitch ? 1 : actionId == kLowPitch ? 2 : 3;
      // processed already holds that effect; renders always start from recording, so none stack.
      if (effect == chosen) return;
      effect = chosen;
      ProcSound(chosen == 1 ? 1.7f : chosen == 2 ? 0.7f : 1.0f);
      return;
    }

    case kSaveClose:
      SaveClose();
      return;

    case kSaveToPhone:
    case kSaveToCard:
      SaveAs(actionId == kSaveToCard);
      return;

    default:
      if (IsVolumeLevel(actionId)) {
        volume = LevelOf(actionId);
        audioOut->SetVolume(kLevelVolume[volume - 1]);
        volumePanelOpen = false;
        RequestRedraw(true);
      }
      return;
  }
}
