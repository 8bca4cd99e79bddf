#include "ProcessThread.h"

#include <climits>

#include "EffectRenders.h"
// The render works on the form's buffers and reports to it; the form lives one folder over.
#include "../form/FMainForm.h"
#include "Osp/App/Application.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Runtime/MainThread.h"
#include "Osp/Base/String.h"
#include "Osp/Io/File.h"
#include "Osp/Io/FileAttributes.h"
#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/Controls/Frame.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Io;

namespace {

/// The form that owns the render: the current form of the application's frame.
FMainForm* FindForm() {
  Osp::App::Application* app = Osp::App::Application::GetInstance();
  if (!app || !app->GetAppFrame() || !app->GetAppFrame()->GetFrame()) return nullptr;
  return dynamic_cast<FMainForm*>(app->GetAppFrame()->GetFrame()->GetCurrentForm());
}

/// Carries each render event to the main thread, in the order raised, without waiting.
class FormNotifier : public IRenderListener {
 public:
  FormNotifier(FMainForm* form, const void* owner) : form_(form), owner_(owner) {}
  void OnRenderEvent(int event, int value, int maximum) override {
    FMainForm* form = form_;
    MainThread::Post([form, event, value, maximum] { form->ProcessThreadCallback(event, value, maximum); },
                     owner_);
  }

 private:
  FMainForm* form_;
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
  FMainForm* form = FindForm();
  if (!form) return;
  FormNotifier notifier(form, this);
  form->recording->Rewind();
  form->processed->Rewind();
  RenderPitchShift(*form->pitchShift, pitchFactor, blockSize, *form->recording, *form->processed, form->shiftIn,
                   form->shiftOut, notifier);
}

void ProcessThread::ProcessSoundRoboVoice() {
  FMainForm* form = FindForm();
  if (!form) return;
  FormNotifier notifier(form, this);
  form->recording->Rewind();
  form->processed->Rewind();

  // The file is read whole in one read, but only as far as the 2 seconds of carrier that are used.
  const String path("/Res/carrier.raw");
  const long long usedBytes = 2LL * 2 * sampleRate;
  FileAttributes attributes;
  long long size = IsFailed(File::GetAttributes(path, attributes)) ? 0 : attributes.GetFileSize();
  if (size > usedBytes) size = usedBytes;

  ByteBuffer* carrierFile = nullptr;
  File* file = nullptr;
  if (size > 0) {
    carrierFile = new ByteBuffer();
    file = new File();
    if (IsFailed(carrierFile->Construct(static_cast<int>(size))) || IsFailed(file->Construct(path, "r", false)) ||
        IsFailed(file->Read(*carrierFile))) {
      delete carrierFile;
      carrierFile = nullptr;
    } else {
      carrierFile->Flip();
    }
  }

  RenderRoboVoice(sampleRate, blockSize, carrierFile, *form->recording, *form->processed, notifier);

  delete carrierFile;
  delete file;
}
