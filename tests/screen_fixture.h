#pragma once
// The form's tests of the screen and of touch: the whole application on the headless backend
// (FormFixture), driven by a finger at screen points, speech into the microphone and time passing,
// the way a user brings it into each state.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Osp/Ui/Controls/Popup.h"
#include "support/FormFixture.h"
#include "support/SpeechSignal.h"

namespace screen {

// A point well inside each button's touch area, in screen pixels.
struct ScreenPoint {
  int x, y;
};
constexpr ScreenPoint kRecord{38, 74};
constexpr ScreenPoint kPlay{38, 316};
constexpr ScreenPoint kSave{198, 320};
constexpr ScreenPoint kAbout{194, 375};
constexpr ScreenPoint kHighPitch{41, 187};
constexpr ScreenPoint kLowPitch{119, 187};
constexpr ScreenPoint kRobotVoice{197, 187};
constexpr ScreenPoint kVolume{124, 320};
// The volume panel's entries, 30 pixels apart from level 5 at the top.
constexpr ScreenPoint kLevel5{124, 152};
constexpr ScreenPoint kLevel4{124, 182};
constexpr ScreenPoint kLevel3{124, 212};
constexpr ScreenPoint kLevel2{124, 242};
constexpr ScreenPoint kLevel1{124, 272};
// On no button at all.
constexpr ScreenPoint kEmpty{20, 20};

class ScreenFixture : public FormFixture {
 protected:
  void Tap(ScreenPoint p) { App().Tap(p.x, p.y); }
  void Press(ScreenPoint p) { App().Press(p.x, p.y); }
  void Move(ScreenPoint p) { App().Move(p.x, p.y); }
  void Release(ScreenPoint p) { App().Release(p.x, p.y); }

  /// Speech into the microphone for `seconds`; the virtual clock (and the countdown) follows.
  void Speak(double seconds) {
    const std::vector<double> speech =
        speech::MakeSpeechSignal(static_cast<int>(seconds * speech::kSampleRate));
    std::vector<std::int16_t> pcm(speech.size());
    for (std::size_t i = 0; i < speech.size(); ++i) pcm[i] = static_cast<std::int16_t>(speech[i] * 32767.0);
    App().FeedMicrophone(pcm.data(), static_cast<int>(pcm.size()));
  }
  /// A finished recording made by the finger: tap record, speak, tap record, normalisation done.
  void MakeRecording(double seconds) {
    Tap(kRecord);
    ASSERT_TRUE(State().isRecording);
    Speak(seconds);
    Tap(kRecord);
    ASSERT_TRUE(App().WaitForThreads());
    ASSERT_FALSE(State().isRecording);
    ASSERT_TRUE(State().hasRecording);
  }
  /// Taps an effect selector and lets the render finish.
  void ApplyEffect(ScreenPoint selector) {
    Tap(selector);
    ASSERT_TRUE(App().WaitForThreads());
  }

  static bool Shown(const Osp::Ui::Controls::Popup* popup) { return popup != nullptr && popup->GetShowState(); }
};

}  // namespace screen
