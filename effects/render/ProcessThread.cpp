/*
 * Runs one effect render on a worker thread and passes its progress to the main thread. Run picks
 * the render by mode; each render method looks up the form itself, wraps it in a notifier and
 * makes one blocking call that returns when the whole recording is done. The notifier and its
 * posted calls hold the form by plain pointer, so the form must outlive both.
 */
#include "effects/render/ProcessThread.h"

#include <climits>
#include <memory>

#include "effects/io/CarrierSound.h"
#include "effects/render/EffectRenders.h"
#include "effects/render/IEffectTarget.h"
#include "Osp/App/Application.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Runtime/MainThread.h"
#include "Osp/Base/String.h"
#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/Controls/Frame.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;

namespace {

/// The owner of the sound: the current form of the application's frame, when it is one.
IEffectTarget* FindTarget() {
  // Each link is tested before it is followed. The cast yields null both for no current form and
  // for a form of another type, so callers need a single test.
  Osp::App::Application* app = Osp::App::Application::GetInstance();
  if (!app || !app->GetAppFrame() || !app->GetAppFrame()->GetFrame()) return nullptr;
  return dynamic_cast<IEffectTarget*>(app->GetAppFrame()->GetFrame()->GetCurrentForm());
}

/// Carries each render event to the main thread, in the order raised, without waiting.
class TargetNotifier : public IRenderListener {
 public:
  TargetNotifier(IEffectTarget* target, const void* owner) : target_(target), owner_(owner) {}
  void OnRenderEvent(int event, int value, int maximum) override {
    // The lambda captures this local copy and not the notifier, which lives on the render method's
    // stack and may be gone when the main thread runs the post.
    IEffectTarget* target = target_;
    MainThread::Post([target, event, value, maximum] { target->ProcessThreadCallback(event, value, maximum); },
                     owner_);
  }

 private:
  IEffectTarget* target_;
  const void* owner_;
};

}  // namespace

ProcessThread::ProcessThread(int sampleRate, int blockSize)
    : sampleRate(sampleRate), blockSize(blockSize), pitchFactor(0.0f), mode(0) {}

ProcessThread::~ProcessThread() {}

result ProcessThread::Construct() {
  Thread::Construct(THREAD_TYPE_WORKER, 65536, THREAD_PRIORITY_MID);
  return E_SUCCESS;
}

Object* ProcessThread::Run() {
  if (mode == 2) ProcessSound();
  else if (mode == 3) ProcessSoundRoboVoice();
  return nullptr;
}

bool ProcessThread::OnStart() { return true; }

void ProcessThread::OnStop() {}

void ProcessThread::ProcessSound() {
  IEffectTarget* target = FindTarget();
  if (!target) return;
  const IEffectTarget::ShiftBlocks blocks = target->EffectShiftBlocks();
  // The thread object is the tag of its posts, the same pointer OnTerminating gives to
  // DiscardPosts.
  TargetNotifier notifier(target, this);
  RenderPitchShift(*blocks.shifter, pitchFactor, blockSize, target->EffectSource(), target->EffectOutput(), blocks.in,
                   blocks.out, notifier);
}

void ProcessThread::ProcessSoundRoboVoice() {
  IEffectTarget* target = FindTarget();
  if (!target) return;
  TargetNotifier notifier(target, this);
  // Only the 2 seconds of carrier that the vocoder uses are read.
  std::unique_ptr<ByteBuffer> carrierFile = ReadCarrierFile(String("/Res/carrier.raw"), 2LL * 2 * sampleRate);
  // At 22050 Hz the limit above is 2 * 2 * 22050 = 88200 bytes, two seconds of two-byte samples.
  RenderRoboVoice(sampleRate, blockSize, carrierFile.get(), target->EffectSource(), target->EffectOutput(), notifier);
}
