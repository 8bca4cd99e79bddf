/*
 * Appends one string to a process-wide log from the lifecycle, drawing and input hooks that matter
 * here, so a test can compare their exact order. TestApp creates the form while it initializes and
 * makes it the frame's current form, which is how input and draws reach it. Log and colour outlive
 * an application, so a test that starts a second one resets what it needs.
 */
#include "support/HeadlessTestApp.h"

#include "Osp/Graphics/Canvas.h"
#include "Osp/Ui/Controls/Frame.h"

namespace testing_support {

using namespace Osp;

// Built on first call and returned by reference, so callers can clear it as well as read it.
std::vector<std::string>& TestLog() {
  static std::vector<std::string> log;
  return log;
}

// OnDraw reads the colour each time, so a change shows from the next draw on.
std::uint32_t& TestFormColor() {
  static std::uint32_t color = 0xFF104020u;
  return color;
}

namespace {
// For "press" and the point (10, 20) this gives "press 10,20".
std::string At(const char* what, const Graphics::Point& p) {
  return std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
}
}  // namespace

TestForm::~TestForm() { TestLog().push_back("form-deleted"); }

Base::result TestForm::OnInitializing() {
  TestLog().push_back("form-init");
  // Without these two registrations the form would get no touch or key callbacks.
  AddTouchEventListener(*this);
  AddKeyEventListener(*this);
  return Base::E_SUCCESS;
}

Base::result TestForm::OnTerminating() {
  TestLog().push_back("form-term");
  return Base::E_SUCCESS;
}

Base::result TestForm::OnDraw() {
  TestLog().push_back("draw");
  Graphics::Canvas* canvas = GetCanvasN();
  canvas->FillRectangle(Graphics::Color::FromRGB32(TestFormColor()), canvas->GetBounds());
  // The caller owns the canvas it got from GetCanvasN.
  delete canvas;
  return Base::E_SUCCESS;
}

void TestForm::OnTouchPressed(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo&) {
  TestLog().push_back(At("press", p));
}

void TestForm::OnTouchReleased(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo&) {
  TestLog().push_back(At("release", p));
}

void TestForm::OnTouchMoved(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo&) {
  TestLog().push_back(At("move", p));
}

void TestForm::OnKeyPressed(const Ui::Control&, Ui::KeyCode keyCode) {
  TestLog().push_back("key " + std::to_string(static_cast<int>(keyCode)));
}

App::Application* TestApp::CreateInstance() { return new TestApp(); }

TestApp::~TestApp() { TestLog().push_back("app-deleted"); }

bool TestApp::OnAppInitializing(App::AppRegistry&) {
  TestLog().push_back("app-init");
  TestForm* form = new TestForm();
  form->Construct("IDF_FMAINFORM");
  Ui::Controls::Frame* frame = GetAppFrame()->GetFrame();
  // The form joins the frame before it is made current, and is drawn and shown only after that.
  frame->AddControl(*form);
  frame->SetCurrentForm(*form);
  form->Draw();
  form->Show();
  return true;
}

bool TestApp::OnAppTerminating(App::AppRegistry&, bool) {
  TestLog().push_back("app-term");
  return true;
}

void TestApp::OnBackground() { TestLog().push_back("background"); }

void TestApp::OnForeground() { TestLog().push_back("foreground"); }

// Gives null when no application runs. The cast is unchecked, so the current form must be a
// TestForm.
TestForm* TestApp::Form() {
  Application* app = GetInstance();
  if (!app) return nullptr;
  return static_cast<TestForm*>(app->GetAppFrame()->GetFrame()->GetCurrentForm());
}

}  // namespace testing_support
