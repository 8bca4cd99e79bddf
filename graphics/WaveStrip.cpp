/*
 * Queues line segments in one flat list with a start index per strip, then replays them onto a
 * canvas and empties both lists together.
 */
#include "graphics/WaveStrip.h"

#include "graphics/DrawingClass.h"
#include "graphics/SpriteSheet.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Color.h"

void WaveStrip::Begin() { starts_.push_back(lines_.size()); }

void WaveStrip::Line(const Osp::Graphics::Point& from, const Osp::Graphics::Point& to) {
  lines_.push_back(Segment{from, to});
}

void WaveStrip::DrawPending(Osp::Graphics::Canvas& canvas, DrawingClass& drawing) {
  for (std::size_t s = 0; s < starts_.size(); ++s) {
    // Starts 0 and 5 with 8 lines give strips 0 to 4 and 5 to 7; the last one ends with the list.
    const std::size_t end = s + 1 < starts_.size() ? starts_[s + 1] : lines_.size();
    drawing.FDrawSpriteToCanvasWOResize(&canvas, Sprites::kWaveStripBackground.screen,
                                        Sprites::kWaveStripBackground.sheet);
    canvas.SetForegroundColor(Osp::Graphics::Color(255, 255, 255, 255));
    for (std::size_t i = starts_[s]; i < end; ++i) canvas.DrawLine(lines_[i].from, lines_[i].to);
  }
  starts_.clear();
  lines_.clear();
}
