/*
 * Shows a modal message box and blocks until it is answered, times out or the application quits.
 * Construct stores the texts, style and timeout and must succeed first; ShowAndWait then lays the
 * box out through Skin, lends it to Screen for drawing and reads host events in a loop of its own.
 */
#include "Osp/Ui/Controls/MessageBox.h"

#include "Osp/Graphics/Rectangle.h"
#include "Osp/Ui/KeyCode.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/Screen.h"

namespace Osp { namespace Ui { namespace Controls {

MessageBox::MessageBox() = default;

MessageBox::~MessageBox() = default;

Base::result MessageBox::Construct(const Base::String& title, const Base::String& text, MessageBoxStyle style,
                                   unsigned long timeoutMs) {
  // Both checks come before the first assignment, so a refused call leaves an earlier construction
  // as it was. A box without a button must have a timeout.
  if (style != MSGBOX_STYLE_OK && style != MSGBOX_STYLE_NONE) return Base::E_INVALID_ARG;
  if (style == MSGBOX_STYLE_NONE && timeoutMs == 0) return Base::E_INVALID_ARG;
  title_ = title;
  text_ = text;
  style_ = style;
  timeoutMs_ = timeoutMs;
  constructed_ = true;
  return Base::E_SUCCESS;
}

Base::result MessageBox::ShowAndWait(int& modalResult) {
  host::Host* h = host::Host::Get();
  // `showing_` refuses a second call while the first still waits. `modalResult` is written only on
  // success.
  if (!constructed_ || showing_ || !h) return Base::E_INVALID_STATE;
  showing_ = true;
  platform::Screen& screen = platform::Screen::Instance();
  platform::EventLoop& loop = platform::EventLoop::Instance();

  // The box lives on this stack frame and Screen keeps only its address, so each way out of the
  // loop must lead to PopBox.
  platform::Screen::Box box;
  box.layout = Skin::LayoutMessageBox(Graphics::Rectangle(0, 0, host::kScreenWidth, host::kScreenHeight), title_, text_);
  box.title = title_;
  box.hasButton = style_ == MSGBOX_STYLE_OK;
  // The box goes over the form as it stands now, not as it was last drawn.
  screen.DrawFormBeforeOverlay();
  screen.PushBox(&box);
  screen.PresentNow();
  h->NoteMessageBox(title_.ToUtf8().c_str(), text_.ToUtf8().c_str());

  const std::int64_t deadline = timeoutMs_ > 0 ? h->NowMs() + static_cast<std::int64_t>(timeoutMs_) : -1;
  // The answer that a timeout or a quit leaves standing.
  int answer = MSGBOX_RESULT_CLOSE;
  bool fingerDown = false;
  bool done = false;
  // Serves only the box: posts, timers and device events wait in the queue; lifecycle input is put
  // back into the queue for after the box.
  while (!done) {
    int wait = -1;
    if (deadline >= 0) {
      // The wait is worked out anew each round, so events do not prolong the box: with a deadline
      // of 8000, a round at 6200 waits 1800 ms at most.
      const std::int64_t left = deadline - h->NowMs();
      if (left <= 0) break;
      wait = static_cast<int>(left);
    }
    host::InputEvent event;
    if (!h->WaitEvent(event, wait)) continue;
    const bool onOk = box.hasButton && box.layout.okButton.Contains(Graphics::Point(event.x, event.y));
    switch (event.type) {
      case host::InputType::TouchPressed:
        fingerDown = true;
        box.okPressed = onOk;
        screen.PresentNow();
        break;
      case host::InputType::TouchMoved:
        // Redrawn only when the finger crosses the button's edge. Sliding off lets the button go,
        // sliding back on holds it again.
        if (fingerDown && box.okPressed != onOk) {
          box.okPressed = onOk;
          screen.PresentNow();
        }
        break;
      case host::InputType::TouchReleased:
        // Needs a press seen by this loop, so letting go of a finger that was down before the box
        // opened does not answer it.
        if (fingerDown && box.okPressed && onOk) {
          answer = MSGBOX_RESULT_OK;
          done = true;
        }
        fingerDown = false;
        box.okPressed = false;
        break;
      case host::InputType::KeyPressed:
        if (event.key == KEY_ENTER || event.key == KEY_ESC) {
          answer = MSGBOX_RESULT_OK;
          done = true;
        }
        break;
      case host::InputType::Quit:
        loop.RequestQuit();
        done = true;
        break;
      case host::InputType::Background:
      case host::InputType::Foreground:
        loop.PostInput(event);
        break;
      case host::InputType::ScaleChanged:
        screen.PresentNow();  // the form drawn again at the new scale, the box over it
        break;
      default:
        break;
    }
  }
  // Taken off before the last frame, which would otherwise still show the box.
  screen.PopBox(&box);
  screen.PresentNow();
  showing_ = false;
  modalResult = answer;
  return Base::E_SUCCESS;
}

}}}  // namespace Osp::Ui::Controls
