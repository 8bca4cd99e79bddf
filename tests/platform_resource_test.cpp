// Layout resources: the four the application ships, and the errors a broken one gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/Controls/Label.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/LayoutResource.h"
#include "Osp/Graphics/Font.h"
#include "platform/src/ui/LayoutParser.h"
#include "platform/src/ui/Skin.h"
#include "support/StorageSandbox.h"

using namespace Osp;
using Osp::Ui::LayoutResource;
using Osp::Ui::RequiredControl;

namespace {

// Each layout is taken twice: Check asks for the named controls and their kinds, then LoadLayout
// gives the parsed numbers for the size checks. An empty list, as for the main form, asks for no
// control by name.
TEST(LayoutResourceTest, ShippedLayoutsHoldTheirControlsWithFingerSizedButtons) {
  struct Case {
    const char* id;
    std::vector<RequiredControl> required;
  };
  const Case cases[] = {
      {"IDF_FMAINFORM", {}},
      {"IDP_POPUP1", {{"progress", "Progress"}, {"processlabel", "Label"}}},
      {"IDP_POPUP2", {{"IDC_BUTTON1", "Button"}}},
      {"IDP_POPUP3",
       {{"IDC_BUTTON1", "Button"}, {"IDC_BUTTON2", "Button"}, {"IDC_BUTTON3", "Button"}, {"IDC_EDITFIELD1", "EditField"}}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a message printed for one layout cannot be left over from the
    // one before.
    std::string error;
    EXPECT_EQ(LayoutResource::Check(c.id, c.required, error), Base::E_SUCCESS) << c.id << ": " << error;
    platform::Layout layout;
    // An assertion, because the checks below read the layout's fields. A failure here ends the
    // whole test, so the later layouts are not tried.
    ASSERT_EQ(platform::LoadLayout(c.id, layout, error), Base::E_SUCCESS) << error;
    EXPECT_GE(layout.x, 0) << c.id;
    // The far edge is what counts: a popup at x 20 and 200 wide ends at 220 and fits, while the
    // same one at x 50 would end at 250 and fail.
    EXPECT_LE(layout.x + layout.width, 240) << c.id;
    EXPECT_LE(layout.y + layout.height, 400) << c.id;
    for (const platform::LayoutControl& control : layout.controls)
      if (control.kind == "Button") {
        EXPECT_GE(control.height, 40) << c.id << " " << control.name;
      }
  }
  platform::Layout form;
  std::string error;
  // Loaded again because the loop's layout is gone with its iteration. The loop has already
  // asserted that this id loads.
  platform::LoadLayout("IDF_FMAINFORM", form, error);
  EXPECT_EQ(form.kind, "form");
  EXPECT_EQ(form.width, 240);
  EXPECT_EQ(form.height, 400);
  EXPECT_TRUE(form.controls.empty());
}

// Neither popup is shown: the texts are there as soon as Construct has succeeded, so this test
// starts no application.
TEST(LayoutResourceTest, AboutAndSaveTextsSayWhatTheyMust) {
  Ui::Controls::Popup about, save;
  ASSERT_EQ(about.Construct("IDP_POPUP2"), Base::E_SUCCESS);
  ASSERT_EQ(save.Construct("IDP_POPUP3"), Base::E_SUCCESS);
  std::string aboutText;
  // Gathers the labels' texts in control order with nothing between them. The cast gives null for
  // a control of another kind, which is then passed over.
  for (int i = 0; i < about.GetControlCount(); ++i)
    if (auto* label = dynamic_cast<Ui::Controls::Label*>(about.GetControl(i))) aboutText += label->GetText().ToUtf8();
  EXPECT_NE(aboutText.find("voice changer"), std::string::npos);
  EXPECT_TRUE(std::regex_search(aboutText, std::regex("Zanifon [0-9]+\\.[0-9]+\\.[0-9]+"))) << aboutText;
  // The build's version (project VERSION), not one written into the resource.
  EXPECT_EQ(aboutText.rfind("Zanifon " ZANIFON_VERSION "\n", 0), 0u) << aboutText;
  EXPECT_NE(aboutText.find("Music/Zanifon"), std::string::npos);
  EXPECT_NE(aboutText.find("memory card"), std::string::npos);
  EXPECT_NE(aboutText.find("Keys: R record, P play"), std::string::npos) << "the keys, briefly";
  // The static_cast does not check the kind. It leans on IDC_BUTTON1 and IDC_BUTTON2 being buttons
  // in IDP_POPUP3, which the first test requires.
  const auto* phone = static_cast<Ui::Controls::Button*>(save.GetControl("IDC_BUTTON1", false));
  const auto* card = static_cast<Ui::Controls::Button*>(save.GetControl("IDC_BUTTON2", false));
  EXPECT_NE(phone->GetText().ToUtf8().find("phone"), std::string::npos);
  EXPECT_NE(card->GetText().ToUtf8().find("card"), std::string::npos);
}

// Every label of the shipped layouts shows its whole text: wrapped as the skin wraps it at the label's
// width, its lines fit the label's height (the skin cuts off the lines below).
TEST(LayoutResourceTest, EveryShippedLabelFitsItsText) {
  std::string error;
  // The font comes first: wrapping and line heights are measured with it, so without one the
  // numbers below would mean nothing.
  ASSERT_TRUE(Graphics::Font::CheckAvailable(error)) << error;
  const Graphics::Font& font = Ui::Skin::TextFont();
  for (const char* id : {"IDP_POPUP1", "IDP_POPUP2", "IDP_POPUP3"}) {
    platform::Layout layout;
    ASSERT_EQ(platform::LoadLayout(id, layout, error), Base::E_SUCCESS) << error;
    for (const platform::LayoutControl& control : layout.controls) {
      // A label without text in its layout has nothing to measure. Text that a program sets later
      // is not covered here.
      if (control.kind != "Label" || control.text.empty()) continue;
      // Lines times line height must not exceed the label's height. With lines of 16 pixels, three
      // lines need 48, so a label 40 pixels high would fail.
      const int lines = static_cast<int>(font.WrapText(Base::String(control.text), control.width).size());
      EXPECT_LE(lines * font.GetLineHeight(), control.height)
          << id << " " << control.name << ": " << lines << " lines of " << font.GetLineHeight() << " pixels";
    }
  }
}

// Each row is a whole layout with one mistake, and the error must match to the letter. Lines count
// from 1, and a clash such as a repeated name is reported at the second use, not the first.
TEST(LayoutResourceTest, MalformedLayoutsGiveOneLineNamingFileLineAndProblem) {
  struct Case {
    const char* text;
    const char* expected;  // the error after "f.res"
  };
  // The numbers decide some rows: 'b' at x 95 and 10 wide would end at 105 in a popup 100 wide,
  // and a limit of 0 is below the smallest allowed, 1. The empty layout has no line to blame, so
  // its error carries the file name alone.
  const Case cases[] = {
      {"popup 0 0 100 100 \"T\"\nButon b 0 0 10 40\n", ":2: unknown control kind 'Buton'"},
      {"popup 0 0 100 100\nButton b 0 0 ten 40\n", ":2: position and size of 'b' must be whole numbers"},
      {"popup 0 0 100 100\nButton b 0 0 10\n", ":2: Button needs a name, x, y, width and height"},
      {"popup 0 0 100 100\nButton b 95 0 10 40\n", ":2: 'b' does not fit inside the popup"},
      {"popup 0 0 100 100\nButton b 0 0 10 40\nLabel b 0 50 10 10\n", ":3: control 'b' is named twice"},
      {"popup 0 0 100 100\nLabel l 0 0 10 10 \"open\n", ":2: text without its closing quote"},
      {"popup 0 0 100 100\nEditField e 0 0 10 40 \"\" limit=0\n", ":2: limit of 'e' must be 1 or more"},
      {"popup 0 0 100 100\nButton b 0 0 10 40 \"x\" colour=red\n", ":2: unknown option 'colour=red' for Button"},
      {"popup 0 0 100 100\nButton a 0 0 10 40 enter\nButton b 0 50 10 40 enter\n", ":3: two buttons answer the enter key"},
      {"popup 0 0 100 100\nLabel l 0 0 10 10 \"x\" escape\n", ":2: unknown option 'escape' for Label"},
      {"Button b 0 0 10 40\n", ":1: controls must follow the 'form' or 'popup' line"},
      {"# nothing\n\n", ": empty layout (no 'form' or 'popup' line)"},
      {"popup 0 0 100 100\npopup 0 0 100 100\n", ":2: a second 'popup' line (one per file)"},
  };
  for (const Case& c : cases) {
    platform::Layout layout;
    std::string error;
    EXPECT_FALSE(platform::ParseLayout(c.text, "f.res", layout, error)) << c.text;
    EXPECT_EQ(error, std::string("f.res") + c.expected) << c.text;
    // The exact match above already implies this while no expected text holds a newline. It states
    // the rule for rows added later.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  platform::Layout ok;
  std::string error;
  // Two rounds of escaping are at work. After the C++ compiler's, the parser still sees a
  // backslash before each inner quote of the title, a backslash and an n after the a, and two
  // backslashes after the b. It turns these into a quote, a newline and one backslash, and drops
  // the # comment.
  ASSERT_TRUE(platform::ParseLayout("popup 1 2 100 100 \"A \\\"t\\\"\" # c\nLabel l 0 0 10 10 \"a\\nb\\\\\" align=center\n",
                                    "f.res", ok, error)) << error;
  EXPECT_EQ(ok.title, "A \"t\"");
  ASSERT_EQ(ok.controls.size(), 1u);
  EXPECT_EQ(ok.controls[0].text, "a\nb\\");
  EXPECT_TRUE(ok.controls[0].centered);

  // @VERSION@ in a title or text is the application's version, every time; elsewhere it is no version.
  platform::Layout versioned;
  // The label mixes the cases: two marks side by side are both replaced, "@VERSION " without its
  // closing @ stays as written, and the mark after an escaped backslash is still replaced.
  ASSERT_TRUE(platform::ParseLayout("popup 0 0 100 100 \"About @VERSION@\"\n"
                                    "Label l 0 0 10 10 \"v@VERSION@ @VERSION@@VERSION@ @VERSION \\\\@VERSION@\"\n",
                                    "f.res", versioned, error)) << error;
  const std::string v = ZANIFON_VERSION;
  EXPECT_EQ(versioned.title, "About " + v);
  ASSERT_EQ(versioned.controls.size(), 1u);
  EXPECT_EQ(versioned.controls[0].text, "v" + v + " " + v + v + " @VERSION \\" + v);
  // A control's name is not a text, so the mark is not replaced there and the line is refused.
  EXPECT_FALSE(platform::ParseLayout("popup 0 0 100 100\nButton @VERSION@ 0 0 10 40\n", "f.res", versioned, error));
}

// Gives each test an empty resource directory of its own, into which Write puts just the layouts
// that the test needs.
class BrokenResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Make("res", StorageSandbox::Resources::Empty));
    // Read only after Make has succeeded, since the directory belongs to the sandbox. Write and
    // the expected error lines build their paths from it.
    dir = sandbox_.ResourceDir();
    // An output stream creates a file but no directories, so layouts/ must exist before the first
    // Write.
    std::string mk = "mkdir -p " + dir + "/layouts";
    ASSERT_EQ(std::system(mk.c_str()), 0);
  }
  void TearDown() override { EXPECT_TRUE(sandbox_.Remove()); }
  StorageSandbox sandbox_;
  void Write(const char* id, const char* text) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call reads it. Writing the same id again replaces the file.
    std::ofstream(dir + "/layouts/" + id + ".res") << text;
  }
  std::string dir;
};

TEST_F(BrokenResourceTest, MissingFileMissingControlAndWrongKindAreNamed) {
  std::string error;
  // Nothing has been written yet. A missing file has its own result code, apart from the
  // E_INVALID_ARG of a file that is there but wrong.
  EXPECT_EQ(LayoutResource::Check("IDP_POPUP3", {}, error), Base::E_FILE_NOT_FOUND);
  EXPECT_NE(error.find("IDP_POPUP3.res"), std::string::npos) << error;

  Write("IDP_POPUP3", "popup 0 0 200 200\nButton IDC_BUTTON1 0 0 100 40 \"Save\"\nLabel IDC_EDITFIELD1 0 50 100 40\n");
  // IDC_BUTTON1 is found and passes, so the error names the second entry. A missing control has no
  // line to point to, while one of the wrong kind is reported with its line.
  EXPECT_EQ(LayoutResource::Check("IDP_POPUP3", {{"IDC_BUTTON1", "Button"}, {"IDC_BUTTON2", "Button"}}, error),
            Base::E_INVALID_ARG);
  EXPECT_EQ(error, dir + "/layouts/IDP_POPUP3.res: no control 'IDC_BUTTON2' (Button) in IDP_POPUP3");
  EXPECT_EQ(LayoutResource::Check("IDP_POPUP3", {{"IDC_EDITFIELD1", "EditField"}}, error), Base::E_INVALID_ARG);
  EXPECT_EQ(error, dir + "/layouts/IDP_POPUP3.res:3: control 'IDC_EDITFIELD1' is a Label, it must be a EditField");

  // Looked up as a path, this would be a missing file and give E_FILE_NOT_FOUND. E_INVALID_ARG
  // shows that the id itself is refused.
  EXPECT_EQ(LayoutResource::Check("../IDP_POPUP3", {}, error), Base::E_INVALID_ARG) << "ids are names, not paths";

  // A failed construction leaves an empty popup and the error line to report.
  Write("IDP_POPUP1", "popup 0 0 200 200\nProgress progress 0 0 300 20\n");
  // The bar at x 0 is 300 wide in a popup of 200, so the layout fails to parse and none of its
  // controls may turn up in the popup.
  Ui::Controls::Popup popup;
  EXPECT_EQ(popup.Construct("IDP_POPUP1"), Base::E_INVALID_ARG);
  EXPECT_EQ(popup.GetControl("progress", false), nullptr);
  // Construct returns only a code, so the line that explains it is fetched here.
  EXPECT_EQ(LayoutResource::GetLastError(), dir + "/layouts/IDP_POPUP1.res:2: 'progress' does not fit inside the popup");
  Ui::Controls::Form form;
  // IDP_POPUP3 is still the valid popup written above, so only its first word makes this fail.
  EXPECT_EQ(form.Construct("IDP_POPUP3"), Base::E_INVALID_ARG) << "a popup layout is not a form";
}

}  // namespace
