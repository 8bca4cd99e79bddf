#include "Osp/Ui/Controls/Form.h"

#include <algorithm>
#include <new>

#include "Osp/Graphics/Canvas.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/LayoutParser.h"
#include "platform/src/ui/Screen.h"

namespace Osp { namespace Ui { namespace Controls {

namespace {
std::size_t PixelsAt(int scale) {
  return static_cast<std::size_t>(host::kScreenWidth) * scale * host::kScreenHeight * scale;
}

/// `pixels` made anew: PixelsAt(scale) zero pixels, or std::bad_alloc when memory is short.
void MakePixels(Base::ZeroedArray<std::uint32_t>& pixels, int scale) {
  if (!pixels.Reset(PixelsAt(scale))) throw std::bad_alloc();
}
}  // namespace

Form::Form() : scale_(Graphics::Canvas::GetScreenPixelScale()) {
  MakePixels(pixels_, scale_);
  SetBounds(0, 0, host::kScreenWidth, host::kScreenHeight);
}

Form::~Form() = default;

Base::result Form::Construct(const Base::String& resourceId) {
  // A form always covers the screen; its layout gives its controls.
  platform::Layout layout;
  return platform::BuildFromLayout(*this, resourceId, "form", layout);
}

Graphics::Canvas* Form::GetCanvasN() const {
  Graphics::Canvas* canvas = new Graphics::Canvas();
  const int w = host::kScreenWidth * scale_;
  canvas->ConstructOver(pixels_.data(), w, host::kScreenHeight * scale_, w, scale_);
  return canvas;
}

void Form::MatchScreenScale() {
  const int scale = Graphics::Canvas::GetScreenPixelScale();
  if (scale == scale_) return;
  MakePixels(pixels_, scale);  // the old pixels go first: never both at once
  scale_ = scale;
}

Base::result Form::Draw() {
  if (!initialized_ || terminated_) return Base::E_INVALID_STATE;
  // Nobody looks at the screen: a form's drawing changes no state, so there is nothing to do.
  if (!platform::EventLoop::Instance().FramesWanted()) return Base::E_SUCCESS;
  MatchScreenScale();
  return OnDraw();
}

Base::result Form::OnDraw() {
  std::fill_n(pixels_.data(), PixelsAt(scale_), 0xFF000000u);
  return Base::E_SUCCESS;
}

void Form::RunInitializing() {
  if (initialized_) return;
  initialized_ = true;
  OnInitializing();
}

void Form::RunTerminating() {
  if (!initialized_ || terminated_) return;
  terminated_ = true;
  OnTerminating();
}

void Form::PaintSelf(Graphics::Canvas& screen, int originX, int originY) {
  Graphics::Canvas own;
  const int w = host::kScreenWidth * scale_;
  own.ConstructOver(pixels_.data(), w, host::kScreenHeight * scale_, w, scale_);
  screen.Copy(Graphics::Point(originX, originY), own, own.GetBounds());
}

}}}  // namespace Osp::Ui::Controls
