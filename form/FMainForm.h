#pragma once
// The one form of the application and the owner of every object of the system: audio devices, the
// capture and playback blocks, the three whole-sound buffers (the capture, the recording and the
// processed sound), the pitch shifter, the input filter, the sprite drawer, the custom buttons, the
// popups, the countdown timer and the render thread while one runs. Every event reaches it on the
// main thread; the render thread (ProcessThread) sees it only as an IEffectTarget: it reads
// `recording`, uses `pitchShift`, `shiftIn`, `shiftOut` and writes `processed`, and talks back only
// through ProcessThreadCallback, which runs on the main thread.
//
// The constructor and destructor touch no field: OnInitializing creates everything, OnTerminating
// releases everything, each behind a null test.
//
// The class spans several files by concern: FMainForm.cpp (lifecycle, background), Commands,
// Recording, Effects, Playback, Saving, and the screen's Buttons, Drawing and Touch.

#include <memory>

#include "Osp/Base/Buffer.h"
#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Runtime/ITimerEventListener.h"
#include "Osp/Base/String.h"
#include "Osp/Media/IAudioInEventListener.h"
#include "Osp/Media/IAudioOutEventListener.h"
#include "Osp/Ui/IActionEventListener.h"
#include "Osp/Ui/IKeyEventListener.h"
#include "Osp/Ui/ITouchEventListener.h"
#include "Osp/Ui/KeyCode.h"
#include "Osp/Ui/TouchEventInfo.h"
#include "Osp/Ui/Controls/Form.h"
#include "effects/dsp/SrcBandPassFilter.h"
#include "effects/render/IEffectTarget.h"

namespace Osp { namespace Base { class ByteBuffer; } }
class SrcBandPassForecast;
namespace Osp { namespace Base { namespace Collection { class ArrayList; } } }
namespace Osp { namespace Base { namespace Runtime { class Timer; } } }
namespace Osp { namespace Graphics { class Canvas; class Point; } }
namespace Osp { namespace Media { class AudioIn; class AudioOut; } }
namespace Osp { namespace Ui { namespace Controls { class Popup; } } }

class DrawingClass;
class ProcessThread;
class WaveStrip;
class velPitchShift;

class FMainForm : public Osp::Ui::Controls::Form,
                  public Osp::Media::IAudioOutEventListener,
                  public Osp::Media::IAudioInEventListener,
                  public Osp::Ui::ITouchEventListener,
                  public Osp::Base::Runtime::ITimerEventListener,
                  public Osp::Ui::IActionEventListener,
                  public Osp::Ui::IKeyEventListener,
                  public IEffectTarget {
 public:
  /// Samples of each whole-sound buffer: 30 s at 22050 Hz.
  static constexpr int kSoundCapacity = 661500;
  /// Floats in `shiftIn` and `shiftOut`; the render's block size may not exceed it.
  static constexpr int kShiftBlock = 16384;

  FMainForm();
  ~FMainForm() override;

  /// Builds the form from "IDF_FMAINFORM"; always true.
  bool Initialize();

  /// The application went to the background: a running capture is abandoned (the earlier recording
  /// stays as it was), a running playback is stopped. A render is not touched.
  void AppInterupt();

  // ---- recording ----
  /// Called by the record command after it set `tickCount`, started `timer` and set `isRecording`.
  /// When the microphone can't be opened or started, says so and leaves the form idle.
  void StartRecording();
  /// Called by the record command after it cancelled `timer` and cleared `isRecording`: normalises
  /// `capture` in place and into `processed`, swaps it with `recording`, and notes the waveform strip in `waveStrip`, drawn
  /// into `waveCanvas` by the next OnDraw.
  void EndRecording();
  /// Corners in Hz, damping = 1 / Q; overwrites `bandPass` and clears its history.
  void InitSrcBandPassFilter(double hpFreq, double hpDamping, double lpFreq, double lpDamping);
  /// The band-pass filter's settings at initialisation (corners in Hz, dampings), and the scale of a
  /// captured sample before the filter.
  static constexpr double kHighPassHz = 100.0, kHighPassDamping = 5.0;
  static constexpr double kLowPassHz = 5000.0, kLowPassDamping = 10.0;
  static constexpr double kCaptureScale = 0.5;
  /// The samples the running capture receives are known in advance (a file being rendered): `forecast`
  /// holds the filter states they are expected to pass through, from the capture's first sample on.
  /// It lets the capture filter its blocks in pieces side by side; every sample is filtered exactly as
  /// without it. The capture's end (or abandoning it) forgets it, and it must stay until then; null
  /// forgets it at once.
  void ExpectCapture(const SrcBandPassForecast* forecast) { captureForecast = forecast; }

  // ---- effects ----
  /// Shows the progress popup and starts one render thread from `recording` into `processed`:
  /// the robot voice when `effect` is 3, otherwise the pitch shifter with this factor.
  void ProcSound(float pitchFactor);
  /// A notification of the running render, applied on the main thread in the order raised:
  /// 1 start (value, maximum: the bar's range), 2 progress in percent, 4 the end.
  void ProcessThreadCallback(int event, int value, int maximum) override;

  // ---- playback ----
  /// Plays `processed` from its first sample in two alternating blocks and starts the countdown. When
  /// the loudspeaker can't be opened or started, says so and leaves the form ready (not playing).
  void PlaySound();

  // ---- hooks ----
  Osp::Base::result OnInitializing() override;
  Osp::Base::result OnTerminating() override;
  /// Paints the whole screen from the fields (FMainFormDrawing.cpp).
  Osp::Base::result OnDraw() override;

  /// One countdown tick of a recording or playback.
  void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;
  /// Every command of the system, by action id (FMainFormCommands.cpp).
  void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
  void OnAudioOutBufferEndReached(Osp::Media::AudioOut& src) override;
  /// The loudspeaker stopped: a playback ends and the form says so (FMainFormPlayback.cpp).
  void OnAudioOutInterrupted(Osp::Media::AudioOut& src) override;
  void OnAudioOutReleased(Osp::Media::AudioOut& src) override;
  void OnAudioInInterrupted() override;
  void OnAudioInReleased() override;
  void OnAudioInBufferIsFilled(Osp::Base::ByteBuffer* pData) override;
  // Touch and keys (FMainFormTouch.cpp).
  void OnTouchDoublePressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                            const Osp::Ui::TouchEventInfo& touchInfo) override;
  void OnTouchFocusIn(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                      const Osp::Ui::TouchEventInfo& touchInfo) override;
  void OnTouchFocusOut(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                       const Osp::Ui::TouchEventInfo& touchInfo) override;
  void OnTouchLongPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                          const Osp::Ui::TouchEventInfo& touchInfo) override;
  void OnTouchMoved(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                    const Osp::Ui::TouchEventInfo& touchInfo) override;
  void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                      const Osp::Ui::TouchEventInfo& touchInfo) override;
  void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                       const Osp::Ui::TouchEventInfo& touchInfo) override;
  /// The side keys step the volume; the shortcut keys act as a tap on their button (FMainFormTouch.cpp).
  void OnKeyPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
  void OnKeyReleased(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
  void OnKeyLongPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;

  // ---- what the render thread works on (FMainFormEffects.cpp) ----
  /// `recording`.
  Osp::Base::Buffer<double>& EffectSource() override;
  /// `processed`.
  Osp::Base::Buffer<double>& EffectOutput() override;
  /// `pitchShift` with `shiftIn` and `shiftOut`.
  ShiftBlocks EffectShiftBlocks() override;

 private:
  friend class FMainFormTestAccess; // the headless tests read and set the state fields

  /// Creates `buttons` with the 13 on-screen buttons in their fixed order (FMainFormButtons.cpp).
  void CreateButtons();
  /// What lifting a finger from the button with `actionId` would do, when it accepts a tap now: its
  /// action, then the volume panel's closing. Nothing is shown pressed.
  void TapByKey(const Osp::Ui::Control& source, int actionId);
  /// Modal box, one OK button, 10 s time-out; returns when it is closed.
  void ShowMessage(const Osp::Base::String& title, const Osp::Base::String& text);
  /// Gives up a capture (background, microphone failure) without finishing it: the countdown and the
  /// device stop, the screen is released, and `effect` gets back the value it had before the record
  /// command; `recording` and `processed` were never touched by the capture.
  void AbandonCapture();
  /// The "No loudspeaker" message box, saying `text`.
  void ShowNoLoudspeaker(const char* text);
  /// Shows the progress popup with `text`, the bar at 0 of 0..100, repainted at once.
  void ShowProgressPopup(const Osp::Base::String& text);
  /// Fills a playback block with the next samples of `processed`, silence after the last.
  void FillPlayBlock(Osp::Base::ByteBuffer* block);
  // Saving (FMainFormSaving.cpp).
  void SaveCommand(const Osp::Ui::Control& source);
  void SaveClose();
  void SaveAs(bool toCard);

  Osp::Base::Collection::ArrayList* buttons;
  int pressedButton;
  Osp::Media::AudioOut* audioOut;
  Osp::Media::AudioIn* audioIn;
  Osp::Base::ByteBuffer* playBuffer1;
  Osp::Base::ByteBuffer* playBuffer2;
  Osp::Base::ByteBuffer* recBuffer1;
  Osp::Base::ByteBuffer* recBuffer2;
  int nextPlayBlock;
  int drainCount;
  ProcessThread* processThread;
  Osp::Ui::Controls::Popup* progressPopup;
  Osp::Graphics::Canvas* waveCanvas;
  WaveStrip* waveStrip;  ///< the strip noted by EndRecording and not yet drawn into waveCanvas
  bool waveReady;
  DrawingClass* drawing;
  bool isPlaying;
  bool isRecording;
  int effect;
  bool hasRecording;
  int volume;
  bool volumePanelOpen;
  int tickCount;
  Osp::Base::Runtime::Timer* timer;
  Osp::Ui::Controls::Popup* aboutPopup;
  Osp::Ui::Controls::Popup* savePopup;
  double peak;
  SrcBandPassFilter bandPass;
  const SrcBandPassForecast* captureForecast = nullptr;  ///< see ExpectCapture
  velPitchShift* pitchShift;
  Osp::Base::Buffer<double>* recording;
  Osp::Base::Buffer<double>* processed;
  /// What the microphone delivers while a recording runs (kSoundCapacity samples, allocated with the
  /// other two); used only by EndRecording, which normalises it and makes it the recording (the
  /// earlier recording's storage becoming the next `capture`).
  Osp::Base::Buffer<double>* capture;
  /// `effect` as the record command found it when it started the running capture.
  int effectBeforeCapture;
  float shiftIn[kShiftBlock];
  float shiftOut[kShiftBlock];
};
