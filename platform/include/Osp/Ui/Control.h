#pragma once
// The base of every on-screen piece: a named rectangle with show state, enabled state and listeners.
// Bounds are relative to the parent (the screen for forms and popups). Main thread only, except where
// a comment says otherwise.
//
// Drawing model: the screen is composed in software from the current form's pixels and the shown
// popups and message boxes above it, then presented. Draw brings a control's pixels up to date (a
// form runs its OnDraw); Show composes and presents the screen at once, even in the middle of a long
// command; RequestRedraw asks for both later, coalesced into one draw when the event queue is empty.

#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Ui/KeyCode.h"
#include "Osp/Ui/TouchEventInfo.h"

namespace Osp { namespace Graphics { class Canvas; class Rectangle; } }

namespace Osp { namespace Ui {

class Container;
class IKeyEventListener;
class ITouchEventListener;

class Control : public Base::Object {
 public:
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Base::String GetName() const { return name_; }
  void SetName(const Base::String& name) { name_ = name; }

  Graphics::Rectangle GetBounds() const;
  /// E_INVALID_ARG for a negative width or height.
  Base::result SetBounds(int x, int y, int width, int height);
  Base::result SetBounds(const Graphics::Rectangle& rect);
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

  /// A hidden control is neither drawn nor touched. Popups start hidden, everything else shown.
  virtual Base::result SetShowState(bool state);
  bool GetShowState() const { return shown_; }
  /// A disabled control raises nothing and looks disabled.
  virtual void SetEnabled(bool enable);
  bool IsEnabled() const { return enabled_; }

  /// Brings this control's pixels up to date.
  virtual Base::result Draw();
  /// Composes and presents the screen now, with this control as it is.
  virtual Base::result Show();
  /// Draw and Show later on the main thread; any number of requests give one draw.
  void RequestRedraw(bool show = true) const;

  /// Listeners are not owned and must outlive the control or be removed first.
  Base::result AddTouchEventListener(ITouchEventListener& listener);
  Base::result RemoveTouchEventListener(ITouchEventListener& listener);
  Base::result AddKeyEventListener(IKeyEventListener& listener);
  Base::result RemoveKeyEventListener(IKeyEventListener& listener);

  Container* GetParent() const { return parent_; }

  // ---- framework hooks: composition and input routing call these; the system's code does not ----

  /// Paints the control's look with its top-left corner at (originX, originY) on the screen canvas.
  virtual void PaintTo(Graphics::Canvas& screen, int originX, int originY);
  /// A touch at (x, y) in this control's coordinates; true when the control used it.
  virtual bool HandleTouch(TouchStatus status, int x, int y);
  /// A key while this control has the focus; true when used.
  virtual bool HandleKey(KeyCode key);
  /// Committed UTF-8 text while this control has the focus; true when used.
  virtual bool HandleText(const char* utf8);
  /// The focus arrives (true) or leaves (false).
  virtual void SetFocused(bool focused) { focused_ = focused; }
  bool IsFocused() const { return focused_; }
  /// Whether this control takes the focus when tapped (edit fields).
  virtual bool IsFocusable() const { return false; }
  /// Raises the touch event to the registered listeners (position in this control's coordinates).
  void NotifyTouch(TouchStatus status, int startX, int startY, int x, int y);
  void NotifyKey(KeyCode key, bool pressed);

 protected:
  Control();
  bool HasTouchListeners() const { return !touchListeners_.empty(); }

 private:
  friend class Container;
  Base::String name_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool shown_ = true;
  bool enabled_ = true;
  bool focused_ = false;
  Container* parent_ = nullptr;
  std::vector<ITouchEventListener*> touchListeners_;
  std::vector<IKeyEventListener*> keyListeners_;
};

}}  // namespace Osp::Ui
