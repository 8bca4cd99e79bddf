#pragma once
// A modal message with a title, a text and (style OK) one OK button. ShowAndWait shows it above
// everything and runs a nested loop that serves only the box until OK is tapped, Enter or Escape is
// pressed, or the time-out passes on the host clock. Events for anything else wait in the queue and
// run after the box has closed; closing the window during the box closes it and then ends the
// application.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Ui { namespace Controls {

enum MessageBoxStyle {
  MSGBOX_STYLE_NONE = 0,  ///< no button: closes by key or time-out only
  MSGBOX_STYLE_OK = 1,
};

enum MessageBoxModalResult {
  MSGBOX_RESULT_CLOSE = 0,  ///< time-out, or the application ended
  MSGBOX_RESULT_OK = 1,     ///< OK tapped, Enter or Escape
};

class MessageBox : public Base::Object {
 public:
  MessageBox();
  ~MessageBox() override;

  /// `timeoutMs` 0: no time-out (only for style OK). E_INVALID_ARG for another style or style NONE
  /// without a time-out.
  Base::result Construct(const Base::String& title, const Base::String& text, MessageBoxStyle style,
                         unsigned long timeoutMs = 0);
  /// Main thread. Blocks until the box closes; `modalResult` is one of MessageBoxModalResult.
  /// E_INVALID_STATE before Construct or when called while this box is already shown.
  Base::result ShowAndWait(int& modalResult);

  Base::String GetTitleText() const { return title_; }
  Base::String GetText() const { return text_; }
  MessageBoxStyle GetStyle() const { return style_; }
  unsigned long GetTimeout() const { return timeoutMs_; }

 private:
  Base::String title_;
  Base::String text_;
  MessageBoxStyle style_ = MSGBOX_STYLE_OK;
  unsigned long timeoutMs_ = 0;
  bool constructed_ = false;
  bool showing_ = false;
};

}}}  // namespace Osp::Ui::Controls
