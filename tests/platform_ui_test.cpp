// Popups, controls and message boxes on the headless backend, driven like a finger would.
#include <gtest/gtest.h>

#include "PopupControls.h"
#include "Osp/Base/Runtime/MainThread.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Base/Runtime/ITimerEventListener.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/EditField.h"
#include "Osp/Ui/Controls/Label.h"
#include "Osp/Ui/Controls/MessageBox.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/Controls/Progress.h"
#include "Osp/Ui/IActionEventListener.h"
#include "host/headless/HeadlessApp.h"
#include "src/ui/Skin.h"
#include "support/HeadlessTestApp.h"

using namespace Osp;
using namespace Osp::Ui::Controls;
using testing_support::TestApp;
using testing_support::TestLog;

namespace {

struct ActionLog : Ui::IActionEventListener {
  void OnActionPerformed(const Ui::Control& source, int actionId) override {
    ids.push_back(actionId);
    sources.push_back(&source);
  }
  std::vector<int> ids;
  std::vector<const Ui::Control*> sources;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestLog().clear();
    ASSERT_EQ(app.Start(&TestApp::CreateInstance), Base::E_SUCCESS);
  }
  void TearDown() override { app.Terminate(); }
  int CountInLog(const std::string& prefix) const {
    int n = 0;
    for (const std::string& s : TestLog()) n += s.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  /// The centre of a popup's control on the screen.
  static Graphics::Point CentreOf(const Popup& popup, const char* name) {
    const Ui::Control* c = popup.GetControl(name, false);
    return Graphics::Point(popup.GetX() + c->GetX() + c->GetWidth() / 2, popup.GetY() + c->GetY() + c->GetHeight() / 2);
  }
  host::HeadlessApp app;
};

TEST_F(UiTest, ShownPopupIsModalAndItsButtonRaisesItsActionOnTap) {
  Popup about;
  ASSERT_EQ(about.Construct(AboutPopup::kLayout), Base::E_SUCCESS);
  Button* ok = static_cast<Button*>(about.GetControl(AboutPopup::kClose, false));
  ASSERT_NE(ok, nullptr);
  ActionLog actions;
  ok->SetActionId(ActionId::kAboutClose);
  ok->AddActionEventListener(actions);
  const Graphics::Point button = CentreOf(about, AboutPopup::kClose);

  about.SetShowState(true);
  about.Show();
  const std::uint32_t dimmed = app.PixelAt(2, 2);
  EXPECT_NE(dimmed, testing_support::TestFormColor()) << "the form behind a popup is dimmed";
  app.Tap(2, 2);  // outside the popup, on the form
  app.Key(1);
  app.Tap(button.x, button.y);
  EXPECT_EQ(CountInLog("press"), 0) << "no touch reaches the form while the popup is shown";
  EXPECT_EQ(CountInLog("key"), 0);
  ASSERT_EQ(actions.ids, std::vector<int>{ActionId::kAboutClose});
  EXPECT_EQ(actions.sources[0], ok);

  // Slide off the button before lifting: nothing.
  app.Press(button.x, button.y);
  app.Move(button.x, button.y + 200);
  app.Release(button.x, button.y + 200);
  EXPECT_EQ(actions.ids.size(), 1u);

  about.SetShowState(false);
  app.PumpUntilIdle();
  EXPECT_EQ(app.PixelAt(2, 2), testing_support::TestFormColor()) << "hidden: gone from the screen";
  app.Tap(button.x, button.y);
  EXPECT_EQ(CountInLog("press"), 1) << "hidden: touches reach the form again";
  EXPECT_EQ(actions.ids.size(), 1u);
}

TEST_F(UiTest, DisabledButtonRaisesNothingAndLooksDisabled) {
  Popup save;
  ASSERT_EQ(save.Construct(SavePopup::kLayout), Base::E_SUCCESS);
  Button* card = static_cast<Button*>(save.GetControl(SavePopup::kToCard, false));
  ActionLog actions;
  card->SetActionId(ActionId::kSaveToCard);
  card->AddActionEventListener(actions);
  const Graphics::Point p = CentreOf(save, SavePopup::kToCard);
  save.SetShowState(true);
  save.Show();
  const std::vector<std::uint32_t> enabled = app.Screen();
  card->SetEnabled(false);
  app.PumpUntilIdle();
  EXPECT_NE(app.Screen(), enabled);
  app.Tap(p.x, p.y);
  EXPECT_TRUE(actions.ids.empty());
  card->SetEnabled(true);
  app.Tap(p.x, p.y);
  EXPECT_EQ(actions.ids, std::vector<int>{ActionId::kSaveToCard});
}

TEST_F(UiTest, EnterAndEscapeAnswerThePopupAsItsLayoutSays) {
  Popup save;
  ASSERT_EQ(save.Construct(SavePopup::kLayout), Base::E_SUCCESS);
  ActionLog actions;
  for (const PopupButton& b : kSavePopupButtons) {
    Button* button = static_cast<Button*>(save.GetControl(b.name, false));
    button->SetActionId(b.actionId);
    button->AddActionEventListener(actions);
  }
  save.SetShowState(true);
  save.Show();
  app.Type("ab");
  app.Key(host::kKeyBackspace);  // the focused edit field keeps its own keys
  EXPECT_TRUE(actions.ids.empty());
  EXPECT_EQ(static_cast<EditField*>(save.GetControl(SavePopup::kName, false))->GetText().ToUtf8(), "a");
  app.Key(host::kKeyEnter);
  app.Key(host::kKeyEscape);
  EXPECT_EQ(actions.ids, (std::vector<int>{ActionId::kSaveToPhone, ActionId::kSaveClose}))
      << "Enter saves to the phone, Escape closes";
  static_cast<Button*>(save.GetControl(SavePopup::kToPhone, false))->SetEnabled(false);
  app.Key(host::kKeyEnter);
  EXPECT_EQ(actions.ids.size(), 2u) << "a disabled button raises nothing, not even by its key";
}

TEST_F(UiTest, ControlDrawAndShowPresentAtOnceWhileTheMainThreadIsBusy) {
  Popup progress;
  ASSERT_EQ(progress.Construct(ProgressPopup::kLayout), Base::E_SUCCESS);
  Progress* bar = static_cast<Progress*>(progress.GetControl(ProgressPopup::kBar, false));
  Label* label = static_cast<Label*>(progress.GetControl(ProgressPopup::kText, false));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(label, nullptr);
  bool checked = false;
  // One long command: nothing returns to the loop between the updates.
  Base::Runtime::MainThread::Post([&] {
    bar->SetValue(0);
    bar->SetRange(0, 100);
    progress.SetShowState(true);
    progress.Show();
    const std::vector<std::uint32_t> empty = app.Screen();
    bar->SetValue(100);
    bar->Draw();
    bar->Show();
    const std::vector<std::uint32_t> full = app.Screen();
    EXPECT_NE(full, empty) << "the bar repainted before the command returned";
    label->SetText("Done");
    label->Draw();
    label->Show();
    EXPECT_NE(app.Screen(), full) << "the label repainted before the command returned";
    checked = true;
  });
  app.PumpUntilIdle();
  EXPECT_TRUE(checked);
  int lo = -1, hi = -1;
  bar->GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(bar->GetValue(), 100);
  EXPECT_EQ(bar->SetRange(10, 5), Base::E_INVALID_ARG);
  bar->SetRange(0, 50);
  EXPECT_EQ(bar->GetValue(), 50) << "read back within the range in force";
}

struct Ticker : Base::Runtime::ITimerEventListener {
  void OnTimerExpired(Base::Runtime::Timer&) override { TestLog().push_back("tick"); }
};

TEST_F(UiTest, MessageBoxClosesAtItsTimeOutOnTheVirtualClockAndServesOnlyItself) {
  Ticker ticker;
  Base::Runtime::Timer timer;
  timer.Construct(ticker);
  int result = -1;
  std::int64_t returnedAt = -1;
  std::int64_t startedAt = -1;
  std::vector<std::string> logDuringBox;
  Base::Runtime::MainThread::Post([&] {
    MessageBox box;
    ASSERT_EQ(box.Construct("Zanifon", "There is no recording yet.", MSGBOX_STYLE_OK, 10000), Base::E_SUCCESS);
    timer.Start(1000);
    Base::Runtime::MainThread::Post([] { TestLog().push_back("post"); });
    app.Host().InjectTouch(host::InputType::TouchPressed, 5, 5);
    app.Host().InjectTouch(host::InputType::TouchReleased, 5, 5);
    startedAt = app.Host().NowMs();
    box.ShowAndWait(result);
    returnedAt = app.Host().NowMs();
    logDuringBox = TestLog();
  });
  app.PumpUntilIdle();
  EXPECT_EQ(result, MSGBOX_RESULT_CLOSE);
  EXPECT_EQ(returnedAt - startedAt, 10000);
  ASSERT_EQ(app.MessageBoxes().size(), 1u);
  EXPECT_EQ(app.MessageBoxes()[0].title, "Zanifon");
  EXPECT_EQ(app.MessageBoxes()[0].text, "There is no recording yet.");
  EXPECT_EQ(std::count(logDuringBox.begin(), logDuringBox.end(), "tick"), 0) << "timers wait for the box";
  EXPECT_EQ(std::count(logDuringBox.begin(), logDuringBox.end(), "post"), 0) << "posts wait for the box";
  EXPECT_EQ(CountInLog("press"), 0) << "the form gets no touch meant for the box";
  EXPECT_EQ(CountInLog("tick"), 1);
  EXPECT_EQ(CountInLog("post"), 1);
  EXPECT_EQ(app.PixelAt(120, 200), testing_support::TestFormColor()) << "the box is gone from the screen";
}

TEST_F(UiTest, MessageBoxAnswers) {
  const Ui::Skin::MessageBoxLayout layout =
      Ui::Skin::LayoutMessageBox(Graphics::Rectangle(0, 0, 240, 400), "Title", "Text");
  const Graphics::Point ok = layout.okButton.GetCenter();
  struct Case {
    const char* name;
    std::function<void(host::HeadlessHost&)> answer;
  };
  const Case cases[] = {
      {"Enter", [](host::HeadlessHost& h) { h.InjectKey(host::kKeyEnter); }},
      {"Escape", [](host::HeadlessHost& h) { h.InjectKey(host::kKeyEscape); }},
      {"tap on OK",
       [ok](host::HeadlessHost& h) {
         h.InjectTouch(host::InputType::TouchPressed, ok.x, ok.y);
         h.InjectTouch(host::InputType::TouchReleased, ok.x, ok.y);
       }},
  };
  for (const Case& c : cases) {
    bool drawn = false;
    app.Host().SetBoxHandler([&](const host::HeadlessHost::ShownMessageBox&) {
      drawn = app.PixelAt(ok.x, ok.y) != testing_support::TestFormColor();
      c.answer(app.Host());
    });
    int result = -1;
    const std::int64_t before = app.Host().NowMs();
    Base::Runtime::MainThread::Post([&] {
      MessageBox box;
      box.Construct("Title", "Text", MSGBOX_STYLE_OK, 10000);
      box.ShowAndWait(result);
    });
    app.PumpUntilIdle();
    EXPECT_TRUE(drawn) << c.name << ": the box is on the screen while it waits";
    EXPECT_EQ(result, MSGBOX_RESULT_OK) << c.name;
    EXPECT_EQ(app.Host().NowMs(), before) << c.name << ": answered at once, no time-out";
  }
  // A tap beside OK does not answer: the box then closes at its time-out.
  app.Host().SetBoxHandler([&](const host::HeadlessHost::ShownMessageBox&) {
    app.Host().InjectTouch(host::InputType::TouchPressed, ok.x, ok.y);
    app.Host().InjectTouch(host::InputType::TouchReleased, ok.x, layout.panel.y - 5);
  });
  int result = -1;
  Base::Runtime::MainThread::Post([&] {
    MessageBox box;
    box.Construct("Title", "Text", MSGBOX_STYLE_OK, 10000);
    box.ShowAndWait(result);
  });
  app.PumpUntilIdle();
  EXPECT_EQ(result, MSGBOX_RESULT_CLOSE);
  MessageBox bad;
  EXPECT_EQ(bad.ShowAndWait(result), Base::E_INVALID_STATE);
  EXPECT_EQ(bad.Construct("T", "t", static_cast<MessageBoxStyle>(7), 0), Base::E_INVALID_ARG);
}

TEST_F(UiTest, EditFieldTypesUtf8DeletesWholeCharactersAndKeepsItsLimit) {
  Popup save;
  ASSERT_EQ(save.Construct(SavePopup::kLayout), Base::E_SUCCESS);
  EditField* field = static_cast<EditField*>(save.GetControl(SavePopup::kName, false));
  ASSERT_NE(field, nullptr);
  field->SetText("zanifon_1");
  EXPECT_FALSE(app.Host().TextInputOn());
  save.SetShowState(true);
  save.Show();
  EXPECT_TRUE(app.Host().TextInputOn()) << "the shown popup's field has the focus";
  const std::vector<std::uint32_t> before = app.Screen();
  app.Type("ñ€");
  EXPECT_EQ(field->GetText().ToUtf8(), "zanifon_1ñ€");
  EXPECT_NE(app.Screen(), before) << "typing shows";
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "zanifon_1ñ");
  app.Type("e\xCC\x81");  // e + combining acute: one character on screen
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "zanifon_1ñ");
  // Editing in the middle.
  app.Key(host::kKeyHome);
  app.Type("A");
  app.Key(host::kKeyRight);
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "Aanifon_1ñ");
  EXPECT_EQ(field->GetCursorPosition(), 1);
  app.Key(host::kKeyEnd);
  app.Key(host::kKeyBackspace);
  app.Key(host::kKeyBackspace);
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "Aanifon");

  // The limit counts characters; what does not fit is not taken.
  field->SetLimitLength(9);
  app.Type("ßßß");
  EXPECT_EQ(field->GetText().ToUtf8(), "Aanifonßß");
  EXPECT_EQ(field->SetText("0123456789"), Base::E_INVALID_ARG);
  EXPECT_EQ(field->GetText().ToUtf8(), "012345678");

  save.SetShowState(false);
  app.PumpUntilIdle();
  EXPECT_FALSE(app.Host().TextInputOn()) << "text input goes off with the field's focus";
  app.Type("x");
  EXPECT_EQ(field->GetText().ToUtf8(), "012345678");
}

TEST_F(UiTest, ContainerFindsControlsByNameOnlyDirectlyInside) {
  Popup save;
  ASSERT_EQ(save.Construct(SavePopup::kLayout), Base::E_SUCCESS);
  EXPECT_NE(dynamic_cast<Button*>(save.GetControl(SavePopup::kClose, false)), nullptr);
  EXPECT_NE(dynamic_cast<EditField*>(save.GetControl(SavePopup::kName, false)), nullptr);
  EXPECT_EQ(save.GetControl("IDC_BUTTON4", false), nullptr);
  EXPECT_EQ(save.GetControl("idc_button1", false), nullptr) << "names are exact";
}

}  // namespace
