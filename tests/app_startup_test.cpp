// The application shell: the entry routine runs the app to its end, and the start-up resource check
// names what is missing; the window's check of the sprite sheet reads it without decoding it and
// refuses what the decoder refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "form/PopupControls.h"
#include "app/ResourceCheck.h"
#include "app/Zanifon_WQ.h"
#include "app/Zanifon_WQEntry.h"
#include "platform/harness/AppSession.h"
#include "platform/harness/HeadlessApp.h"
#include "Osp/Graphics/Bitmap.h"
#include "Osp/Io/Storage.h"
#include "Osp/Media/Image.h"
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

// Each damage of the sheet: the window's check refuses it exactly when the decoder does (which skips a
// damaged ancillary chunk), except for image data whose chunks are whole but which does not inflate,
// or a file cut off after its first image data chunk (the decoder reads to the end chunk, the check
// only up to the end of the image data): only a decode finds those, and the app then starts and
// draws nothing from the sheet. The render's check reads the
// signature only and passes all but a wrong signature.
TEST_F(StartupTest, WindowCheckOfTheSheetRefusesWhatTheDecoderRefuses) {
  // 1 x 1 RGBA, every chunk with its right checksum; the image data is the text "not zlib".
  const unsigned char kNotInflating[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F,
      0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x08, 0x49, 0x44, 0x41, 0x54, 0x6E, 0x6F, 0x74, 0x20,
      0x7A, 0x6C, 0x69, 0x62, 0x55, 0x69, 0x11, 0xF7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
      0x44, 0xAE, 0x42, 0x60, 0x82};
  const std::string notInflating = root_ + "/not-inflating.png";
  std::ofstream(notInflating, std::ios::binary).write(reinterpret_cast<const char*>(kNotInflating), sizeof kNotInflating);

  // Byte offsets in res/sprite.png: the header's data at 16 (its height's low byte at 23), the bKGD
  // chunk's data at 41, image data chunks from 51 on (the eighth at 57479), the end chunk at 136506.
  const auto overwrite = [](const char* bytes, int at) {
    return std::string("printf '") + bytes + "' | dd of=sprite.png bs=1 seek=" + std::to_string(at) +
           " conv=notrunc 2>/dev/null";
  };
  const struct {
    const char* what;
    std::string command;
    bool decodes;
    bool passes;
  } cases[] = {
      {"whole sheet", "true", true, true},
      {"damaged ancillary chunk", overwrite("Q", 42), true, true},
      {"truncated in the image data", "head -c 60000 sprite.png > x && mv x sprite.png", false, false},
      {"cut off in its end chunk", "head -c 136510 sprite.png > x && mv x sprite.png", false, true},
      {"cut off between two image data chunks", "head -c 57479 sprite.png > x && mv x sprite.png", false, true},
      {"damaged image data", overwrite("ABCD", 60000), false, false},
      {"damaged header", overwrite("\\141", 23), false, false},
      {"another signature", overwrite("J", 1), false, false},
      {"image data that does not inflate", "cp '" + notInflating + "' sprite.png", false, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(("rm -rf '" + res_ + "' && cp -r '" ZANIFON_SOURCE_DIR "/res' '" + res_ + "' && cd '" + res_ +
                           "' && " + c.command)
                              .c_str()),
              0)
        << c.what;
    Osp::Media::Image image;
    image.Construct();
    std::unique_ptr<Osp::Graphics::Bitmap> decoded(image.DecodeN("/Res/sprite.png", Osp::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
    ASSERT_EQ(decoded != nullptr, c.decodes) << c.what << ": the fixture is not what it says";
    const std::string error = CheckResources(ResourceUse::Window);
    if (c.passes) {
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_NE(error.find("Couldn't decode the sprite sheet"), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find("sprite.png"), std::string::npos) << c.what << ": " << error;
    }
    EXPECT_EQ(CheckResources(ResourceUse::Render), c.what == std::string("another signature") ? error : "") << c.what;
  }

  // A sheet that passes without decoding: the app starts, and its screen shows nothing from it.
  ASSERT_EQ(std::system(("cp '" + notInflating + "' '" + res_ + "/sprite.png'").c_str()), 0);
  Osp::Io::StorageConfig places;
  places.resourceDir = res_;
  places.rootDir = root_;
  harness::AppSession session(places);
  ASSERT_EQ(session.Start(&Zanifon_WQ::CreateInstance), Osp::Base::E_SUCCESS);
  const std::vector<std::uint32_t>& screen = session.App().Screen();
  ASSERT_FALSE(screen.empty());
  int other = 0;
  for (std::uint32_t pixel : screen) other += pixel != screen[0];
  EXPECT_EQ(other, 0) << "pixels drawn from an undecodable sheet";
}

}  // namespace
