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
//
// The strip is drawn at the screen's pixel scale (Canvas::GetScreenPixelScale). When the screen is
// drawn at another scale (the window was resized), the canvas is made anew at it and the strips it
// shows are drawn again from their lines, as sharp as at first: the ones drawn since the last one
// whose background covers the canvas with opaque pixels (with the app's sheet, only the last), at
// most kKeptStrips of them.

#include <cstddef>
#include <vector>

#include "Osp/Graphics/Point.h"

namespace Osp { namespace Graphics { class Canvas; } }
class DrawingClass;

class WaveStrip {
 public:
  /// Strips kept for a drawing at another scale when no background covers the earlier ones.
  static constexpr std::size_t kKeptStrips = 32;

  /// Starts noting a strip: its background, then the lines noted after this call.
  void Begin();
  /// A line of the curve from `from` to `to`, both ends drawn, in the strip's canvas units.
  void Line(const Osp::Graphics::Point& from, const Osp::Graphics::Point& to);
  /// Whether DrawPending has something to do: a strip was noted and not drawn yet, or the screen is
  /// drawn at another pixel scale than at the last DrawPending.
  bool IsPending() const;
  /// Draws every strip noted since the last call into `canvas`, in order, the background from
  /// `drawing`'s sheet (Sprites::kWaveStripBackground), the lines in opaque white; then none is
  /// pending. A canvas that owns its pixels and is of another scale than the screen's is first made
  /// anew at the screen's (Canvas::SetPixelScale) and given the kept strips again.
  void DrawPending(Osp::Graphics::Canvas& canvas, DrawingClass& drawing);

 private:
  struct Segment {
    Osp::Graphics::Point from;
    Osp::Graphics::Point to;
  };
  /// The strips noted and not drawn yet: their lines, and where each strip's lines begin.
  std::vector<Segment> lines_;
  std::vector<std::size_t> starts_;
  /// The strips drawn that the canvas shows, the same way.
  std::vector<Segment> keptLines_;
  std::vector<std::size_t> keptStarts_;
  /// The screen's pixel scale at the last DrawPending; 0 before the first.
  int drawnScale_ = 0;
};
