#pragma once
// A full-screen form (240 x 400) that draws itself: OnDraw paints the form's own pixels through
// GetCanvasN, and the platform composes shown popups and message boxes above them. The pixels are
// kept at the screen's pixel scale: a draw after the scale changed first makes them anew at the new
// one (OnDraw then paints them all), so the form's code works in screen units at every scale.
//
// Lifecycle, main thread: Construct -> Frame::AddControl runs OnInitializing (before the form is first
// drawn and before any event reaches it) -> OnDraw on every draw -> OnTerminating when the frame tears
// the form down at the end, then the frame deletes it.

#include <cstdint>
#include <memory>

#include "Osp/Base/ZeroedStorage.h"
#include "Osp/Ui/Container.h"

namespace Osp { namespace Ui { namespace Controls {

class Form : public Container {
 public:
  Form();
  ~Form() override;

  /// Builds the form from its layout resource (e.g. "IDF_FMAINFORM", read from "/Res/layouts/").
  /// A missing or malformed resource gives E_FILE_NOT_FOUND / E_INVALID_ARG and leaves the form
  /// empty at full screen; the error line is kept by LayoutResource::GetLastError().
  Base::result Construct(const Base::String& resourceId);

  /// A new canvas over the form's whole pixel area (240 x 400 units at the pixels' scale, origin at
  /// the form's top left); drawing on it changes the form's pixels. The caller deletes it; it must not
  /// outlive the form.
  Graphics::Canvas* GetCanvasN() const;

  /// Runs OnDraw (once OnInitializing has run; before that, nothing is drawn). While nobody looks at
  /// the screen (platform::FrameworkDriver::SetFramesWanted) nothing is drawn either: E_SUCCESS.
  Base::result Draw() override;

  // ---- hooks ----
  virtual Base::result OnInitializing() { return Base::E_SUCCESS; }
  virtual Base::result OnTerminating() { return Base::E_SUCCESS; }
  /// Paints the form; the default clears it to the background colour.
  virtual Base::result OnDraw();

  // ---- framework hooks ----
  /// The form's pixels, 240 s x 400 s ARGB8888 at pixel scale s = GetPixelScale().
  const std::uint32_t* GetPixels() const { return pixels_.data(); }
  int GetPixelScale() const { return scale_; }
  bool IsInitialized() const { return initialized_; }
  /// Runs OnInitializing once; the frame calls it when the form is added.
  void RunInitializing();
  /// Runs OnTerminating once, if OnInitializing ran.
  void RunTerminating();

 protected:
  /// Copies the form's pixels to the screen; its controls (if any) are painted above.
  void PaintSelf(Graphics::Canvas& screen, int originX, int originY) override;

 private:
  /// Makes the pixels anew, black, when the screen is drawn at another scale than theirs.
  void MatchScreenScale();

  /// Zeroed until drawn: a form nobody draws never touches its pages.
  Base::ZeroedArray<std::uint32_t> pixels_;
  int scale_ = 1;
  bool initialized_ = false;
  bool terminated_ = false;
};

}}}  // namespace Osp::Ui::Controls
