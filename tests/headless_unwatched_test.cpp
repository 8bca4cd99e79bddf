// The headless harness's unwatched mode (what `zanifon render` uses): the same commands given to the
// real application with and without anybody watching lead to the same files and messages, while the
// unwatched run presents no frame at all, decodes no sprite sheet and draws no waveform strip; what it
// left undrawn is drawn, the same, once somebody looks; the next harness is watched again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ResourceCheck.h"
#include "app/Zanifon_WQ.h"
#include "form/ActionIds.h"
#include "form/FMainForm.h"
#include "platform/harness/AppSession.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Io/Storage.h"
#include "support/FormTestAccess.h"
#include "support/SpeechSignal.h"
#include "support/TempFolder.h"

namespace {

enum class Run {
  Watched,
  /// Nobody looks until the commands are done; then the screen is watched and drawn.
  Unwatched,
  /// Watched, the sheet away from the start as in the unwatched run: what a decode while the sheet
  /// was away leaves on the screen.
  WatchedWithoutSheet,
};

struct Outcome {
  std::string savedFile;
  std::vector<std::string> boxes;
  int presents = 0;                     ///< frames presented while the commands ran
  bool stripTouchedWhileRunning = false;  ///< a waveform strip pixel was drawn before anybody looked
  std::vector<std::uint32_t> screen;    ///< the screen drawn after the commands, watched
  std::vector<std::uint32_t> strip;     ///< the waveform strip's canvas then
};

std::vector<std::uint32_t> Pixels(const Osp::Graphics::Canvas& canvas) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < canvas.GetHeight(); ++y)
    for (int x = 0; x < canvas.GetWidth(); ++x) pixels.push_back(canvas.GetPixels()[y * canvas.GetStride() + x]);
  return pixels;
}

/// From a fresh start: save without a recording (a message box), record 2.5 s of speech (the countdown
/// ticks and the normalisation's progress popup), the high voice (the render thread's progress), save.
/// The sprite sheet passes the render's start-up check and is then taken away until the commands are
/// done: before the start, or in the watched run just after the start, whose first frame decoded it. A
/// run that tried to decode it meanwhile would draw nothing from it for good. Then the sheet is back
/// and the screen is watched and drawn once more.
Outcome RunApp(Run run) {
  TempFolder folder;
  EXPECT_TRUE(folder.Make("unwatched"));
  const std::string root = folder.Path();
  const std::string res = root + "/res";
  std::filesystem::copy(std::string(ZANIFON_SOURCE_DIR) + "/res", res, std::filesystem::copy_options::recursive);
  const std::string sheet = res + "/sprite.png", away = root + "/sprite.png.away";
  Osp::Io::StorageConfig config;
  config.resourceDir = res;
  config.rootDir = root;

  Outcome outcome;
  {
    harness::AppSession session(config, run == Run::Unwatched);
    harness::HeadlessApp& app = session.App();
    EXPECT_EQ(CheckResources(ResourceUse::Render), "");
    if (run != Run::Watched) std::filesystem::rename(sheet, away);
    EXPECT_EQ(session.Start(&Zanifon_WQ::CreateInstance), Osp::Base::E_SUCCESS);
    FMainForm* form = session.CurrentFormAs<FMainForm>();
    EXPECT_NE(form, nullptr);
    if (form == nullptr) return outcome;
    FMainFormTestAccess state(*form);
    if (run == Run::Watched) std::filesystem::rename(sheet, away);

    auto command = [&](int id) { EXPECT_TRUE(session.Raise(id)); };
    command(ActionId::kSave);
    command(ActionId::kRecord);
    const std::vector<double>& speech = speech::SpeechSignal();
    std::vector<std::int16_t> samples(55125);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(std::lround(speech[i] * 32000.0));
    app.FeedMicrophone(samples.data(), static_cast<int>(samples.size()));
    command(ActionId::kRecord);
    command(ActionId::kHighPitch);
    EXPECT_TRUE(app.WaitForThreads());
    command(ActionId::kSave);
    command(ActionId::kSaveClose);
    for (const auto& box : app.MessageBoxes()) outcome.boxes.push_back(box.title + "|" + box.text);
    outcome.presents = app.Host().PresentCount();
    EXPECT_TRUE(state.waveReady);
    for (std::uint32_t pixel : Pixels(*state.waveCanvas)) outcome.stripTouchedWhileRunning |= pixel != 0;

    std::filesystem::rename(away, sheet);
    app.SetUnwatched(false);
    form->RequestRedraw(true);
    app.PumpUntilIdle();
    outcome.screen = app.Screen();
    outcome.strip = Pixels(*state.waveCanvas);
  }
  std::ifstream in(root + "/Home/sound.wav", std::ios::binary);
  outcome.savedFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_TRUE(folder.Remove());
  return outcome;
}

TEST(HeadlessUnwatchedTest, SameCommandsSameResultsNoFramesNothingDrawnUntilWatched) {
  const Outcome unwatched = RunApp(Run::Unwatched);
  const Outcome watched = RunApp(Run::Watched);  // after an unwatched harness: watched again by default
  EXPECT_EQ(unwatched.presents, 0);
  EXPECT_GT(watched.presents, 0);
  ASSERT_GT(watched.savedFile.size(), 44u + 2u * 40000u);
  EXPECT_TRUE(unwatched.savedFile == watched.savedFile) << "the saved sound differs";
  ASSERT_EQ(watched.boxes.size(), 1u);
  EXPECT_EQ(unwatched.boxes, watched.boxes);

  // Nothing was drawn into the strip while nobody looked; the watched run drew it at the recording's end.
  EXPECT_FALSE(unwatched.stripTouchedWhileRunning);
  EXPECT_TRUE(watched.stripTouchedWhileRunning);
  // Once watched, the unwatched run shows exactly what the watched one shows: so it had not tried to
  // decode the sheet while the sheet was away, which would have left it without one, as here:
  const Outcome sheetless = RunApp(Run::WatchedWithoutSheet);
  ASSERT_EQ(watched.screen.size(), 240u * 400u);
  EXPECT_TRUE(unwatched.screen == watched.screen) << "the screen differs once watched";
  EXPECT_TRUE(unwatched.strip == watched.strip) << "the waveform strip differs once watched";
  EXPECT_FALSE(sheetless.screen == watched.screen) << "a sheet decoded while away leaves no mark";
}

}  // namespace
