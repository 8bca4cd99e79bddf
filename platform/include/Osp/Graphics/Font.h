#pragma once
// Text in DejaVu Sans, as fontconfig finds it, shaped by HarfBuzz and rendered anti-aliased by
// FreeType. A Font is a light handle: copies share the loaded face and its cache of rendered strings,
// so copying one into a canvas costs nothing. Needs no display. Main thread (the cache is locked, but
// faces are opened on first use from whichever thread asks).
//
// Sizes and measures are in drawing units, those of a 1x screen. A canvas of pixel scale s draws the
// text rasterised at s times the size (GetFaceAt), so it is as sharp as the screen's pixels allow;
// its layout (widths, line height, ascent) stays the 1x one.

#include <memory>
#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Graphics/Dimension.h"

namespace Osp { namespace Graphics {

/// Style bits for Font::Construct; PLAIN and BOLD may not be combined (BOLD wins).
enum FontStyle {
  FONT_STYLE_PLAIN = 0x0001,
  FONT_STYLE_BOLD = 0x0002,
};

class FontFace;

class Font : public Base::Object {
 public:
  Font() = default;
  ~Font() override;
  Font(const Font& other);
  Font& operator=(const Font& other);

  /// `size` is the pixel height asked of the face at 1x (a point size at 72 dpi), 4 to 200.
  /// E_INVALID_ARG outside that range or for a style with neither bit; E_SYSTEM when no font can be
  /// opened (see CheckAvailable).
  Base::result Construct(int style, int size);
  bool IsConstructed() const { return face_ != nullptr; }
  int GetStyle() const { return style_; }
  int GetSize() const { return size_; }

  /// Width and line height of the first `length` characters of `text` (all of it for -1). Text is
  /// one line: "\n" measures as nothing. E_INVALID_STATE before Construct.
  Base::result GetTextExtent(const Base::String& text, int length, Dimension& extent) const;
  /// Width in pixels of UTF-8 text on one line; 0 before Construct.
  int GetTextWidth(const std::string& utf8) const;
  /// Distance from one line's top to the next line's top.
  int GetLineHeight() const;
  /// Pixels above the baseline, from a line's top.
  int GetAscent() const;

  /// Lines of `text` no wider than `width`: a "\n" always ends a line, lines break at spaces, and a
  /// word wider than `width` is broken between characters. Spaces at a break are dropped. An empty
  /// text is one empty line.
  std::vector<Base::String> WrapText(const Base::String& text, int width) const;

  /// True when fontconfig finds DejaVu Sans (plain and bold) and FreeType opens it; otherwise false
  /// with one line for the user in `error`, e.g. `No font found for "DejaVu Sans" (install
  /// fonts-dejavu-core)`. Call once at start-up.
  static bool CheckAvailable(std::string& error);

  /// The shared face, for the canvas's text drawing; null before Construct.
  FontFace* GetFace() const { return face_.get(); }
  /// The same face at `pixelScale` times the size (the face itself at 1), opened on first use and
  /// kept by this font and its later copies; null before Construct or when it cannot be opened.
  FontFace* GetFaceAt(int pixelScale) const;

 private:
  std::shared_ptr<FontFace> face_;
  /// The face last asked for by GetFaceAt at a scale above 1, and that scale.
  mutable std::shared_ptr<FontFace> scaledFace_;
  mutable int scaledScale_ = 0;
  int style_ = 0;
  int size_ = 0;
};

}}  // namespace Osp::Graphics
