#include "graphics/WaveStrip.h"

#include <cstddef>
#include <cstdint>

#include "graphics/DrawingClass.h"
#include "graphics/SpriteSheet.h"
#include "Osp/Base/BaseTypes.h"
#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Color.h"

namespace {

/// Whether the background, drawn at `canvas`'s scale, replaces every pixel of the canvas: it covers
/// the canvas, and the sheet's pixels it is drawn from are all opaque.
bool BackgroundCoversOpaquely(const Osp::Graphics::Canvas& canvas, DrawingClass& drawing) {
  const Osp::Graphics::Bitmap* sheet = drawing.GetSheet();
  const Osp::Graphics::Rectangle bounds = canvas.GetBounds();
  const Sprites::Piece& piece = Sprites::kWaveStripBackground;
  if (sheet == nullptr || piece.screen.x > 0 || piece.screen.y > 0 ||
      piece.screen.x + piece.screen.width < bounds.width || piece.screen.y + piece.screen.height < bounds.height)
    return false;
  const Osp::Graphics::Bitmap& pixels = sheet->ForPixelScale(canvas.GetPixelScale());
  const int s = pixels.GetPixelScale();
  const int x0 = piece.sheet.x * s, y0 = piece.sheet.y * s;
  const int x1 = x0 + piece.sheet.width * s, y1 = y0 + piece.sheet.height * s;
  if (x0 < 0 || y0 < 0 || x1 > pixels.GetWidth() || y1 > pixels.GetHeight()) return false;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* row = pixels.GetPixels() + static_cast<std::ptrdiff_t>(y) * pixels.GetStride();
    for (int x = x0; x < x1; ++x)
      if ((row[x] >> 24) != 0xFFu) return false;
  }
  return true;
}

}  // namespace

void WaveStrip::Begin() { starts_.push_back(lines_.size()); }

void WaveStrip::Line(const Osp::Graphics::Point& from, const Osp::Graphics::Point& to) {
  lines_.push_back(Segment{from, to});
}

bool WaveStrip::IsPending() const {
  return !starts_.empty() || (drawnScale_ != 0 && drawnScale_ != Osp::Graphics::Canvas::GetScreenPixelScale());
}

void WaveStrip::DrawPending(Osp::Graphics::Canvas& canvas, DrawingClass& drawing) {
  const int screen = Osp::Graphics::Canvas::GetScreenPixelScale();
  if (canvas.GetPixelScale() != screen && canvas.SetPixelScale(screen) == Osp::Base::E_SUCCESS &&
      !keptStarts_.empty()) {
    // The canvas is blank at the new scale: the strips it showed go first, then the noted ones.
    for (std::size_t& start : starts_) start += keptLines_.size();
    starts_.insert(starts_.begin(), keptStarts_.begin(), keptStarts_.end());
    lines_.insert(lines_.begin(), keptLines_.begin(), keptLines_.end());
    keptStarts_.clear();
    keptLines_.clear();
  }
  drawnScale_ = screen;
  if (starts_.empty()) return;
  const bool covers = BackgroundCoversOpaquely(canvas, drawing);
  for (std::size_t s = 0; s < starts_.size(); ++s) {
    const std::size_t end = s + 1 < starts_.size() ? starts_[s + 1] : lines_.size();
    drawing.FDrawSpriteToCanvasWOResize(&canvas, Sprites::kWaveStripBackground.screen,
                                        Sprites::kWaveStripBackground.sheet);
    canvas.SetForegroundColor(Osp::Graphics::Color(255, 255, 255, 255));
    for (std::size_t i = starts_[s]; i < end; ++i) canvas.DrawLine(lines_[i].from, lines_[i].to);
    // What the canvas shows from now on: this strip alone when its background hid the others.
    if (covers || keptStarts_.size() >= kKeptStrips) {
      const std::size_t drop = covers ? keptLines_.size() : (keptStarts_.size() > 1 ? keptStarts_[1] : keptLines_.size());
      const std::size_t strips = covers ? keptStarts_.size() : 1;
      keptLines_.erase(keptLines_.begin(), keptLines_.begin() + static_cast<std::ptrdiff_t>(drop));
      keptStarts_.erase(keptStarts_.begin(), keptStarts_.begin() + static_cast<std::ptrdiff_t>(strips));
      for (std::size_t& start : keptStarts_) start -= drop;
    }
    keptStarts_.push_back(keptLines_.size());
    keptLines_.insert(keptLines_.end(), lines_.begin() + static_cast<std::ptrdiff_t>(starts_[s]),
                      lines_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  starts_.clear();
  lines_.clear();
}
