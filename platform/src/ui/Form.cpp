#include "Osp/Ui/Controls/Form.h"

#include "Osp/Graphics/Canvas.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/LayoutParser.h"
#include "platform/src/ui/Screen.h"

namespace Osp { namespace Ui { namespace Controls {

namespace {
constexpr int kPixels = host::kScreenWidth * host::kScreenHeight;
}

Form::Form() : pixels_(new std::uint32_t[kPixels]()) {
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
  canvas->ConstructOver(pixels_.get(), host::kScreenWidth, host::kScreenHeight, host::kScreenWidth);
  return canvas;
}

Base::result Form::Draw() {
  if (!initialized_ || terminated_) return Base::E_INVALID_STATE;
  // Nobody looks at the screen: a form's drawing changes no state, so there is nothing to do.
  if (!platform::EventLoop::Instance().FramesWanted()) return Base::E_SUCCESS;
  return OnDraw();
}

Base::result Form::OnDraw() {
  for (int i = 0; i < kPixels; ++i) pixels_[i] = 0xFF000000u;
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
  own.ConstructOver(pixels_.get(), host::kScreenWidth, host::kScreenHeight, host::kScreenWidth);
  screen.Copy(Graphics::Point(originX, originY), own, own.GetBounds());
}

}}}  // namespace Osp::Ui::Controls
