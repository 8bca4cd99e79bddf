// FMainForm's lifecycle: creation of every object in its fixed order, their release at teardown, and
// what going to the background stops.

#include "form/FMainForm.h"

#include <cstddef>
#include <cstring>

#include "graphics/DrawingClass.h"
#include "form/PopupControls.h"
#include "effects/render/ProcessThread.h"
#include "graphics/SpriteSheet.h"
#include "graphics/WaveStrip.h"
#include "effects/dsp/velPitchShift.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Base/Runtime/MainThread.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Base/Utility/Math.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Rectangle.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/System/PowerManager.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/MessageBox.h"
#include "Osp/Ui/Controls/Popup.h"

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::System;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

/// Each of the popup's buttons raises its action on `listener`.
template <std::size_t N>
void WireButtons(Popup* popup, const PopupButton (&wiring)[N], IActionEventListener& listener) {
  // An entry that the popup does not yield as a Button is passed over, and the remaining ones are
  // still wired.
  for (const PopupButton& b : wiring) {
    if (Button* button = PopupControl<Button>(popup, b.name)) {
      button->SetActionId(b.actionId);
      button->AddActionEventListener(listener);
    }
  }
}

}  // namespace

FMainForm::FMainForm() {}

FMainForm::~FMainForm() {}

bool FMainForm::Initialize() {
  Form::Construct(String(kMainFormLayout));
  return true;
}

result FMainForm::OnInitializing() {
  drawing = new DrawingClass(String("/Res/sprite.png"));
  // The rate 22050 here, in audioOut's Prepare below and in kSoundCapacity (30 * 22050 = 661500)
  // describes the same sound, so a change to one needs the others.
  pitchShift = new velPitchShift(512, 4, 22050.0f);
  // sizeof gives the whole block, 16384 floats or 65536 bytes, only because shiftIn and shiftOut
  // are member arrays; with pointers it would clear a few bytes.
  std::memset(shiftIn, 0, sizeof shiftIn);
  std::memset(shiftOut, 0, sizeof shiftOut);
  waveReady = false;

  waveCanvas = new Canvas();
  waveCanvas->Construct(Sprites::kWaveStripBackground.screen);
  waveStrip = new WaveStrip();

  audioIn = new AudioIn();
  audioIn->Construct(*this);
  audioOut = new AudioOut();
  audioOut->Construct(*this);
  audioOut->Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050);
  audioOut->SetVolume(50);

  playBuffer1 = new ByteBuffer();
  // 65536 bytes hold 32768 samples of 16-bit mono, about 1.49 s at 22050 Hz, which is the time one
  // block plays while the other is refilled.
  playBuffer1->Construct(65536);
  playBuffer2 = new ByteBuffer();
  playBuffer2->Construct(65536);
  recBuffer1 = new ByteBuffer();
  recBuffer1->Construct(16384);
  recBuffer2 = new ByteBuffer();
  recBuffer2->Construct(16384);

  recording = new Buffer<double>();
  // The three buffers need equal capacity, since EndRecording swaps `capture` with `recording`.
  // Each takes 661500 * 8 = 5292000 bytes for the life of the form.
  recording->Construct(kSoundCapacity);
  processed = new Buffer<double>();
  processed->Construct(kSoundCapacity);
  capture = new Buffer<double>();
  capture->Construct(kSoundCapacity);

  InitSrcBandPassFilter(kHighPassHz, kHighPassDamping, kLowPassHz, kLowPassDamping);

  CreateButtons();

  isPlaying = false;
  isRecording = false;
  hasRecording = false;
  effect = 0;
  effectBeforeCapture = 0;
  pressedButton = -1;
  // OnTerminating joins and deletes whatever this points to, so it has to be null while no render
  // exists.
  processThread = nullptr;

  progressPopup = new Popup();
  progressPopup->Construct(String(ProgressPopup::kLayout));
  AddTouchEventListener(*this);
  timer = new Timer();
  timer->Construct(*this);
  tickCount = 0;

  // The level is derived from the device volume in single precision: 50 gives 2.5f, rounded to 3.
  float level = static_cast<float>(audioOut->GetVolume()) / 100.0f * 5.0f;
  // Only the field is rounded; the device keeps the 50 set above until a later command changes it.
  volume = static_cast<int>(Utility::Math::Round(level));
  volumePanelOpen = false;

  aboutPopup = new Popup();
  aboutPopup->Construct(String(AboutPopup::kLayout));
  WireButtons(aboutPopup, kAboutPopupButtons, *this);

  savePopup = new Popup();
  savePopup->Construct(String(SavePopup::kLayout));
  WireButtons(savePopup, kSavePopupButtons, *this);

  AddKeyEventListener(*this);
  return E_SUCCESS;
}

result FMainForm::OnTerminating() {
  PowerManager::KeepScreenOnState(false, true);

  // A render still running owns recording, processed and the shifter: wait for its end, and drop its
  // notifications not yet applied, before anything it uses or reports to is released.
  if (processThread) {
    // Join comes first because a render still running could post again after a discard. The main
    // thread can wait here without a deadlock, as the render posts its events without waiting for
    // them to be applied.
    processThread->Join();
    MainThread::DiscardPosts(processThread);
    delete processThread;
    processThread = nullptr;
  }

  // The audio devices go before the playback and capture blocks, so neither device outlives the
  // memory it works with.
  if (audioIn) delete audioIn;
  if (audioOut) delete audioOut;
  if (pitchShift) delete pitchShift;
  if (playBuffer1) delete playBuffer1;
  if (playBuffer2) delete playBuffer2;
  if (recBuffer1) delete recBuffer1;
  if (recBuffer2) delete recBuffer2;
  if (recording) delete recording;
  if (processed) delete processed;
  if (capture) delete capture;
  if (progressPopup) delete progressPopup;
  if (waveCanvas) delete waveCanvas;
  if (waveStrip) delete waveStrip;
  if (buttons) {
    // Passing true deletes the button objects as well; deleting the list alone would leave them
    // allocated.
    buttons->RemoveAll(true);
    delete buttons;
  }
  if (drawing) delete drawing;
  if (timer) delete timer;
  if (aboutPopup) delete aboutPopup;
  if (savePopup) delete savePopup;
  // With every pointer null again, a repeated call would fail each test above and release nothing
  // twice.
  audioIn = nullptr;
  audioOut = nullptr;
  pitchShift = nullptr;
  playBuffer1 = playBuffer2 = recBuffer1 = recBuffer2 = nullptr;
  recording = processed = capture = nullptr;
  progressPopup = aboutPopup = savePopup = nullptr;
  waveCanvas = nullptr;
  waveStrip = nullptr;
  buttons = nullptr;
  drawing = nullptr;
  timer = nullptr;
  return E_SUCCESS;
}

void FMainForm::AppInterupt() {
  if (isRecording) {
    waveReady = false;
    AbandonCapture();
  }
  // Playback is ended, not paused: no position is kept, and the next play command starts
  // `processed` from its first sample.
  if (isPlaying) {
    timer->Cancel();
    audioOut->Stop();
    isPlaying = false;
    PowerManager::KeepScreenOnState(false, true);
    RequestRedraw(true);
  }
}

void FMainForm::AbandonCapture() {
  // Without this the countdown would run on, and its end raises kRecord, which on an idle form
  // starts a new capture.
  timer->Cancel();
  isRecording = false;
  // The forecast holds filter states for this capture's samples only, so it must not carry over to
  // the next capture.
  captureForecast = nullptr;
  audioIn->Reset();
  audioIn->Unprepare();
  // The abandoned capture is in `capture` alone: `recording` and `processed` (with its rendered effect)
  // are as the record command found them, and so is `effect` again.
  effect = effectBeforeCapture;
  PowerManager::KeepScreenOnState(false, true);
  RequestRedraw(true);
}

void FMainForm::ShowMessage(const String& title, const String& text) {
  MessageBox box;
  box.Construct(title, text, MSGBOX_STYLE_OK, 10000);
  // The result is ignored because OK and the time-out lead to the same place. The box can be a
  // local, since ShowAndWait returns only once it is closed.
  int modalResult = 0;
  box.ShowAndWait(modalResult);
}

void FMainForm::OnAudioOutReleased(AudioOut&) {}
void FMainForm::OnAudioInInterrupted() {}
void FMainForm::OnAudioInReleased() {}
