// Saving on the whole app with real files below a temporary --root: the working file, the proposed
// name, the popup's buttons, every message of the failure table, and the content database row.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "effects/dsp/PcmSample.h"
#include "form/PopupControls.h"
#include "form/SaveFileName.h"
#include "support/FormFixture.h"
#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/EditField.h"

using Osp::Ui::Controls::Button;
using Osp::Ui::Controls::EditField;

namespace {

class SavingTest : public FormFixture {
 protected:
  void SetUp() override {
    // The saved message names the home folder "~": the tests choose where home is.
    const char* home = std::getenv("HOME");
    if (home) savedHome_ = home;
    hadHome_ = home != nullptr;
    setenv("HOME", kElsewhere, 1);
    FormFixture::SetUp();
    sound_.resize(1000);
    for (size_t i = 0; i < sound_.size(); ++i) sound_[i] = ((int)(i % 100) - 50) / 60.0;
    SetSound(sound_);
  }

  void TearDown() override {
    FormFixture::TearDown();
    if (hadHome_) setenv("HOME", savedHome_.c_str(), 1);
    else unsetenv("HOME");
  }

  /// A home folder that holds none of the test's files.
  static constexpr const char* kElsewhere = "/nonexistent/zanifon-test-home";

  EditField* Field() { return PopupControl<EditField>(State().savePopup, SavePopup::kName); }
  Button* CardButton() { return PopupControl<Button>(State().savePopup, SavePopup::kToCard); }

  void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  void Touch(const std::string& relative) {
    Run("mkdir -p \"$(dirname '" + HostPath(relative) + "')\" && : > '" + HostPath(relative) + "'");
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(HostPath(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) { return std::ifstream(HostPath(relative)).good(); }
  /// Entries of a host folder below the root, hidden ones included.
  std::string Listing(const std::string& relative) {
    std::string out = HostPath("listing.txt");
    std::system(("ls -A '" + HostPath(relative) + "' > '" + out + "' 2>/dev/null").c_str());
    std::ifstream in(out);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    return s;
  }

  /// The popup's save: the name typed into the field, then saving to the phone or the card.
  void SaveAs(const std::string& name, int id = ActionId::kSaveToPhone) {
    Field()->SetText(Osp::Base::String(name));
    Command(id);
  }

  /// (author, description, keyword) of the row for a system path; empty when there is none.
  std::string Row(const std::string& path) {
    sqlite3* db = nullptr;
    std::string row;
    if (sqlite3_open_v2((root_ + "/content.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "SELECT author, description, keyword FROM content WHERE path = ?1", -1, &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 3; ++c) row += std::string(c ? "|" : "") + (const char*)sqlite3_column_text(stmt, c);
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return row;
  }

  /// Runs `body` with the process's file size limit at `bytes` (writes beyond fail as a full disk).
  template <typename F>
  void WithFileSizeLimit(rlim_t bytes, F body) {
    rlimit saved{}, small{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    small = saved;
    small.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
  }

  std::vector<double> sound_;
  std::string savedHome_;
  bool hadHome_ = false;
};

TEST_F(SavingTest, ProposesTheFirstFreeNumber) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    bool card;
    const char* proposed;
  } cases[] = {
      {"nothing saved yet", {}, false, "zanifon_1"},
      {"1 to 3 on the phone", {"Media/Sounds/zanifon_1.wav", "Media/Sounds/zanifon_2.wav", "Media/Sounds/zanifon_3.wav"},
       false, "zanifon_4"},
      {"2 on the card, card present", {"Media/Sounds/zanifon_1.wav", "Storagecard/Media/Sounds/zanifon_2.wav"}, true,
       "zanifon_3"},
      {"card folder absent", {"Media/Sounds/zanifon_1.wav"}, false, "zanifon_2"},
      {"1 to 99 taken", {}, false, "zanifon_100"},
  };
  for (const auto& c : cases) {
    Run("rm -rf '" + HostPath("Media") + "' '" + HostPath("Storagecard") + "'");
    if (c.card) Run("mkdir -p '" + HostPath("Storagecard/Media/Sounds") + "'");
    for (const std::string& f : c.files) Touch(f);
    if (std::string(c.proposed) == "zanifon_100")
      for (int k = 1; k <= 99; ++k) Touch("Media/Sounds/zanifon_" + std::to_string(k) + ".wav");

    Command(ActionId::kSave);
    ASSERT_TRUE(State().savePopup->GetShowState()) << c.what;
    EXPECT_EQ(Field()->GetText().ToUtf8(), c.proposed) << c.what;
    EXPECT_EQ(CardButton()->IsEnabled(), c.card) << c.what;
    Command(ActionId::kSaveClose);
    EXPECT_FALSE(State().savePopup->GetShowState()) << c.what;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SavingTest, SavesUnderTheTrimmedNameAndRegistersIt) {
  Command(ActionId::kSave);
  // The working file holds processed as 16-bit WAV.
  std::string wav = Read("Home/sound.wav");
  ASSERT_EQ(wav.size(), 44u + 2 * sound_.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  std::int16_t s7 = (std::int16_t)((unsigned char)wav[44 + 14] | ((unsigned char)wav[44 + 15] << 8));
  EXPECT_EQ(s7, SampleToPcm(sound_[7]));

  bool popupShownDuringBox = true;
  App().Host().SetBoxHandler([&](const host::HeadlessHost::ShownMessageBox&) {
    popupShownDuringBox = State().savePopup->GetShowState();
    App().Host().InjectKey(10);
  });
  SaveAs("  my voice  ");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Saved|File saved to:\n" + HostPath("Media/Sounds/my voice.wav")});
  EXPECT_FALSE(popupShownDuringBox) << "the popup is hidden before the message";
  EXPECT_EQ(Read("Media/Sounds/my voice.wav"), wav);
  EXPECT_EQ(Row("/Media/Sounds/my voice.wav"), "Zanifon|Zanifon app|Zanifon");

  // Saving again under that name is refused, and the popup stays open.
  MarkBoxes();
  Command(ActionId::kSave);
  SaveAs("my voice");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"File name exists|File with that filename already exists!"});
  EXPECT_TRUE(State().savePopup->GetShowState());

  // The card, when it is there.
  Run("mkdir -p '" + HostPath("Storagecard/Media/Sounds") + "'");
  Command(ActionId::kSaveClose);
  Command(ActionId::kSave);
  ASSERT_TRUE(CardButton()->IsEnabled());
  SaveAs("on card", ActionId::kSaveToCard);
  EXPECT_EQ(Read("Storagecard/Media/Sounds/on card.wav"), wav);
  EXPECT_EQ(Row("/Storagecard/Media/Sounds/on card.wav"), "Zanifon|Zanifon app|Zanifon");
}

// The saved message names the file where the person finds it on this machine: the host path, with
// the home folder as "~" only when the file is below it; a --card folder's files below that folder,
// which the platform has given its Media/Sounds at start, so the card counts as present.
TEST_F(SavingTest, TheSavedMessageShowsWhereThePersonFindsTheFile) {
  Run("mkdir '" + HostPath("card") + "'");
  StopApp();
  cardDir_ = HostPath("card");
  StartApp();
  SetSound(sound_);
  const struct {
    const char* what;
    std::string home;
    int button;
    const char* name;
    std::string shown;
  } cases[] = {
      {"home elsewhere", kElsewhere, ActionId::kSaveToPhone, "a", HostPath("Media/Sounds/a.wav")},
      {"the root is home", root_, ActionId::kSaveToPhone, "b", "~/Media/Sounds/b.wav"},
      {"home with a trailing slash", root_ + "/", ActionId::kSaveToPhone, "c", "~/Media/Sounds/c.wav"},
      {"home only a prefix of the root's name", root_.substr(0, root_.size() - 1), ActionId::kSaveToPhone, "d",
       HostPath("Media/Sounds/d.wav")},
      {"home is /", "/", ActionId::kSaveToPhone, "e", HostPath("Media/Sounds/e.wav")},
      {"the card", kElsewhere, ActionId::kSaveToCard, "f", HostPath("card/Media/Sounds/f.wav")},
      {"the card below home", root_, ActionId::kSaveToCard, "g", "~/card/Media/Sounds/g.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("HOME", c.home.c_str(), 1);
    MarkBoxes();
    Command(ActionId::kSave);
    ASSERT_TRUE(CardButton()->IsEnabled()) << "the --card folder's Media/Sounds was not made at start";
    SaveAs(c.name, c.button);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Saved|File saved to:\n" + c.shown});
  }
  EXPECT_EQ(Read("card/Media/Sounds/f.wav").substr(0, 4), "RIFF");
}

// Each bad name gets its own message, keeps the popup open with the name, and writes nothing.
// The whole save by keyboard: Ctrl+S opens the popup, Ctrl+A and typing replace the proposed name, and
// Enter in the field saves to the phone; with the card there, Tab on to "Save to memory card" and Enter.
TEST_F(SavingTest, SavesByKeyboardAlone) {
  using namespace Osp::Ui;
  Run("mkdir -p '" + HostPath("Storagecard/Media/Sounds") + "'");
  App().Key(KEY_CTRL_S);
  ASSERT_TRUE(State().savePopup->GetShowState());
  ASSERT_EQ(Field()->GetText().ToUtf8(), "zanifon_1");
  App().Key(KEY_CTRL_A);
  App().Type("take one");
  App().Key(KEY_ENTER);
  EXPECT_FALSE(State().savePopup->GetShowState());
  EXPECT_EQ(Read("Media/Sounds/take one.wav"), Read("Home/sound.wav"));
  EXPECT_FALSE(Exists("Media/Sounds/zanifon_1.wav"));

  App().Key(KEY_CTRL_S);
  ASSERT_TRUE(State().savePopup->GetShowState());
  App().Key(KEY_CTRL_A);
  App().Type("take two");
  App().Key(KEY_TAB);
  App().Key(KEY_TAB);
  App().Key(KEY_ENTER);
  EXPECT_FALSE(State().savePopup->GetShowState());
  EXPECT_TRUE(Exists("Storagecard/Media/Sounds/take two.wav"));
  EXPECT_FALSE(Exists("Media/Sounds/take two.wav"));
}

TEST_F(SavingTest, RefusesNamesThatAreNotAPlainFileName) {
  Command(ActionId::kSave);
  const std::string before = Listing("Media/Sounds");
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"", "Please enter file name!"},
      {"   ", "Please enter file name!"},
      {"../escape", "A file name can't contain \"/\" or \"\\\"."},
      {"a/b", "A file name can't contain \"/\" or \"\\\"."},
      {"a\\b", "A file name can't contain \"/\" or \"\\\"."},
      {std::string("a\x01" "b"), "A file name can't contain control characters."},
      {std::string("a\x1b[2Jb"), "A file name can't contain control characters."},
      {".", "\".\" and \"..\" can't be used as a file name."},
      {" .. ", "\".\" and \"..\" can't be used as a file name."},
  };
  for (const auto& c : cases) {
    MarkBoxes();
    SaveAs(c.name);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid filename|" + c.text}) << "name '" << c.name << "'";
    EXPECT_TRUE(State().savePopup->GetShowState()) << c.name;
    EXPECT_EQ(Field()->GetText().ToUtf8(), c.name) << "the entered name is kept";
  }
  EXPECT_EQ(Listing("Media/Sounds"), before);
  EXPECT_EQ(Row("/Media/Sounds/a.wav"), "");
}

TEST_F(SavingTest, NameLengthIsMeasuredInBytesWithTheExtension) {
  Osp::Base::String problem;
  EXPECT_TRUE(CheckSaveFileName(std::string(251, 'a'), problem));
  EXPECT_FALSE(CheckSaveFileName(std::string(252, 'a'), problem));
  EXPECT_EQ(problem.ToUtf8(), "The file name is too long: the folder takes at most 251 bytes before \".wav\".");
  // 63 four-byte characters are 252 bytes.
  std::string wide;
  for (int i = 0; i < 63; ++i) wide += "\xF0\x9F\x98\x80";
  EXPECT_FALSE(CheckSaveFileName(wide, problem));
  // NUL inside a name, which a String can hold.
  Osp::Base::String withNul("ab");
  withNul.SetCharAt(0, 1);
  EXPECT_FALSE(CheckSaveFileName(withNul, problem));
  EXPECT_EQ(problem.ToUtf8(), "A file name can't contain control characters.");
}

TEST_F(SavingTest, AFailedCopyLeavesThePopupOpenAndNothingBehind) {
  std::vector<double> longSound(100000, 0.5);
  SetSound(longSound);
  Command(ActionId::kSave);
  ASSERT_TRUE(State().savePopup->GetShowState());
  WithFileSizeLimit(50000, [&] { SaveAs("big"); });
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Error saving file! Maybe out of disk space."});
  EXPECT_TRUE(State().savePopup->GetShowState());
  EXPECT_EQ(Listing("Media/Sounds"), "");
  EXPECT_EQ(Row("/Media/Sounds/big.wav"), "");
}

// The working file can't be written whole: the save command says so, opens no popup, and leaves no
// partial working file to be copied later.
TEST_F(SavingTest, AWorkingFileThatCannotBeWrittenStopsTheSave) {
  std::vector<double> longSound(100000, 0.5);
  SetSound(longSound);
  WithFileSizeLimit(50000, [&] { Command(ActionId::kSave); });
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Error saving file! Maybe out of disk space."});
  EXPECT_FALSE(State().savePopup->GetShowState());
  EXPECT_FALSE(Exists("Home/sound.wav"));

  MarkBoxes();
  Run("mkdir -p '" + HostPath("Home/sound.wav") + "'");
  Command(ActionId::kSave);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Error saving file! Maybe out of disk space."});
  EXPECT_FALSE(State().savePopup->GetShowState());
}

TEST_F(SavingTest, SaveNeedsARecording) {
  State().hasRecording = false;
  Command(ActionId::kSave);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"No recording|Record sound first!"});
  EXPECT_FALSE(State().savePopup->GetShowState());
  EXPECT_FALSE(Exists("Home/sound.wav"));
}

}  // namespace
