// One full 240 x 400 frame as the app composes it: the screen's sprites blended from the real sprite
// sheet, the waveform strip copied in, the volume panel, and then a popup with a label and a progress
// bar over the dimmed screen; "presenting" is the copy of the finished frame that a backend makes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Io/Storage.h"
#include "Osp/Media/Image.h"
#include "platform/src/ui/Skin.h"

using namespace Osp::Graphics;
using Osp::Ui::Skin;

namespace {

// Times the composition of whole frames with two overlays, a popup and a message box. A Frame
// keeps what outlives an iteration: the decoded sheet, the screen canvas, a waveform strip drawn
// once and the buffer that receives finished frames. Each iteration repaints the screen, draws the
// overlay on the same canvas and copies the result out. That order matters, because dimming works
// on the pixels already there and would build up if the screen were not repainted first.
struct Piece { Rectangle dst, src; };

// Sheet regions where the screen puts them (screen and sheet pixels).
const Piece kPieces[] = {
    {{0, 0, 240, 400}, {0, 0, 240, 400}},       {{11, 364, 127, 18}, {240, 374, 127, 18}},
    {{38, 33, 194, 81}, {240, 0, 194, 81}},     {{85, 63, 121, 21}, {240, 352, 121, 21}},
    {{38, 33, 193, 41}, {0, 547, 193, 41}},     {{2, 38, 73, 73}, {0, 400, 73, 73}},
    {{2, 280, 73, 73}, {73, 400, 73, 73}},      {{172, 294, 52, 52}, {220, 400, 52, 52}},
    {{98, 294, 52, 52}, {272, 400, 52, 52}},    {{152, 355, 85, 40}, {220, 504, 85, 40}},
    {{-5, 114, 94, 148}, {435, 0, 94, 148}},    {{73, 114, 94, 148}, {435, 148, 94, 148}},
    {{151, 114, 94, 148}, {435, 296, 94, 148}}, {{122, 307, 17, 24}, {324, 450, 17, 24}},
};

class Frame {
 public:
  Frame() {
    Osp::Io::StorageConfig config;
    config.resourceDir = std::string(ZANIFON_SOURCE_DIR) + "/res";
    Osp::Io::Storage::Configure(config);
    Osp::Media::Image image;
    image.Construct();
    sheet.reset(image.DecodeN("/Res/sprite.png", BITMAP_PIXEL_FORMAT_ARGB8888));
    screen.Construct(Rectangle(0, 0, 240, 400));
    wave.Construct(Rectangle(0, 0, 161, 77));
    // The source region matches what lies under the strip on screen: the piece at (38, 33) comes
    // from sheet (240, 0), so screen (70, 35) is sheet (272, 2). After a failed decode sheet is
    // null, and the benchmarks must test it before composing.
    if (sheet) wave.DrawBitmap(Rectangle(0, 0, 161, 77), *sheet, Rectangle(272, 2, 161, 77));
    wave.SetForegroundColor(Color::COLOR_WHITE);
    // The remainders scatter the line ends identically in every run. Starts fall in rows 9 to 68
    // and ends in rows 10 to 69, inside the strip's 77; x = 1 draws from (1, 68) to (2, 40).
    for (int x = 0; x < 160; ++x) wave.DrawLine(Point(x, 39 + (x * 7919) % 60 - 30), Point(x + 1, 39 - (x * 104729) % 60 + 30));
    presented.resize(240 * 400);
  }

  void ComposeScreen() {
    // The background, then every other piece twice: 27 draws, as many as the busiest screen has.
    screen.DrawBitmap(kPieces[0].dst, *sheet, kPieces[0].src);
    // Starts at 1 because the background, drawn again, would be blended over the other pieces.
    // Some pieces overhang the screen, from x = -5 or up to 151 + 94 = 245.
    for (int r = 0; r < 2; ++r)
      for (std::size_t i = 1; i < sizeof kPieces / sizeof kPieces[0]; ++i)
        screen.DrawBitmap(kPieces[i].dst, *sheet, kPieces[i].src);
    screen.Copy(Point(70, 35), wave, wave.GetBounds());
    screen.SetLineWidth(1);
    screen.SetForegroundColor(Color::COLOR_WHITE);
    screen.FillRoundRectangle(Color(255, 130, 0, 255), Rectangle(88, 127, 72, 225), Dimension(5, 5));
    screen.DrawRoundRectangle(Rectangle(88, 127, 72, 225), Dimension(5, 5));
    screen.FillRectangle(Color(255, 255, 255, 255), Rectangle(89, 187, 70, 30));
  }

  void ComposePopup() {
    Skin::DrawDim(screen);
    const Rectangle panel = Skin::CenterIn(screen.GetBounds(), Dimension(220, 130));
    Skin::DrawPopup(screen, panel, "");
    const Rectangle content = Skin::PopupContentBounds(panel, false);
    Skin::DrawLabel(screen, Rectangle(content.x, content.y + 10, content.width, 40), "Processing recording",
                    Skin::Align::Center);
    Skin::DrawProgress(screen, Rectangle(content.x + 10, content.y + 70, content.width - 20, 16), 42, 0, 100);
  }

  // Copies 240 * 400 pixels of 4 bytes, 384000 bytes in one block, so the canvas rows must lie
  // together without padding.
  void Present() { std::memcpy(presented.data(), screen.GetPixels(), presented.size() * sizeof(std::uint32_t)); }

  std::unique_ptr<Bitmap> sheet;
  Canvas screen;
  Canvas wave;
  std::vector<std::uint32_t> presented;
};

void BM_FrameWithPopup(benchmark::State& state) {
  Frame frame;
  if (!frame.sheet) {
    state.SkipWithError("res/sprite.png could not be decoded");
    return;
  }
  for (auto _ : state) {
    frame.ComposeScreen();
    frame.ComposePopup();
    frame.Present();
    benchmark::DoNotOptimize(frame.presented.data());
  }
}
BENCHMARK(BM_FrameWithPopup)->Unit(benchmark::kMicrosecond);

void BM_FrameWithMessageBox(benchmark::State& state) {
  Frame frame;
  if (!frame.sheet) {
    state.SkipWithError("res/sprite.png could not be decoded");
    return;
  }
  // Laid out once before the loop, so the timing covers drawing the box but not measuring its
  // text.
  const Skin::MessageBoxLayout box = Skin::LayoutMessageBox(
      frame.screen.GetBounds(), "Error", "The sound could not be saved. The memory card may be full or missing.");
  for (auto _ : state) {
    frame.ComposeScreen();
    Skin::DrawDim(frame.screen);
    Skin::DrawMessageBox(frame.screen, box, "Error", false);
    frame.Present();
    benchmark::DoNotOptimize(frame.presented.data());
  }
}
BENCHMARK(BM_FrameWithMessageBox)->Unit(benchmark::kMicrosecond);

}  // namespace
