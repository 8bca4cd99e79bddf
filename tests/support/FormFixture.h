#pragma once
// The whole application on a headless session, for the form's tests: a temporary --root folder, the
// source tree's resources (or a test's own copy), the app started through Zanifon_WQ, message boxes
// answered at once and recorded. Commands go straight to the form's dispatch, as a button would send
// them; the microphone, the clock and the loudspeaker are the headless host's.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "form/ActionIds.h"
#include "form/FMainForm.h"
#include "platform/harness/AppSession.h"
#include "support/FormTestAccess.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/Ui/Controls/Popup.h"
#include "support/TempFolder.h"

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Starts the app with the storage places below `root_` and "/Res" at `resourceDir` (the source
  /// tree's res/ when empty). SetUp does it with the defaults unless `startInSetUp_` was cleared.
  void StartApp(const std::string& resourceDir = "");
  /// Terminates the app (teardown of the form included).
  void StopApp();

  FMainForm& Form();
  FMainFormTestAccess& State() { return *state_; }
  harness::HeadlessApp& App() { return session_->App(); }
  harness::AppSession& Session() { return *session_; }

  /// Raises `actionId` (ActionIds.h) on the form as a button would, then runs until idle.
  void Command(int actionId);
  /// Raises `actionId` without running the queue afterwards: whatever the command started (a render
  /// thread's notifications, a redraw) waits until the test lets the app run, so the state just after
  /// the command can be checked however fast the render is.
  void CommandOnly(int actionId);
  /// Records: ActionId::kRecord, the samples spoken into the microphone, ActionId::kRecord.
  void Record(const std::vector<std::int16_t>& samples);
  /// Puts a finished recording in place, as EndRecording leaves it: both buffers hold `sound`.
  void SetSound(const std::vector<double>& sound);
  /// Titles and texts of the message boxes shown so far, "title|text".
  std::vector<std::string> Boxes() const;
  /// Forgets the boxes shown so far (they stay in the host's record; this moves the mark).
  void MarkBoxes() { boxMark_ = App().MessageBoxes().size(); }

  /// The samples of a sound buffer from 0 to its limit.
  static std::vector<double> Samples(const Osp::Base::Buffer<double>& buffer);
  /// A sine tone of `count` samples at `hz`, peak `amplitude` (16-bit units).
  static std::vector<std::int16_t> Tone(int count, double hz, double amplitude);

  /// Host paths below the temporary root.
  std::string HostPath(const std::string& relative) const { return root_ + "/" + relative; }

  TempFolder folder_;
  std::string root_;
  /// The --card folder of the next StartApp; empty: no card beyond the root's Storagecard.
  std::string cardDir_;
  bool startInSetUp_ = true;
  /// Whether StartApp's app finds a loudspeaker to open (HeadlessHost::SetPlaybackAvailable).
  bool loudspeakerAtStart_ = true;

 private:
  std::unique_ptr<harness::AppSession> session_;
  std::unique_ptr<FMainFormTestAccess> state_;
  size_t boxMark_ = 0;
};
