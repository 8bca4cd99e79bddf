// From nothing to the first frame of the real app on the headless session: the start (the form's
// creation and its first draw, the sprite sheet's decode included) with somebody watching, the same
// start that nobody watches (as `zanifon render` starts), and the window's way in: the start-up check
// of the resources, then the watched start. Each iteration is a fresh start in a fresh temporary root;
// the teardown after it is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Osp/Io/Storage.h"
#include "app/ResourceCheck.h"
#include "app/Zanifon_WQ.h"
#include "platform/harness/AppSession.h"
#include "support/TempFolder.h"

namespace {

void RunStarts(benchmark::State& state, bool unwatched, bool checkFirst) {
  for (auto _ : state) {
    state.PauseTiming();
    TempFolder folder;
    if (!folder.Make("bench-start")) {
      state.SkipWithError("no temporary folder");
      break;
    }
    Osp::Io::StorageConfig places;
    places.resourceDir = std::string(ZANIFON_SOURCE_DIR) + "/res";
    places.rootDir = folder.Path();
    state.ResumeTiming();

    std::unique_ptr<harness::AppSession> session(new harness::AppSession(places, unwatched));
    if (checkFirst && !CheckResources(ResourceUse::Window).empty()) {
      state.SkipWithError("the resources did not pass the check");
      break;
    }
    if (session->Start(&Zanifon_WQ::CreateInstance) != Osp::Base::E_SUCCESS) {
      state.SkipWithError("the app did not start");
      break;
    }
    benchmark::DoNotOptimize(session->App().PixelAt(120, 200));

    state.PauseTiming();
    session.reset();
    folder.Remove();
    state.ResumeTiming();
  }
}

void BM_AppStartToFirstFrame(benchmark::State& state) { RunStarts(state, false, false); }
void BM_AppStartUnwatched(benchmark::State& state) { RunStarts(state, true, false); }
void BM_WindowCheckAndStartToFirstFrame(benchmark::State& state) { RunStarts(state, false, true); }

}  // namespace

BENCHMARK(BM_AppStartToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppStartUnwatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowCheckAndStartToFirstFrame)->Unit(benchmark::kMillisecond);
