#pragma once
// The application's frame object, as Application::GetAppFrame gives it.

namespace Osp { namespace Ui { namespace Controls { class Frame; } } }

namespace Osp { namespace App {

class IAppFrame {
 public:
  virtual ~IAppFrame() = default;
  /// The window into which forms are placed; lives as long as the application runs.
  virtual Ui::Controls::Frame* GetFrame() = 0;
};

}}  // namespace Osp::App
