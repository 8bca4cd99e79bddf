#pragma once
// One opened DejaVu Sans face at one pixel size, shared by every Font of that style and size, with a
// cache of rendered strings so a redraw of the same text costs only the blending. Locked: any thread.
// Text is shaped by HarfBuzz (kerning and the font's other default features) and drawn by FreeType
// with light hinting into 8-bit coverage; glyphs sit on whole pixels.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;

namespace Osp { namespace Graphics {

struct FontLibraries;

/// A rendered line of text: its coverage (0 none .. 255 full), row-major, width x height. The height
/// is the face's line height, more only where a glyph reaches above the ascent or below the descent;
/// the baseline is Ascent() rows down (plus what a glyph above the ascent adds).
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

class FontFace {
 public:
  /// The shared face, opened on first request; null with a one-line reason in `error` (among them a
  /// font library that cannot be loaded, FontLibraries.h).
  static std::shared_ptr<FontFace> Get(bool bold, int size, std::string* error);
  /// The font file fontconfig gives for DejaVu Sans (bold or not); false with a reason when it gives
  /// none or only a substitute of another family.
  static bool Locate(bool bold, std::string& file, std::string& error);

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  /// Null for text with nothing to draw. Control characters are left out.
  std::shared_ptr<const TextMask> Render(const std::string& utf8);
  /// The width Render's mask has for the same text (0 for none).
  int TextWidth(const std::string& utf8);
  int LineHeight() const { return lineHeight_; }
  int Ascent() const { return ascent_; }

 private:
  /// One glyph at this size. The box is the one FreeType gives on loading and sizes the line; the
  /// coverage (width x rows, 0..255) is the rendered glyph, drawn `left` pixels right of and `top`
  /// pixels above its pen position.
  struct Glyph {
    int boxLeft = 0, boxTop = 0, boxWidth = 0, boxRows = 0;
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;
  };
  /// A shaped line: each glyph's pen position in 1/64 pixels from the line's origin on the top
  /// line (baseline Ascent() below), and the mask that holds them all.
  struct Placement {
    unsigned index;
    int x, y;
  };
  struct Line {
    std::vector<Placement> glyphs;
    int width = 0, height = 0;
    int xStart = 0, yStart = 0;  // where the origin lands in the mask
  };

  FontFace(const FontLibraries& lib, FT_LibraryRec_* library, FT_FaceRec_* face, hb_font_t* shaper);
  static bool Search(const FontLibraries& lib, bool bold, std::string& file, std::string& error);
  /// Opens `file` at `size` pixels; null with a one-line reason.
  static std::shared_ptr<FontFace> Open(const FontLibraries& lib, const std::string& file, int size,
                                        std::string& reason);
  /// Both below need mutex_ held. Null when FreeType cannot load or render the glyph; the pointer
  /// holds until the next call.
  const Glyph* GlyphAt(unsigned index);
  bool Lay(const std::string& printable, Line& line);

  const FontLibraries& lib_;
  FT_LibraryRec_* library_;
  FT_FaceRec_* face_;
  hb_font_t* shaper_;
  int lineHeight_ = 0;
  int ascent_ = 0;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const TextMask>> cache_;
  std::unordered_map<unsigned, Glyph> glyphs_;
};

}}  // namespace Osp::Graphics
