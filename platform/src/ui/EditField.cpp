/*
 * Edits a text with a cursor and a selection. Positions count characters in text_: cursor_ lies
 * between 0 and the length, and the selection runs from selectionStart_ up to but not including
 * selectionEnd_. Keys move the cursor or delete, HandleText inserts at the cursor, and both ask
 * for a new composition through Changed. limit_ caps the length, and what goes beyond it is
 * dropped.
 */
#include "Osp/Ui/Controls/EditField.h"

#include "Osp/Graphics/Rectangle.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/Skin.h"

namespace Osp { namespace Ui { namespace Controls {

namespace {

/// Marks that combine with the character before them: removed together with it.
bool IsCombining(Base::mchar c) {
  // The zero-width joiner and the variation selectors count too, since they have no shape of their
  // own.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

void Changed() { platform::EventLoop::Instance().RequestCompose(); }

}  // namespace

EditField::EditField() = default;

Base::result EditField::SetText(const Base::String& text) {
  const bool fits = text.GetLength() <= limit_;
  // An overlong text is cut, not refused: with a limit of 5, "abcdefg" leaves "abcde", and
  // E_INVALID_ARG tells the caller.
  text_ = fits ? text : text.SubString(0, limit_);
  cursor_ = text_.GetLength();
  ClearSelection();
  Changed();
  return fits ? Base::E_SUCCESS : Base::E_INVALID_ARG;
}

Base::result EditField::SetLimitLength(int limitLength) {
  if (limitLength < 1) return Base::E_INVALID_ARG;
  limit_ = limitLength;
  // The text is cut first, since the cursor and selection are then clamped to its new length. With
  // a selection from 5 to 7 and a new length of 4, the end would lie before the start, so the
  // selection is cleared.
  if (text_.GetLength() > limit_) text_ = text_.SubString(0, limit_);
  if (cursor_ > text_.GetLength()) cursor_ = text_.GetLength();
  if (selectionEnd_ > text_.GetLength()) selectionEnd_ = text_.GetLength();
  if (selectionStart_ > selectionEnd_) ClearSelection();
  return Base::E_SUCCESS;
}

void EditField::PaintTo(Graphics::Canvas& screen, int originX, int originY) {
  Skin::DrawEditField(screen, Graphics::Rectangle(originX, originY, GetWidth(), GetHeight()), text_, cursor_,
                      IsFocused(), true, scrollX_, selectionStart_, selectionEnd_);
}

bool EditField::HandleTouch(TouchStatus status, int x, int y) {
  (void)y;
  if (!IsEnabled()) return true;
  if (status == TOUCH_PRESSED) {
    ClearSelection();
    // x is relative to the field, so the rectangle starts at 0 and not at the field's place in its
    // container.
    cursor_ = Skin::EditFieldIndexAt(Graphics::Rectangle(0, 0, GetWidth(), GetHeight()), text_, scrollX_, x);
    if (cursor_ < 0) cursor_ = 0;
    if (cursor_ > text_.GetLength()) cursor_ = text_.GetLength();
    Changed();
  }
  return true;
}

void EditField::DeleteSelection() {
  const int length = text_.GetLength();
  text_ = text_.SubString(0, selectionStart_) + text_.SubString(selectionEnd_, length - selectionEnd_);
  // The old cursor may lie past the end of the shortened text, so it goes to where the selection
  // began.
  cursor_ = selectionStart_;
  ClearSelection();
}

bool EditField::HandleKey(KeyCode key) {
  if (!IsEnabled()) return false;
  if (key == KEY_CTRL_A) {
    selectionStart_ = 0;
    selectionEnd_ = text_.GetLength();
    cursor_ = selectionEnd_;
    Changed();
    return true;
  }
  if (HasSelection()) {
    switch (key) {
      case KEY_BACKSPACE:
      case KEY_DELETE:
        DeleteSelection();
        break;
      case KEY_LEFT:
      case KEY_HOME:
        // An arrow only drops the selection and takes no further step: from a selection of 2 to 5,
        // Left gives 2 and Right gives 5.
        cursor_ = key == KEY_HOME ? 0 : selectionStart_;
        ClearSelection();
        break;
      case KEY_RIGHT:
      case KEY_END:
        cursor_ = key == KEY_END ? text_.GetLength() : selectionEnd_;
        ClearSelection();
        break;
      default:
        return false;
    }
    Changed();
    return true;
  }
  const int length = text_.GetLength();
  switch (key) {
    case KEY_BACKSPACE: {
      if (cursor_ == 0) return true;
      // One whole character: the base and the marks that follow it.
      int start = cursor_ - 1;
      const std::u32string& chars = text_.Chars();
      while (start > 0 && IsCombining(chars[start])) --start;
      // With "e" and a combining accent before the cursor at 2, start goes from 1 to 0 and both
      // are removed.
      text_ = text_.SubString(0, start) + text_.SubString(cursor_, length - cursor_);
      cursor_ = start;
      break;
    }
    case KEY_DELETE: {
      if (cursor_ >= length) return true;
      int end = cursor_ + 1;
      const std::u32string& chars = text_.Chars();
      while (end < length && IsCombining(chars[end])) ++end;
      text_ = text_.SubString(0, cursor_) + text_.SubString(end, length - end);
      break;
    }
    case KEY_LEFT:
      // Steps over marks as well, so that the cursor doesn't stop between a base and its mark.
      if (cursor_ > 0) --cursor_;
      while (cursor_ > 0 && IsCombining(text_.Chars()[cursor_])) --cursor_;
      break;
    case KEY_RIGHT:
      if (cursor_ < length) ++cursor_;
      while (cursor_ < length && IsCombining(text_.Chars()[cursor_])) ++cursor_;
      break;
    case KEY_HOME:
      cursor_ = 0;
      break;
    case KEY_END:
      cursor_ = length;
      break;
    default:
      return false;
  }
  Changed();
  return true;
}

bool EditField::HandleText(const char* utf8) {
  if (!IsEnabled()) return false;
  const Base::String typed(utf8);
  Base::String taken;
  // Typed text replaces the selection: its characters make room.
  int room = limit_ - text_.GetLength() + (selectionEnd_ - selectionStart_);
  for (Base::mchar c : typed.Chars()) {
    if (c < 0x20 || c == 0x7F) continue;  // control characters are not text
    // With a limit of 10 and 9 characters, 3 of them selected, room starts at 4; typed text beyond
    // it is dropped.
    if (room <= 0) break;
    taken.Append(c);
    --room;
  }
  // Nothing usable was typed, so the selection stays.
  if (taken.IsEmpty()) return true;
  if (HasSelection()) DeleteSelection();
  const int length = text_.GetLength();
  text_ = text_.SubString(0, cursor_) + taken + text_.SubString(cursor_, length - cursor_);
  cursor_ += taken.GetLength();
  Changed();
  return true;
}

void EditField::SetFocused(bool focused) {
  const bool was = IsFocused();
  Control::SetFocused(focused);
  if (!focused) ClearSelection();
  if (was != focused) {
    // Only on a real change. Container takes the focus from the old field before it gives it to
    // the new one, so a move between two fields ends with the host's text input on.
    if (host::Host* h = host::Host::Get()) h->SetTextInput(focused);
    Changed();
  }
}

}}}  // namespace Osp::Ui::Controls
