// Showing one 240 x 400 frame through the SDL backend at its default 2x: SDL's offscreen video driver,
// whose window surface is plain memory, so the number is the backend's own copy and whole-number
// scaling into that surface, without a GPU or a window system.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/sdl/SdlHost.h"

namespace {

void BM_SdlPresentFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host::SdlHost sdl;
  if (!sdl.Open()) {
    state.SkipWithError(sdl.LastError());
    return;
  }
  std::vector<std::uint32_t> frame(host::kScreenWidth * host::kScreenHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
  std::uint32_t n = 0;
  for (auto _ : state) {
    frame[n++ % frame.size()] ^= 0x00FFFFFFu;  // a changed frame each time, as after a redraw
    sdl.Present(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SdlPresentFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
