// One full frame of the real app, as the window gets it: the main form's drawing of every layer from
// the sprite sheet, the software composition with a shown popup over the dimmed screen, and the hand-
// over to the backend (the headless one keeps a copy, as the SDL one uploads it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Osp/App/Application.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/IActionEventListener.h"
#include "Osp/Ui/Controls/Frame.h"
#include "Zanifon_WQ.h"
#include "host/headless/HeadlessApp.h"

namespace {

Osp::Ui::Controls::Form* CurrentForm() {
  return Osp::App::Application::GetInstance()->GetAppFrame()->GetFrame()->GetCurrentForm();
}

void RunFrames(benchmark::State& state, bool withPopup) {
  char pattern[] = "/tmp/zanifon-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Osp::Io::StorageConfig config;
  config.resourceDir = std::string(ZANIFON_SOURCE_DIR) + "/res";
  config.rootDir = pattern;
  Osp::Io::Storage::Configure(config);
  {
    host::HeadlessApp app;
    if (app.Start(&Zanifon_WQ::CreateInstance) != Osp::Base::E_SUCCESS) {
      state.SkipWithError("the app did not start");
      return;
    }
    app.PumpUntilIdle();
    Osp::Ui::Controls::Form* form = CurrentForm();
    if (withPopup) {
      // The About command shows its popup over the screen.
      dynamic_cast<Osp::Ui::IActionEventListener&>(*form).OnActionPerformed(*form, 107);
      app.PumpUntilIdle();
    }
    for (auto _ : state) {
      form->Draw();
      form->Show();
      benchmark::DoNotOptimize(app.PixelAt(120, 200));
    }
    app.Terminate();
  }
  Osp::Io::Storage::Configure(Osp::Io::StorageConfig());
  std::system((std::string("rm -rf '") + pattern + "'").c_str());
}

void BM_AppFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_AppFrameWithPopup(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

BENCHMARK(BM_AppFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppFrameWithPopup)->Unit(benchmark::kMicrosecond);
