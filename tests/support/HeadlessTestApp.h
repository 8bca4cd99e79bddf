#pragma once
// A minimal application for the framework's own tests: one form built from "IDF_FMAINFORM" that
// records every hook and event it receives, in order, into TestLog(). It paints itself in
// TestFormColor() so a test can tell its pixels from a popup's.

#include <string>
#include <vector>

#include "Osp/App/Application.h"
#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/IKeyEventListener.h"
#include "Osp/Ui/ITouchEventListener.h"

namespace testing_support {

/// The events, e.g. "app-init", "form-init", "draw", "press 10,20", "key 1", "background".
std::vector<std::string>& TestLog();
/// 0xAARRGGBB the form fills itself with on every draw (default opaque dark green).
std::uint32_t& TestFormColor();

class TestForm : public Osp::Ui::Controls::Form,
                 public Osp::Ui::ITouchEventListener,
                 public Osp::Ui::IKeyEventListener {
 public:
  ~TestForm() override;
  Osp::Base::result OnInitializing() override;
  Osp::Base::result OnTerminating() override;
  Osp::Base::result OnDraw() override;

  void OnTouchPressed(const Osp::Ui::Control&, const Osp::Graphics::Point& p, const Osp::Ui::TouchEventInfo&) override;
  void OnTouchLongPressed(const Osp::Ui::Control&, const Osp::Graphics::Point&, const Osp::Ui::TouchEventInfo&) override {}
  void OnTouchReleased(const Osp::Ui::Control&, const Osp::Graphics::Point& p, const Osp::Ui::TouchEventInfo&) override;
  void OnTouchMoved(const Osp::Ui::Control&, const Osp::Graphics::Point& p, const Osp::Ui::TouchEventInfo&) override;
  void OnTouchDoublePressed(const Osp::Ui::Control&, const Osp::Graphics::Point&, const Osp::Ui::TouchEventInfo&) override {}
  void OnTouchFocusIn(const Osp::Ui::Control&, const Osp::Graphics::Point&, const Osp::Ui::TouchEventInfo&) override {}
  void OnTouchFocusOut(const Osp::Ui::Control&, const Osp::Graphics::Point&, const Osp::Ui::TouchEventInfo&) override {}
  void OnKeyPressed(const Osp::Ui::Control&, Osp::Ui::KeyCode keyCode) override;
  void OnKeyReleased(const Osp::Ui::Control&, Osp::Ui::KeyCode) override {}
  void OnKeyLongPressed(const Osp::Ui::Control&, Osp::Ui::KeyCode) override {}
};

class TestApp : public Osp::App::Application {
 public:
  static Osp::App::Application* CreateInstance();
  ~TestApp() override;
  bool OnAppInitializing(Osp::App::AppRegistry&) override;
  bool OnAppTerminating(Osp::App::AppRegistry&, bool) override;
  void OnBackground() override;
  void OnForeground() override;
  /// The running app's form.
  static TestForm* Form();
};

}  // namespace testing_support
