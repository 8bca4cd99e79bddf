#pragma once
// The waveform strip's drawing (Sprites::kWaveStrip): the display's dark background from the sprite
// sheet, the recording's curve over it in white lines, in a canvas of its own that the screen copies.
// The end of a recording notes the curve here; the strip is drawn into its canvas only when the screen
// is drawn with it, so a run that draws no frame draws no strip and decodes no sheet for one.
//
// Drawing what was noted gives the canvas the pixels that drawing each strip at the end of its
// recording would have given: the strips noted since the last drawing are drawn in the order noted,
// each its background first, over what the earlier ones left (the background blends source-over, and
// without a sheet it draws nothing, so an earlier strip can show through). What is kept until then is
// the lines, at most two for each of the strip's columns: a few kilobytes a strip. Main thread only.

#include <cstddef>
#include <vector>

#include "Osp/Graphics/Point.h"

namespace Osp { namespace Graphics { class Canvas; } }
class DrawingClass;

class WaveStrip {
 public:
  /// Starts noting a strip: its background, then the lines noted after this call.
  void Begin();
  /// A line of the curve from `from` to `to`, both ends drawn, in the strip's canvas pixels.
  void Line(const Osp::Graphics::Point& from, const Osp::Graphics::Point& to);
  /// Whether a strip was noted and not drawn yet.
  bool IsPending() const { return !starts_.empty(); }
  /// Draws every strip noted since the last call into `canvas`, in order, the background from
  /// `drawing`'s sheet (Sprites::kWaveStripBackground), the lines in opaque white; then none is pending.
  void DrawPending(Osp::Graphics::Canvas& canvas, DrawingClass& drawing);

 private:
  struct Segment {
    Osp::Graphics::Point from;
    Osp::Graphics::Point to;
  };
  std::vector<Segment> lines_;
  std::vector<std::size_t> starts_;  ///< where each noted strip's lines begin in lines_
};
