// Effect runs: starting a render thread behind the progress popup, and applying the render's
// notifications on the main thread.

#include "form/FMainForm.h"

#include "form/PopupControls.h"
#include "effects/render/ProcessThread.h"
#include "Osp/Ui/Controls/Label.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/Controls/Progress.h"

using namespace Osp::Base;
using namespace Osp::Ui::Controls;

// Used by both effect runs and EndRecording. A control that can't be found is skipped, and the
// popup still opens.
void FMainForm::ShowProgressPopup(const String& text) {
  Label* label = PopupControl<Label>(progressPopup, ProgressPopup::kText);
  Progress* bar = PopupControl<Progress>(progressPopup, ProgressPopup::kBar);
  if (label) {
    label->SetText(text);
    label->Draw();
    label->Show();
  }
  if (bar) {
    bar->SetValue(0);
    bar->SetRange(0, 100);
  }
  progressPopup->SetShowState(true);
  progressPopup->Show();
}

// Returns as soon as the thread is started; progress and completion come back through
// ProcessThreadCallback, whose event 4 joins and deletes the thread.
void FMainForm::ProcSound(float pitchFactor) {
  ShowProgressPopup("Processing sound");

  processThread = new ProcessThread(22050, 16384);
  processThread->Construct();
  processThread->pitchFactor = pitchFactor;
  // `effect` must already be set by the caller: 3 gives mode 3, while 1 and 2 share mode 2 and
  // differ only in pitchFactor (1.7 and 0.7).
  processThread->mode = effect == 3 ? 3 : 2;
  processThread->Start();
}

void FMainForm::ProcessThreadCallback(int event, int value, int maximum) {
  Progress* bar = PopupControl<Progress>(progressPopup, ProgressPopup::kBar);
  Label* label = PopupControl<Label>(progressPopup, ProgressPopup::kText);
  switch (event) {
    case 1:
      if (label) {
        label->SetText("Processing sound");
        label->Draw();
        label->Show();
      }
      if (bar) {
        bar->SetValue(value);
        bar->SetRange(value, maximum);
        bar->Draw();
        bar->Show();
      }
      break;

    case 2:
      // The bar moves only in steps of more than 5 percent.
      if (bar) {
        int current = bar->GetValue();
        // Compared with the value last shown, not the last reported: with the bar at 10, reports
        // of 5 to 15 are skipped and 16 is drawn.
        if (value > current + 5 || value < current - 5) {
          bar->SetValue(value);
          bar->Draw();
          bar->Show();
        }
      }
      break;

    case 4: {
      if (label) {
        label->SetText("Done");
        label->Draw();
        label->Show();
      }
      if (bar) {
        int minValue = 0, maxValue = 0;
        // Event 2 may have left the bar short of its end, so it is filled from its own range.
        bar->GetRange(minValue, maxValue);
        bar->SetValue(maxValue);
        bar->Draw();
        bar->Show();
      }
      progressPopup->SetShowState(false);
      RequestRedraw(true);
      // Event 4 is the render's last notification; the thread ends right after raising it.
      if (processThread) {
        // Join waits until the thread has ended, so the delete can't pull the object from under
        // it.
        processThread->Join();
        delete processThread;
        processThread = nullptr;
      }
      break;
    }

    default:
      break;
  }
}

// EndRecording swaps `recording` with `capture`, so a reference kept across a new recording would
// name the wrong buffer.
Buffer<double>& FMainForm::EffectSource() { return *recording; }

// FillPlayBlock reads this same buffer, so a render is played without a copy.
Buffer<double>& FMainForm::EffectOutput() { return *processed; }

IEffectTarget::ShiftBlocks FMainForm::EffectShiftBlocks() {
  ShiftBlocks blocks;
  blocks.shifter = pitchShift;
  blocks.in = shiftIn;
  blocks.out = shiftOut;
  blocks.capacity = kShiftBlock;
  return blocks;
}
