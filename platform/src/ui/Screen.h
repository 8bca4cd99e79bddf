#pragma once
// The composed screen and the routing of input to what is on it. The screen is the current form's
// pixels with the shown popups above them (each over a dimmed layer, in the order shown) and the open
// message boxes above those; PresentNow composes it in software and hands it to the host, so the
// window and a headless snapshot show the same pixels. Touches, keys and text go to the topmost
// message box, else the topmost popup (modal: never to the form), else the current form. Main thread.
//
// The screen is drawn at the pixel scale the host asks for (host::Host::ScreenScale): the composed
// canvas, the form's pixels, off-screen canvases made meanwhile and decoded images all take it
// (Osp::Graphics::Canvas::GetScreenPixelScale). The scale is taken from the host when a frame is set,
// on the host's ScaleChanged, and before every frame; when it has changed, the form is drawn again at
// the new scale before the frame is composed.

#include <memory>
#include <vector>

#include "Osp/Graphics/Canvas.h"
#include "platform/host/Host.h"
#include "platform/src/ui/Skin.h"

namespace Osp { namespace Ui { class Control; namespace Controls { class Form; class Frame; class Popup; } } }

namespace platform {

class Screen {
 public:
  /// A message box while it is open: where its parts lie and whether OK is held down.
  struct Box {
    Osp::Ui::Skin::MessageBoxLayout layout;
    Osp::Base::String title;
    bool hasButton = true;
    bool okPressed = false;
  };

  static Screen& Instance();

  /// The frame whose current form is shown, the host's scale taken for it; null detaches (the end of
  /// an application), and the screen's pixel scale is 1 again until the next frame.
  void SetFrame(Osp::Ui::Controls::Frame* frame);
  Osp::Ui::Controls::Frame* GetFrame() const { return frame_; }
  Osp::Ui::Controls::Form* CurrentForm() const;

  /// Puts the popup on top (moving it there if already shown) and gives the focus to its first
  /// focusable control when none has it.
  void ShowPopup(Osp::Ui::Controls::Popup* popup);
  /// Takes the popup off the screen and out of the focus.
  void HidePopup(Osp::Ui::Controls::Popup* popup);
  bool IsShown(const Osp::Ui::Controls::Popup* popup) const;
  Osp::Ui::Controls::Popup* TopPopup() const { return popups_.empty() ? nullptr : popups_.back(); }

  void PushBox(Box* box);
  void PopBox(Box* box);

  /// Draws the current form as it stands now, for a popup or message box about to go over it: the
  /// command showing one runs before the redraw it asks for (a button just let go would otherwise
  /// still look held), and a form's drawing changes no state. Nothing when no frames are wanted.
  void DrawFormBeforeOverlay();

  /// Composes and presents now; nothing when no frames are wanted (EventLoop::SetFramesWanted).
  void PresentNow();
  /// Composes without presenting (the frame benchmark and snapshots use the result).
  void Compose();
  const Osp::Graphics::Canvas& Composed() const { return *canvas_; }
  /// The pixel scale the screen is composed at.
  int PixelScale() const { return canvas_->GetPixelScale(); }

  /// Routes touch, key and text input, and ScaleChanged (not lifecycle events).
  void Dispatch(const host::InputEvent& event);

 private:
  Screen();
  void DispatchTouch(const host::InputEvent& event);
  /// Takes the host's scale (1 without a host) as the screen's pixel scale; true when it differs from
  /// the one composed at so far.
  bool TakeHostScale();

  std::unique_ptr<Osp::Graphics::Canvas> canvas_;
  /// A form is being drawn by PresentNow for a new scale (a draw never starts a second one).
  bool redrawing_ = false;
  Osp::Ui::Controls::Frame* frame_ = nullptr;
  std::vector<Osp::Ui::Controls::Popup*> popups_;
  std::vector<Box*> boxes_;
  /// Where the current finger went down (for TouchEventInfo), and whether it is down.
  int startX_ = 0, startY_ = 0;
  bool fingerDown_ = false;
};

}  // namespace platform
