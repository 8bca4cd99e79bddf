// The application shell: the entry routine runs the app to its end, and the start-up resource check
// names what is missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "form/PopupControls.h"
#include "app/ResourceCheck.h"
#include "app/Zanifon_WQEntry.h"
#include "platform/harness/HeadlessApp.h"
#include "Osp/Io/Storage.h"
#include "support/StorageSandbox.h"

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Make("app", StorageSandbox::Resources::SourceCopy));
    root_ = sandbox_.Root();
    res_ = sandbox_.ResourceDir();
  }
  void TearDown() override { ASSERT_TRUE(sandbox_.Remove()); }
  StorageSandbox sandbox_;
  std::string root_, res_;
};

TEST_F(StartupTest, OspMainRunsTheAppUntilItIsClosed) {
  harness::HeadlessApp app;  // installs the headless host only
  host::InputEvent quit;
  quit.type = host::InputType::Quit;
  app.Host().InjectInput(quit);
  char name[] = "zanifon";
  char arg[] = "--x\xe9";
  char* argv[] = {name, arg, nullptr};
  EXPECT_EQ(OspMain(2, argv), 0);
  EXPECT_FALSE(app.Host().CaptureOpen());
}

TEST_F(StartupTest, ResourceCheckNamesWhatIsMissing) {
  EXPECT_EQ(CheckResources(), "");
  EXPECT_EQ(CheckResources(ResourceUse::Render), "");
  const std::string saveLayout = std::string("layouts/") + SavePopup::kLayout + ".res";
  const std::string progressLayout = std::string("layouts/") + ProgressPopup::kLayout + ".res";
  const struct {
    const char* what;
    std::string command;
    const char* named;
  } cases[] = {
      {"no sprite sheet", "rm sprite.png", "sprite.png"},
      {"sprite sheet not an image", "echo text > sprite.png", "sprite.png"},
      {"empty sprite sheet", ": > sprite.png", "sprite.png"},
      {"no carrier", "rm carrier.raw", "carrier.raw"},
      {"save popup without its edit field",
       std::string("grep -v ") + SavePopup::kName + " " + saveLayout + " > x && mv x " + saveLayout, SavePopup::kName},
      {"no progress popup", "rm " + progressLayout, ProgressPopup::kLayout},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(("rm -rf '" + res_ + "' && cp -r '" ZANIFON_SOURCE_DIR "/res' '" + res_ + "' && cd '" + res_ +
                           "' && " + c.command)
                              .c_str()),
              0)
        << c.what;
    // The render's lighter check (no font, no decode) still finds each of these.
    for (ResourceUse use : {ResourceUse::Window, ResourceUse::Render}) {
      std::string error = CheckResources(use);
      EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
    }
  }
}

}  // namespace
