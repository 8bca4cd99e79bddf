// Popups, controls and message boxes on the headless backend, driven like a finger would.
#include <gtest/gtest.h>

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
#include "platform/harness/HeadlessApp.h"
#include "platform/src/ui/Skin.h"
#include "support/HeadlessTestApp.h"

using namespace Osp;
using namespace Osp::Ui::Controls;
using testing_support::TestApp;
using testing_support::TestLog;

namespace {

// Records the actions in the order they come: ids[i] and sources[i] belong to the same one. The
// sources are bare addresses, kept to compare with a control and not owned.
struct ActionLog : Ui::IActionEventListener {
  void OnActionPerformed(const Ui::Control& source, int actionId) override {
    ids.push_back(actionId);
    sources.push_back(&source);
  }
  std::vector<int> ids;
  std::vector<const Ui::Control*> sources;
};

// Every test runs in an application of its own, started before it and terminated after it. What
// the form receives is read back from TestLog.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is shared by the tests, so lines left by an earlier one would otherwise be counted
    // in this one. It is cleared before the start, not after, so lines logged during the start are
    // kept.
    TestLog().clear();
    ASSERT_EQ(app.Start(&TestApp::CreateInstance), Base::E_SUCCESS);
  }
  void TearDown() override { app.Terminate(); }
  int CountInLog(const std::string& prefix) const {
    int n = 0;
    // Adds 1 for each line that begins with the prefix. A line shorter than the prefix compares
    // unequal and adds nothing.
    for (const std::string& s : TestLog()) n += s.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  /// The centre of a popup's control on the screen.
  static Graphics::Point CentreOf(const Popup& popup, const char* name) {
    // A control's position is relative to its popup, so both are added. A popup at (20, 100) with
    // a 100 by 40 button at (10, 40) gives 20 + 10 + 50 = 80 and 100 + 40 + 20 = 160. The name
    // must exist in the popup, since the result is used unchecked.
    const Ui::Control* c = popup.GetControl(name, false);
    return Graphics::Point(popup.GetX() + c->GetX() + c->GetWidth() / 2, popup.GetY() + c->GetY() + c->GetHeight() / 2);
  }
  harness::HeadlessApp app;
};

// Follows one popup through its life: while shown it keeps touches and keys from the form, and
// once hidden the same spot on the screen belongs to the form again.
TEST_F(UiTest, ShownPopupIsModalAndItsButtonRaisesItsActionOnTap) {
  Popup about;
  ASSERT_EQ(about.Construct("IDP_POPUP2"), Base::E_SUCCESS);
  Button* ok = static_cast<Button*>(about.GetControl("IDC_BUTTON1", false));
  ASSERT_NE(ok, nullptr);
  ActionLog actions;
  // The layout gives a button its name and place, but the number it raises is set here, and a
  // listener must be added to hear it.
  ok->SetActionId(113);
  ok->AddActionEventListener(actions);
  const Graphics::Point button = CentreOf(about, "IDC_BUTTON1");

  about.SetShowState(true);
  about.Show();
  // Read straight after Show with no pumping between, so Show itself must have put the popup on
  // the screen.
  const std::uint32_t dimmed = app.PixelAt(2, 2);
  EXPECT_NE(dimmed, testing_support::TestFormColor()) << "the form behind a popup is dimmed";
  app.Tap(2, 2);  // outside the popup, on the form
  app.Key(1);
  app.Tap(button.x, button.y);
  EXPECT_EQ(CountInLog("press"), 0) << "no touch reaches the form while the popup is shown";
  EXPECT_EQ(CountInLog("key"), 0);
  // Exactly one action: the tap outside and the key have raised none. It is an assertion because
  // the next line reads the first source.
  ASSERT_EQ(actions.ids, std::vector<int>{113});
  EXPECT_EQ(actions.sources[0], ok);

  // Slide off the button before lifting: nothing.
  app.Press(button.x, button.y);
  // The press began on the button, but 200 pixels further down the finger has left it, and the
  // release there must not count as a tap.
  app.Move(button.x, button.y + 200);
  app.Release(button.x, button.y + 200);
  EXPECT_EQ(actions.ids.size(), 1u);

  about.SetShowState(false);
  // Hiding is followed by a run of the loop before the pixel is read, so that the form is
  // repainted where the popup was.
  app.PumpUntilIdle();
  EXPECT_EQ(app.PixelAt(2, 2), testing_support::TestFormColor()) << "hidden: gone from the screen";
  app.Tap(button.x, button.y);
  EXPECT_EQ(CountInLog("press"), 1) << "hidden: touches reach the form again";
  EXPECT_EQ(actions.ids.size(), 1u);
}

// The same spot is tapped twice, first with the button disabled and then enabled. The one action
// at the end shows that disabling loses neither the action id nor the listener.
TEST_F(UiTest, DisabledButtonRaisesNothingAndLooksDisabled) {
  Popup save;
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  Button* card = static_cast<Button*>(save.GetControl("IDC_BUTTON2", false));
  ActionLog actions;
  card->SetActionId(128);
  card->AddActionEventListener(actions);
  const Graphics::Point p = CentreOf(save, "IDC_BUTTON2");
  save.SetShowState(true);
  save.Show();
  // Taken while the button is enabled. Nothing else changes before the next comparison, so a
  // difference must come from the disabled look.
  const std::vector<std::uint32_t> enabled = app.Screen();
  card->SetEnabled(false);
  app.PumpUntilIdle();
  EXPECT_NE(app.Screen(), enabled);
  app.Tap(p.x, p.y);
  EXPECT_TRUE(actions.ids.empty());
  card->SetEnabled(true);
  app.Tap(p.x, p.y);
  EXPECT_EQ(actions.ids, std::vector<int>{128});
}

TEST_F(UiTest, EnterAndEscapeAnswerThePopupAsItsLayoutSays) {
  Popup save;
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  ActionLog actions;
  // Each button gets a number of its own, so the log tells which button a key has answered.
  const std::pair<const char*, int> buttons[] = {{"IDC_BUTTON1", 127}, {"IDC_BUTTON2", 128}, {"IDC_BUTTON3", 126}};
  for (const auto& b : buttons) {
    Button* button = static_cast<Button*>(save.GetControl(b.first, false));
    button->SetActionId(b.second);
    button->AddActionEventListener(actions);
  }
  save.SetShowState(true);
  save.Show();
  // Two letters and a Backspace leave "a". That proves the keys went into the field, and the empty
  // action log that the popup did not take them as answers.
  app.Type("ab");
  app.Key(host::kKeyBackspace);  // the focused edit field keeps its own keys
  EXPECT_TRUE(actions.ids.empty());
  EXPECT_EQ(static_cast<EditField*>(save.GetControl("IDC_EDITFIELD1", false))->GetText().ToUtf8(), "a");
  // Both keys can follow each other because an action does not hide the popup: the listener only
  // records it. Enter raises 127 of IDC_BUTTON1, and Escape raises 126 of IDC_BUTTON3.
  app.Key(host::kKeyEnter);
  app.Key(host::kKeyEscape);
  EXPECT_EQ(actions.ids, (std::vector<int>{127, 126})) << "Enter saves to the phone, Escape closes";
  static_cast<Button*>(save.GetControl("IDC_BUTTON1", false))->SetEnabled(false);
  app.Key(host::kKeyEnter);
  EXPECT_EQ(actions.ids.size(), 2u) << "a disabled button raises nothing, not even by its key";
}

// Tab and Shift+Tab go round the popup's field and enabled buttons in layout order (labels and a
// disabled button are skipped); a focused button wears a white ring inside its edge and takes Enter as a
// tap, while the focused field leaves Enter to the layout's enter button. The field's focus is what
// keeps text input on.
TEST_F(UiTest, TabMovesTheFocusAndEnterTapsTheFocusedButton) {
  Popup save;
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  ActionLog actions;
  const std::pair<const char*, int> ids[] = {{"IDC_BUTTON1", 127}, {"IDC_BUTTON2", 128}, {"IDC_BUTTON3", 126}};
  for (const auto& b : ids) {
    Button* button = static_cast<Button*>(save.GetControl(b.first, false));
    button->SetActionId(b.second);
    button->AddActionEventListener(actions);
  }
  Ui::Control* field = save.GetControl("IDC_EDITFIELD1", false);
  Ui::Control* phone = save.GetControl("IDC_BUTTON1", false);
  Ui::Control* card = save.GetControl("IDC_BUTTON2", false);
  Ui::Control* cancel = save.GetControl("IDC_BUTTON3", false);
  save.SetShowState(true);
  save.Show();
  // The steps below all count from the field, so a different start would make each of them fail.
  ASSERT_EQ(save.GetFocusedControl(), field);
  // The look with the focus on the field and no button marked. The later pictures are compared
  // with this one.
  const std::vector<std::uint32_t> unfocused = app.Screen();

  // The pixels of a control of the popup on the screen.
  auto pixelsOf = [&](const Ui::Control* c, const std::vector<std::uint32_t>& screen) {
    // The screen is stored row by row, so a pixel's index is its y times the screen width plus its
    // x. On a screen 240 wide, (5, 2) is at 2 * 240 + 5 = 485. The popup's and the control's
    // offsets are added to both coordinates first.
    std::vector<std::uint32_t> out;
    for (int y = 0; y < c->GetHeight(); ++y)
      for (int x = 0; x < c->GetWidth(); ++x)
        out.push_back(screen[static_cast<size_t>((save.GetY() + c->GetY() + y) * host::kScreenWidth + save.GetX() +
                                                 c->GetX() + x)]);
    return out;
  };
  app.Key(host::kKeyTab);
  EXPECT_EQ(save.GetFocusedControl(), phone);
  EXPECT_FALSE(app.Host().TextInputOn()) << "the field lost the focus";
  // Compared inside EXPECT_TRUE, so that a failure prints the short message and not the contents
  // of two pixel vectors.
  EXPECT_TRUE(pixelsOf(phone, app.Screen()) != pixelsOf(phone, unfocused)) << "no focus mark";
  // The ring: white pixels just inside the left edge, at mid height, where the unfocused look has none.
  bool ring = false;
  // One white pixel among the three columns is enough, so the test does not depend on the exact
  // column of the ring. Mid height keeps clear of the corners.
  for (int x = 3; x <= 5; ++x)
    ring |= app.PixelAt(save.GetX() + phone->GetX() + x, save.GetY() + phone->GetY() + phone->GetHeight() / 2) ==
            0xFFFFFFFFu;
  EXPECT_TRUE(ring);
  EXPECT_TRUE(pixelsOf(field, app.Screen()) != pixelsOf(field, unfocused)) << "the field's mark is gone";

  // Starts from the phone button. Three Tabs pass card and cancel and come round to the field,
  // then four Shift+Tabs go the whole way back. Ending on the field matters, as the checks after
  // the loop expect it there.
  const struct {
    int key;
    Ui::Control* focused;
  } steps[] = {{host::kKeyTab, card},        {host::kKeyTab, cancel}, {host::kKeyTab, field},
               {host::kKeyBackTab, cancel},  {host::kKeyBackTab, card}, {host::kKeyBackTab, phone},
               {host::kKeyBackTab, field}};
  for (const auto& step : steps) {
    app.Key(step.key);
    EXPECT_EQ(save.GetFocusedControl(), step.focused) << "after key " << step.key;
  }
  EXPECT_TRUE(app.Host().TextInputOn());
  // The whole screen is compared, so a ring left behind on any button would show.
  EXPECT_TRUE(app.Screen() == unfocused) << "back on the field, the buttons are as they were";
  EXPECT_TRUE(actions.ids.empty());

  app.Key(host::kKeyEnter);  // the field has the focus: the layout's enter button
  // One step back from the field is the cancel button. Enter now taps that one and raises 126, not
  // the layout's enter button with 127.
  app.Key(host::kKeyBackTab);
  app.Key(host::kKeyEnter);  // Cancel
  card->SetEnabled(false);
  app.Key(host::kKeyTab);  // round past the disabled card button
  EXPECT_EQ(save.GetFocusedControl(), field);
  // From the field the first Tab reaches the phone button. The second would reach the card button,
  // but that is disabled, so it lands on cancel.
  app.Key(host::kKeyTab);
  app.Key(host::kKeyTab);
  EXPECT_EQ(save.GetFocusedControl(), cancel);
  app.Key(host::kKeyEnter);
  // In order: the layout's enter button from the field, then cancel twice by its focus. The
  // disabled card button's 128 never appears.
  EXPECT_EQ(actions.ids, (std::vector<int>{127, 126, 126}));

  // Hidden and shown again, the popup starts from its field.
  save.SetShowState(false);
  save.SetShowState(true);
  save.Show();
  EXPECT_EQ(save.GetFocusedControl(), field);

  // A popup without a field has no focus until Tab; Shift+Tab from none goes to the last button.
  Popup about;
  ASSERT_EQ(about.Construct("IDP_POPUP2"), Base::E_SUCCESS);
  Button* ok = static_cast<Button*>(about.GetControl("IDC_BUTTON1", false));
  ok->SetActionId(113);
  ok->AddActionEventListener(actions);
  // The first popup has not been hidden, yet the keys that follow go to this one, the last shown.
  about.SetShowState(true);
  about.Show();
  EXPECT_EQ(about.GetFocusedControl(), nullptr);
  app.Key(host::kKeyBackTab);
  EXPECT_EQ(about.GetFocusedControl(), ok);
  app.Key(host::kKeyTab);
  EXPECT_EQ(about.GetFocusedControl(), ok) << "the only one";
  app.Key(host::kKeyEnter);
  // Only the last entry is compared, because the log still holds the three actions of the first
  // popup.
  EXPECT_EQ(actions.ids.back(), 113);
}

// Ctrl+A selects the field's whole text, drawn selected; typing replaces it (within the limit),
// Backspace and Delete remove it, the cursor keys and a tap end it where they put the cursor, and it
// goes with the focus.
TEST_F(UiTest, CtrlASelectsTheWholeNameAndTypingReplacesIt) {
  Popup save;
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  EditField* field = static_cast<EditField*>(save.GetControl("IDC_EDITFIELD1", false));
  field->SetText("zanifon_1");
  save.SetShowState(true);
  save.Show();
  // Taken with the cursor at the end of the text, where SetText leaves it. That is why the screen
  // after End can be compared with it.
  const std::vector<std::uint32_t> plain = app.Screen();
  app.Key(host::kKeyCtrlA);
  EXPECT_TRUE(field->HasSelection());
  EXPECT_EQ(field->GetSelectionStart(), 0);
  // The end is one past the last selected character, so the nine characters of "zanifon_1" give 0
  // and 9.
  EXPECT_EQ(field->GetSelectionEnd(), 9);
  EXPECT_TRUE(app.Screen() != plain) << "the selection is not shown";
  app.Key(host::kKeyEnd);
  EXPECT_FALSE(field->HasSelection());
  EXPECT_TRUE(app.Screen() == plain) << "End leaves the cursor at the end, unselected";

  app.Key(host::kKeyCtrlA);
  // A control character is not text. It must neither replace the selection nor end it.
  app.Type("\x01");  // nothing typed: the selection stays
  EXPECT_TRUE(field->HasSelection());
  // The first letter removes the nine selected characters and the rest follow it, so the text is
  // just "take" with the cursor at 4.
  app.Type("take");
  EXPECT_EQ(field->GetText().ToUtf8(), "take");
  EXPECT_FALSE(field->HasSelection());
  EXPECT_EQ(field->GetCursorPosition(), 4);

  // What each key leaves of a fully selected "take". Backspace and Delete empty the field, Left
  // and Home go to the start of the selection, Right and End to its end.
  const struct {
    int key;
    const char* text;
    int cursor;
  } ends[] = {{host::kKeyBackspace, "", 0}, {host::kKeyDelete, "", 0},     {host::kKeyLeft, "take", 0},
              {host::kKeyHome, "take", 0},  {host::kKeyRight, "take", 4}, {host::kKeyEnd, "take", 4}};
  for (const auto& e : ends) {
    // Set anew for each key, since Backspace and Delete have emptied the field.
    field->SetText("take");
    // Puts the cursor at 0 before selecting. Right must then give 4, the end of the selection,
    // where a plain step from 0 would give 1.
    app.Key(host::kKeyHome);
    app.Key(host::kKeyCtrlA);
    app.Key(e.key);
    EXPECT_EQ(field->GetText().ToUtf8(), e.text) << "key " << e.key;
    EXPECT_EQ(field->GetCursorPosition(), e.cursor) << "key " << e.key;
    EXPECT_FALSE(field->HasSelection()) << "key " << e.key;
  }

  field->SetText("");
  // An empty text gives no selection at all, not one of length zero.
  app.Key(host::kKeyCtrlA);
  EXPECT_FALSE(field->HasSelection()) << "nothing to select";

  // The selected characters make room within the limit.
  field->SetLimitLength(5);
  field->SetText("abcde");
  app.Key(host::kKeyCtrlA);
  app.Type("vwxyz!");
  EXPECT_EQ(field->GetText().ToUtf8(), "vwxyz");

  // A tap in the field, or the focus going away, ends the selection.
  app.Key(host::kKeyCtrlA);
  const Graphics::Point centre = CentreOf(save, "IDC_EDITFIELD1");
  app.Tap(centre.x, centre.y);
  EXPECT_FALSE(field->HasSelection());
  app.Key(host::kKeyCtrlA);
  // Tab takes the focus to a button and Shift+Tab brings it back. A selection that came back with
  // it would be replaced by the "1"; without one, the full field refuses it.
  app.Key(host::kKeyTab);
  EXPECT_FALSE(field->HasSelection());
  app.Key(host::kKeyBackTab);
  app.Type("1");
  EXPECT_EQ(field->GetText().ToUtf8(), "vwxyz") << "full, and nothing selected any more";
}

// The updates run inside one posted command, so the loop cannot repaint between them. The screens
// read in there show what Draw and Show present by themselves.
TEST_F(UiTest, ControlDrawAndShowPresentAtOnceWhileTheMainThreadIsBusy) {
  Popup progress;
  ASSERT_EQ(progress.Construct("IDP_POPUP1"), Base::E_SUCCESS);
  Progress* bar = static_cast<Progress*>(progress.GetControl("progress", false));
  Label* label = static_cast<Label*>(progress.GetControl("processlabel", false));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(label, nullptr);
  // Set at the end of the posted command. Without it the test would pass even if the command, and
  // the expectations in it, never ran.
  bool checked = false;
  // One long command: nothing returns to the loop between the updates.
  Base::Runtime::MainThread::Post([&] {
    bar->SetValue(0);
    bar->SetRange(0, 100);
    progress.SetShowState(true);
    progress.Show();
    // The bar at 0 of 100, to be compared with the full one below.
    const std::vector<std::uint32_t> empty = app.Screen();
    bar->SetValue(100);
    // The new value is drawn and then shown. Both calls come before the screen is read, with no
    // return to the loop.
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
  // The command runs here. It captures the locals by reference, which holds because they outlive
  // this call.
  app.PumpUntilIdle();
  EXPECT_TRUE(checked);
  // Starts from values outside the expected range, so a GetRange that wrote nothing would be
  // noticed.
  int lo = -1, hi = -1;
  bar->GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(bar->GetValue(), 100);
  // A range whose start lies above its end is refused.
  EXPECT_EQ(bar->SetRange(10, 5), Base::E_INVALID_ARG);
  // The value set earlier was 100. With the maximum now 50 it reads as 50, without a new SetValue.
  bar->SetRange(0, 50);
  EXPECT_EQ(bar->GetValue(), 50) << "read back within the range in force";
}

// Writes its ticks into the log that the form and the posts also use, so one copy of the log shows
// what ran while the box was up.
struct Ticker : Base::Runtime::ITimerEventListener {
  void OnTimerExpired(Base::Runtime::Timer&) override { TestLog().push_back("tick"); }
};

// A timer, a post and a touch are all made ready before the box opens. The box must take the
// touch, hold back the other two and still close on time.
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
    // Due after 1000 ms, well inside the box's 10000, so it expires while the box is still
    // waiting.
    timer.Start(1000);
    Base::Runtime::MainThread::Post([] { TestLog().push_back("post"); });
    // Queued before the box opens, so the box is the one to meet it. The point is not on OK, so it
    // answers nothing and the box runs to its time-out.
    app.Host().InjectTouch(host::InputType::TouchPressed, 5, 5);
    app.Host().InjectTouch(host::InputType::TouchReleased, 5, 5);
    startedAt = app.Host().NowMs();
    box.ShowAndWait(result);
    returnedAt = app.Host().NowMs();
    // Copied before the command returns to the loop. A tick or post found in the copy ran during
    // the box, while one found only in the log itself came afterwards.
    logDuringBox = TestLog();
  });
  app.PumpUntilIdle();
  EXPECT_EQ(result, MSGBOX_RESULT_CLOSE);
  // Exact equality is possible because the clock is virtual: it moves by the box's time-out and
  // not by the time the test takes.
  EXPECT_EQ(returnedAt - startedAt, 10000);
  ASSERT_EQ(app.MessageBoxes().size(), 1u);
  EXPECT_EQ(app.MessageBoxes()[0].title, "Zanifon");
  EXPECT_EQ(app.MessageBoxes()[0].text, "There is no recording yet.");
  EXPECT_EQ(std::count(logDuringBox.begin(), logDuringBox.end(), "tick"), 0) << "timers wait for the box";
  EXPECT_EQ(std::count(logDuringBox.begin(), logDuringBox.end(), "post"), 0) << "posts wait for the box";
  EXPECT_EQ(CountInLog("press"), 0) << "the form gets no touch meant for the box";
  // Held back, not lost: the timer and the post each arrive once after the box has closed.
  EXPECT_EQ(CountInLog("tick"), 1);
  EXPECT_EQ(CountInLog("post"), 1);
  EXPECT_EQ(app.PixelAt(120, 200), testing_support::TestFormColor()) << "the box is gone from the screen";
}

// Runs the box once for each way to answer it, then with a touch that must not count, and last
// with calls that are refused.
TEST_F(UiTest, MessageBoxAnswers) {
  // Works out where OK will be, from the same screen size, title and text as the boxes below.
  // Change a text there and it must change here too, or the taps may miss the button.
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
    // ShowAndWait does not return until the box is answered, so the answer is injected from this
    // handler while the box waits. The handler refers to locals of this iteration, and the next
    // iteration sets a new one before it opens a box.
    app.Host().SetBoxHandler([&](const host::HeadlessHost::ShownMessageBox&) {
      drawn = app.PixelAt(ok.x, ok.y) != testing_support::TestFormColor();
      c.answer(app.Host());
    });
    int result = -1;
    // The clock must read the same afterwards, as any waiting would have moved it.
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
    // The press lands on OK, but the finger lifts 5 pixels above the panel. As with a popup's
    // button, both ends of the tap must be on it.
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
  // This box was never constructed, so there is nothing to show and the call returns at once with
  // an error.
  EXPECT_EQ(bad.ShowAndWait(result), Base::E_INVALID_STATE);
  EXPECT_EQ(bad.Construct("T", "t", static_cast<MessageBoxStyle>(7), 0), Base::E_INVALID_ARG);
}

TEST_F(UiTest, EditFieldTypesUtf8DeletesWholeCharactersAndKeepsItsLimit) {
  Popup save;
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  EditField* field = static_cast<EditField*>(save.GetControl("IDC_EDITFIELD1", false));
  ASSERT_NE(field, nullptr);
  // Set before the popup is shown: the field takes text from the program at any time, but text
  // input stays off until it has the focus.
  field->SetText("zanifon_1");
  EXPECT_FALSE(app.Host().TextInputOn());
  save.SetShowState(true);
  save.Show();
  EXPECT_TRUE(app.Host().TextInputOn()) << "the shown popup's field has the focus";
  const std::vector<std::uint32_t> before = app.Screen();
  // The two characters take two and three bytes in UTF-8. The Backspace below must remove all
  // three bytes of the second, or a broken sequence would stay behind.
  app.Type("ñ€");
  EXPECT_EQ(field->GetText().ToUtf8(), "zanifon_1ñ€");
  EXPECT_NE(app.Screen(), before) << "typing shows";
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "zanifon_1ñ");
  // Three bytes and two code points, yet one Backspace takes them all and leaves the text as it
  // was.
  app.Type("e\xCC\x81");  // e + combining acute: one character on screen
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "zanifon_1ñ");
  // Editing in the middle.
  app.Key(host::kKeyHome);
  // The cursor is at 0, so "A" gives "Azanifon_1ñ" with the cursor at 1. Right moves it to 2, and
  // Backspace removes the "z" before it and brings it back to 1.
  app.Type("A");
  app.Key(host::kKeyRight);
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "Aanifon_1ñ");
  EXPECT_EQ(field->GetCursorPosition(), 1);
  app.Key(host::kKeyEnd);
  // Three times from the end: "ñ", "1" and "_" go, which leaves seven characters for the limit
  // below.
  app.Key(host::kKeyBackspace);
  app.Key(host::kKeyBackspace);
  app.Key(host::kKeyBackspace);
  EXPECT_EQ(field->GetText().ToUtf8(), "Aanifon");

  // The limit counts characters; what does not fit is not taken.
  field->SetLimitLength(9);
  app.Type("ßßß");
  EXPECT_EQ(field->GetText().ToUtf8(), "Aanifonßß");
  // Ten characters against a limit of nine. The call reports an error but still changes the text,
  // keeping the first nine, so E_INVALID_ARG does not mean that the old text is still there.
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
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  // A result that is not null proves two things at once: the name was found, and the control is of
  // the kind the layout says.
  EXPECT_NE(dynamic_cast<Button*>(save.GetControl("IDC_BUTTON3", false)), nullptr);
  EXPECT_NE(dynamic_cast<EditField*>(save.GetControl("IDC_EDITFIELD1", false)), nullptr);
  // An unknown name gives null and no other sign of an error, so a caller has to check for it.
  EXPECT_EQ(save.GetControl("IDC_BUTTON4", false), nullptr);
  EXPECT_EQ(save.GetControl("idc_button1", false), nullptr) << "names are exact";
}

}  // namespace
