/*
 * Redraws one terminal line by returning to its start, and tells the interruption code whether a
 * line is standing there.
 */
#include "app/render/ProgressLine.h"

#include <cstdio>

#include "app/render/Interruption.h"

void ProgressLine::Show(const char* stage, double fraction) {
  if (!on_) return;
  // Rounds to the nearest whole percent: 0.376 becomes 38.1 and is cut to 38.
  int percent = static_cast<int>(fraction * 100.0 + 0.5);
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (stage == lastStage_ && percent == lastPercent_) return;
  lastStage_ = stage;
  lastPercent_ = percent;
  // The program's own stderr, also while the sound libraries' is silenced.
  dprintf(interruption::MessageFd(), "\r%s: %-24s %3d%%", program_, stage, percent);
  shown_ = true;
  interruption::SetLineShown(true);
}

void ProgressLine::Clear() {
  if (on_ && shown_) dprintf(interruption::MessageFd(), "\r\033[K");
  shown_ = false;
  interruption::SetLineShown(false);
}
