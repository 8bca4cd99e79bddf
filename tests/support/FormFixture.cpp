/*
 * Each test gets its own temporary folder and application session, and drives the form by action
 * ids. StartApp builds the configuration, the session and the state accessor in that order;
 * StopApp drops the accessor and then the session, and the folder goes last. Form, State and the
 * command methods dereference these objects, so they need a started app.
 */
#include "support/FormFixture.h"

#include <cmath>
#include <cstdlib>

#include "app/Zanifon_WQ.h"
#include "Osp/Io/Storage.h"

void FormFixture::SetUp() {
  ASSERT_TRUE(folder_.Make("form"));
  root_ = folder_.Path();
  if (startInSetUp_) StartApp();
}

void FormFixture::TearDown() {
  StopApp();
  ASSERT_TRUE(folder_.Remove());
}

void FormFixture::StartApp(const std::string& resourceDir) {
  Osp::Io::StorageConfig config;
  config.resourceDir = resourceDir.empty() ? std::string(ZANIFON_SOURCE_DIR) + "/res" : resourceDir;
  config.rootDir = root_;
  config.cardDir = cardDir_;
  session_.reset(new harness::AppSession(config));
  // Set before Start, so the app already meets this state while it initializes.
  session_->App().Host().SetPlaybackAvailable(loudspeakerAtStart_);
  ASSERT_EQ(session_->Start(&Zanifon_WQ::CreateInstance), Osp::Base::E_SUCCESS);
  // The accessor is bound to this one form, so it can only be made after Start and is made anew
  // each time.
  state_.reset(new FMainFormTestAccess(Form()));
  boxMark_ = 0;
}

void FormFixture::StopApp() {
  state_.reset();
  session_.reset();
}

FMainForm& FormFixture::Form() { return *session_->CurrentFormAs<FMainForm>(); }

void FormFixture::Command(int actionId) { ASSERT_TRUE(session_->Raise(actionId)); }

void FormFixture::CommandOnly(int actionId) { Form().OnActionPerformed(Form(), actionId); }

// The same action id starts and stops the recording, hence the check of isRecording after each. A
// failed assertion leaves only this helper, not the calling test.
void FormFixture::Record(const std::vector<std::int16_t>& samples) {
  Command(ActionId::kRecord);
  ASSERT_TRUE(State().isRecording);
  if (!samples.empty()) App().FeedMicrophone(samples.data(), static_cast<int>(samples.size()));
  Command(ActionId::kRecord);
  ASSERT_FALSE(State().isRecording);
}

void FormFixture::SetSound(const std::vector<double>& sound) {
  for (Osp::Base::Buffer<double>* b : {State().recording, State().processed}) {
    b->SetLimit(static_cast<int>(sound.size()));
    b->Rewind();
    for (double v : sound) b->Set(v);
    // Set advances the position, so both buffers are rewound again for the next reader.
    b->Rewind();
  }
  State().hasRecording = true;
  State().effect = 0;
}

std::vector<std::string> FormFixture::Boxes() const {
  std::vector<std::string> out;
  const auto& boxes = session_->MessageBoxes();
  for (size_t i = boxMark_; i < boxes.size(); ++i) out.push_back(boxes[i].title + "|" + boxes[i].text);
  return out;
}

std::vector<double> FormFixture::Samples(const Osp::Base::Buffer<double>& buffer) {
  const double* p = buffer.GetPointer();
  return std::vector<double>(p, p + buffer.GetLimit());
}

// At 22050 samples per second, 2205 Hz gives a cycle of 10 samples. The cast drops the fraction,
// and amplitude must stay within the 16-bit range.
std::vector<std::int16_t> FormFixture::Tone(int count, double hz, double amplitude) {
  std::vector<std::int16_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out[static_cast<size_t>(i)] = static_cast<std::int16_t>(amplitude * std::sin(6.283185307179586 * hz * i / 22050.0));
  return out;
}
