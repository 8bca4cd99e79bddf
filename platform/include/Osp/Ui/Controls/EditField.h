#pragma once
// A one-line text field. Tapping it gives it the focus (text input on; a cursor is shown at the
// insertion point); typing inserts committed UTF-8 text at the cursor, Backspace / Delete remove one
// whole character, Left / Right / Home / End move the cursor. Text beyond the length limit (in
// characters) is not taken. Losing the focus (popup hidden, another control tapped, Tab) turns text
// input off.
// Ctrl+A selects the whole text (drawn selected): typing then replaces it, Backspace or Delete remove
// it; Left / Home and Right / End put the cursor at its start or end, a tap where it lands, and the
// selection is gone, as it is when the focus leaves or the text is set.

#include "Osp/Ui/Control.h"

namespace Osp { namespace Ui { namespace Controls {

class EditField : public Control {
 public:
  EditField();

  /// Sets the text, cut to the length limit; the cursor goes to the end. E_INVALID_ARG when the text
  /// was longer than the limit (the cut text is still set).
  Base::result SetText(const Base::String& text);
  Base::String GetText() const { return text_; }
  int GetTextLength() const { return text_.GetLength(); }
  /// Maximum number of characters, at least 1; the text is cut when it is longer.
  Base::result SetLimitLength(int limitLength);
  int GetLimitLength() const { return limit_; }
  /// The insertion point, 0..GetTextLength().
  int GetCursorPosition() const { return cursor_; }
  /// Whether some text is selected (characters GetSelectionStart() .. GetSelectionEnd() - 1).
  bool HasSelection() const { return selectionEnd_ > selectionStart_; }
  int GetSelectionStart() const { return selectionStart_; }
  int GetSelectionEnd() const { return selectionEnd_; }

  // ---- framework hooks ----
  void PaintTo(Graphics::Canvas& screen, int originX, int originY) override;
  bool HandleTouch(TouchStatus status, int x, int y) override;
  bool HandleKey(KeyCode key) override;
  bool HandleText(const char* utf8) override;
  void SetFocused(bool focused) override;
  bool IsFocusable() const override { return IsEnabled(); }

 private:
  Base::String text_;
  int limit_ = 64;
  int cursor_ = 0;
  int scrollX_ = 0;  ///< horizontal scroll of the text in pixels, kept by the skin
  /// The selection, character indexes with start <= end <= length; none when equal.
  int selectionStart_ = 0;
  int selectionEnd_ = 0;

  void ClearSelection() { selectionStart_ = selectionEnd_ = 0; }
  /// Removes the selected characters; the cursor goes where they were.
  void DeleteSelection();
};

}}}  // namespace Osp::Ui::Controls
