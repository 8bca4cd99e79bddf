/*
 * Binds references to the form's fields once, in the constructor, so reading a member gives the
 * form's current value and assigning to it changes the form itself. The two methods pass straight
 * through to the form's own handlers. Nothing is owned here, and the object must not outlive its
 * form.
 */
#pragma once
// Reads and sets the state fields of a running FMainForm for the headless tests, the way the form's own
// commands would leave them. Main thread, between events.

#include "form/FMainForm.h"

class FMainFormTestAccess {
 public:
  // In the initializers the name form means the parameter, which hides the member of the same
  // name.
  explicit FMainFormTestAccess(FMainForm& form)
      : form(form),
        buttons(form.buttons),
        pressedButton(form.pressedButton),
        audioOut(form.audioOut),
        audioIn(form.audioIn),
        processThread(form.processThread),
        progressPopup(form.progressPopup),
        waveCanvas(form.waveCanvas),
        waveReady(form.waveReady),
        isPlaying(form.isPlaying),
        isRecording(form.isRecording),
        effect(form.effect),
        hasRecording(form.hasRecording),
        volume(form.volume),
        volumePanelOpen(form.volumePanelOpen),
        tickCount(form.tickCount),
        timer(form.timer),
        aboutPopup(form.aboutPopup),
        savePopup(form.savePopup),
        peak(form.peak),
        recording(form.recording),
        processed(form.processed),
        capture(form.capture) {}

  FMainForm& form;
  // The pointers are held by reference too: when the form replaces or clears one, the test sees
  // the new pointer rather than a stale copy.
  Osp::Base::Collection::ArrayList*& buttons;
  int& pressedButton;
  Osp::Media::AudioOut*& audioOut;
  Osp::Media::AudioIn*& audioIn;
  ProcessThread*& processThread;
  Osp::Ui::Controls::Popup*& progressPopup;
  Osp::Graphics::Canvas*& waveCanvas;
  bool& waveReady;
  bool& isPlaying;
  bool& isRecording;
  int& effect;
  bool& hasRecording;
  int& volume;
  bool& volumePanelOpen;
  int& tickCount;
  Osp::Base::Runtime::Timer*& timer;
  Osp::Ui::Controls::Popup*& aboutPopup;
  Osp::Ui::Controls::Popup*& savePopup;
  double& peak;
  Osp::Base::Buffer<double>*& recording;
  Osp::Base::Buffer<double>*& processed;
  Osp::Base::Buffer<double>*& capture;

  // Both calls run the handler at once on the calling thread, without going through the session's
  // event queue.
  void EndRecording() { form.EndRecording(); }
  void OnAudioInBufferIsFilled(Osp::Base::ByteBuffer* block) { form.OnAudioInBufferIsFilled(block); }
};
