// The headless harness's unwatched mode (what `zanifon render` uses): the same commands given to the
// real application with and without anybody watching lead to the same files and messages, while the
// unwatched run presents no frame at all; the next harness is watched again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "form/ActionIds.h"
#include "form/FMainForm.h"
#include "app/Zanifon_WQ.h"
#include "platform/harness/AppSession.h"
#include "Osp/Io/Storage.h"
#include "support/SpeechSignal.h"
#include "support/TempFolder.h"

namespace {

struct Outcome {
  std::string savedFile;
  std::vector<std::string> boxes;
  int presents = 0;
};

/// From a fresh start: save without a recording (a message box), record 2.5 s of speech (the countdown
/// ticks and the normalisation's progress popup), the high voice (the render thread's progress), save.
Outcome RunApp(bool unwatched) {
  TempFolder folder;
  EXPECT_TRUE(folder.Make("unwatched"));
  const std::string root = folder.Path();
  Osp::Io::StorageConfig config;
  config.resourceDir = std::string(ZANIFON_SOURCE_DIR) + "/res";
  config.rootDir = root;

  Outcome outcome;
  {
    harness::AppSession session(config, unwatched);
    harness::HeadlessApp& app = session.App();
    EXPECT_EQ(session.Start(&Zanifon_WQ::CreateInstance), Osp::Base::E_SUCCESS);
    EXPECT_NE(session.CurrentFormAs<FMainForm>(), nullptr);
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
  }
  std::ifstream in(root + "/Home/sound.wav", std::ios::binary);
  outcome.savedFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_TRUE(folder.Remove());
  return outcome;
}

TEST(HeadlessUnwatchedTest, SameCommandsSameResultsNoFrames) {
  const Outcome unwatched = RunApp(true);
  const Outcome watched = RunApp(false);  // after an unwatched harness: watched again by default
  EXPECT_EQ(unwatched.presents, 0);
  EXPECT_GT(watched.presents, 0);
  ASSERT_GT(watched.savedFile.size(), 44u + 2u * 40000u);
  EXPECT_TRUE(unwatched.savedFile == watched.savedFile) << "the saved sound differs";
  ASSERT_EQ(watched.boxes.size(), 1u);
  EXPECT_EQ(unwatched.boxes, watched.boxes);
}

}  // namespace
