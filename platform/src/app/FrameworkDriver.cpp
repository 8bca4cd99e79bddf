/*
 * Lets a caller drive an application step by step instead of through Application::Execute. It owns
 * one ApplicationRunner from a successful Start until Finish and forwards the steps to it. Timer,
 * quit, frame, form and popup calls go straight to the shared event loop and screen, without
 * looking at the runner.
 */
#include "platform/driver/FrameworkDriver.h"

#include <vector>

#include "platform/src/app/ApplicationRunner.h"
#include "platform/src/graphics/PngWriter.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/Screen.h"

namespace platform {

FrameworkDriver::FrameworkDriver() = default;

FrameworkDriver::~FrameworkDriver() { Finish(); }

Osp::Base::result FrameworkDriver::Start(Osp::App::ApplicationInstanceFactory factory,
                                         const Osp::Base::Collection::ArrayList* arguments) {
  if (runner_) return Osp::Base::E_INVALID_STATE;
  runner_.reset(new Osp::App::ApplicationRunner());
  const Osp::Base::result r = runner_->Start(factory, arguments);
  // Dropping the runner after a failed start lets Start be called again.
  if (r != Osp::Base::E_SUCCESS) runner_.reset();
  return r;
}

bool FrameworkDriver::IsStarted() const { return runner_ && runner_->IsStarted(); }

void FrameworkDriver::RunUntilIdle() {
  if (IsStarted()) runner_->RunUntilIdle();
}

void FrameworkDriver::Finish() {
  if (!runner_) return;
  runner_->Finish();
  runner_.reset();
}

Osp::App::Application* FrameworkDriver::GetApplication() const {
  return runner_ ? runner_->GetApplication() : nullptr;
}

std::int64_t FrameworkDriver::NextTimerDeadline() { return EventLoop::Instance().NextTimerDeadline(); }

bool FrameworkDriver::QuitRequested() { return EventLoop::Instance().QuitRequested(); }

void FrameworkDriver::SetFramesWanted(bool wanted) { EventLoop::Instance().SetFramesWanted(wanted); }

Osp::Ui::Controls::Form* FrameworkDriver::CurrentForm() { return Screen::Instance().CurrentForm(); }

Osp::Ui::Controls::Popup* FrameworkDriver::TopPopup() { return Screen::Instance().TopPopup(); }

bool FrameworkDriver::WritePng(const std::uint32_t* argb, int width, int height, int stride,
                               const std::string& hostPath, std::string& error, int scale) {
  // When there is nothing to enlarge, or the arguments could not describe an image, WritePng gets
  // them unchanged and its result is the answer, so ScaleUp only sees usable sizes.
  if (scale <= 1 || argb == nullptr || width < 1 || height < 1 || stride < width)
    return Osp::Graphics::WritePng(argb, width, height, stride, hostPath, &error);
  const std::vector<std::uint32_t> big = Osp::Graphics::ScaleUp(argb, width, height, stride, scale);
  // The enlarged rows are passed as packed, whatever the source stride was: 100 x 50 at scale 3 is
  // written as 300 x 150 with stride 300.
  return Osp::Graphics::WritePng(big.data(), width * scale, height * scale, width * scale, hostPath, &error);
}

}  // namespace platform
