#pragma once
// Every action id the main form answers in OnActionPerformed: raised by its on-screen buttons when
// released, by the popups' buttons, by the side keys (as a volume level) and by the form itself (the
// countdown's end raises kRecord). Any other id changes nothing.

namespace ActionId {

/// Starts playback of the processed sound, or stops the one running.
constexpr int kPlay = 102;
/// Starts a 30-second capture, or ends the one running.
constexpr int kRecord = 103;
/// Writes the working file and opens the save popup.
constexpr int kSave = 104;
/// Opens or closes the volume panel.
constexpr int kVolumePanel = 106;
/// Opens the about popup.
constexpr int kAbout = 107;
/// The effect selectors: each renders the recording with its effect.
constexpr int kHighPitch = 111;
constexpr int kLowPitch = 112;
constexpr int kRobotVoice = 114;
/// The about popup's OK button.
constexpr int kAboutClose = 113;
/// The volume levels 1 to 5 (the panel's entries and the side keys): sets the device volume and
/// closes the panel.
constexpr int kVolumeLevel1 = 121;
constexpr int kVolumeLevel5 = 125;
/// The save popup's buttons: close without saving, save into the phone's or the card's folder.
constexpr int kSaveClose = 126;
constexpr int kSaveToPhone = 127;
constexpr int kSaveToCard = 128;

/// The id of volume level `level`, 1 to 5.
constexpr int VolumeLevel(int level) { return kVolumeLevel1 - 1 + level; }
/// The level of a volume-level id (kVolumeLevel1 .. kVolumeLevel5).
constexpr int LevelOf(int actionId) { return actionId - (kVolumeLevel1 - 1); }
constexpr bool IsVolumeLevel(int actionId) { return actionId >= kVolumeLevel1 && actionId <= kVolumeLevel5; }

}  // namespace ActionId
