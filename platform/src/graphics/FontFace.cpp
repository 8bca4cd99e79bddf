#include "platform/src/graphics/FontFace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/src/graphics/FontLibraries.h"

namespace Osp { namespace Graphics {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
/// Rendered strings kept per face; the app shows a few dozen at most, so a full cache is simply dropped.
constexpr std::size_t kCacheLimit = 256;
/// Rendered glyphs kept per face, dropped the same way: far more than the app's texts use.
constexpr std::size_t kGlyphCacheLimit = 1024;
/// How every glyph is loaded, for its box, its advance (HarfBuzz loads with the same flags) and its
/// coverage: light hinting, which moves outlines vertically only.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

/// 26.6 fixed point (1/64 pixel) to whole pixels, rounding down and up.
int Floor26(long v) { return static_cast<int>((v & -64) / 64); }
int Ceil26(long v) { return Floor26(v + 63); }

std::string FreeTypeError(const FontLibraries& lib, FT_Error e) {
  const char* text = lib.FT_Error_String(e);
  if (text != nullptr) return text;
  char code[32];
  std::snprintf(code, sizeof code, "FreeType error 0x%02X", static_cast<unsigned>(e));
  return code;
}

/// The face's Unicode character map: a full UCS-4 one when the font has it, else the BMP one (or a
/// symbol or Apple Unicode map). HarfBuzz maps characters to glyphs through it.
void SelectUnicodeMap(const FontLibraries& lib, FT_Face face) {
  FT_CharMap found = nullptr;
  for (int i = 0; i < face->num_charmaps && found == nullptr; ++i) {
    const FT_CharMap m = face->charmaps[i];
    if (m->platform_id == 3 && m->encoding_id == 10) found = m;
  }
  for (int i = 0; i < face->num_charmaps && found == nullptr; ++i) {
    const FT_CharMap m = face->charmaps[i];
    if ((m->platform_id == 3 && (m->encoding_id == 1 || m->encoding_id == 0)) ||
        (m->platform_id == 2 && m->encoding_id == 1) || m->platform_id == 0) {
      found = m;
    }
  }
  // When this fails the face keeps the map FreeType chose on opening.
  if (found != nullptr) lib.FT_Set_Charmap(face, found);
}

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

/// The text without control characters (a "\n" measures and draws as nothing).
std::string Printable(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

}  // namespace

bool FontFace::Locate(bool bold, std::string& file, std::string& error) {
  // Each style's file, once found, is kept. Fontconfig reads its whole configuration each time it
  // starts, so a search looks for both styles while it runs; it is shut down again after the search
  // so that none of its memory stays behind.
  static std::mutex locateMutex;
  static std::string known[2];
  std::lock_guard<std::mutex> lock(locateMutex);
  std::string& cached = known[bold ? 1 : 0];
  if (!cached.empty()) {
    file = cached;
    return true;
  }
  std::string unavailable;
  const FontLibraries* lib = FontLibraries::Get(unavailable);
  if (lib == nullptr) {
    error = std::string("Cannot look for \"") + kFamily + "\": " + unavailable;
    return false;
  }
  for (bool style : {bold, !bold}) {
    std::string& slot = known[style ? 1 : 0];
    std::string found, problem;
    if (!slot.empty()) continue;
    if (Search(*lib, style, found, problem))
      slot = found;
    else if (style == bold)
      error = problem;  // the other style's problem is said when it is asked for
  }
  lib->FcFini();
  if (cached.empty()) return false;
  file = cached;
  return true;
}

bool FontFace::Search(const FontLibraries& lib, bool bold, std::string& file, std::string& error) {
  const std::string name = bold ? std::string(kFamily) + ":bold" : std::string(kFamily);
  const std::string missing = std::string("No font found for \"") + name + "\" (install fonts-dejavu-core)";
  if (!lib.FcInit()) {
    error = "Cannot start fontconfig to look for \"" + name + "\"";
    return false;
  }
  FcPattern* pattern = lib.FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) {
    error = missing;
    return false;
  }
  lib.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  lib.FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  FcPattern* match = lib.FcFontMatch(nullptr, pattern, &res);
  lib.FcPatternDestroy(pattern);
  bool found = false;
  if (match != nullptr) {
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // fontconfig always offers some font; only DejaVu Sans itself will do.
    if (lib.FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        lib.FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(kFamily)) == 0 &&
        lib.FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      file = reinterpret_cast<const char*>(path);
      found = true;
    }
    lib.FcPatternDestroy(match);
  }
  if (!found) error = missing;
  return found;
}

std::shared_ptr<FontFace> FontFace::Get(bool bold, int size, std::string* error) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  static std::map<std::pair<bool, int>, std::shared_ptr<FontFace>> faces;
  const auto key = std::make_pair(bold, size);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;

  std::string reason;
  std::string file;
  if (Locate(bold, file, reason)) {
    // Loaded by Locate, so never null here.
    if (const FontLibraries* lib = FontLibraries::Get(reason)) {
      if (std::shared_ptr<FontFace> face = Open(*lib, file, size, reason)) {
        faces.emplace(key, face);
        return face;
      }
    }
  }
  if (error != nullptr) *error = reason;
  return nullptr;
}

std::shared_ptr<FontFace> FontFace::Open(const FontLibraries& lib, const std::string& file, int size,
                                         std::string& reason) {
  // Each face has its own FreeType library, so faces never share state between threads.
  FT_Library library = nullptr;
  if (const FT_Error e = lib.FT_Init_FreeType(&library)) {
    reason = "Cannot start FreeType: " + FreeTypeError(lib, e);
    return nullptr;
  }
  const std::string cannotOpen = "Cannot open font file \"" + file + "\": ";
  FT_Face face = nullptr;
  FT_Error e = lib.FT_New_Face(library, file.c_str(), 0, &face);
  if (e == 0 && !FT_IS_SCALABLE(face)) {
    reason = cannotOpen + "not a scalable font";
  } else if (e == 0) {
    SelectUnicodeMap(lib, face);
    e = lib.FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
    hb_font_t* shaper = e == 0 ? lib.hb_ft_font_create(face, nullptr) : nullptr;
    if (shaper != nullptr) {
      // HarfBuzz measures advances with the same hinting as the glyphs are drawn.
      lib.hb_ft_font_set_load_flags(shaper, kLoadFlags);
      return std::shared_ptr<FontFace>(new FontFace(lib, library, face, shaper));
    }
    reason = cannotOpen + (e != 0 ? FreeTypeError(lib, e) : std::string("HarfBuzz cannot use it"));
  } else {
    reason = cannotOpen + FreeTypeError(lib, e);
  }
  if (face != nullptr) lib.FT_Done_Face(face);
  lib.FT_Done_FreeType(library);
  return nullptr;
}

FontFace::FontFace(const FontLibraries& lib, FT_Library library, FT_Face face, hb_font_t* shaper)
    : lib_(lib), library_(library), face_(face), shaper_(shaper) {
  // Ascent, and the line height from the highest ascender to the lowest descender, rounded up to
  // whole pixels.
  const FT_Fixed scale = face_->size->metrics.y_scale;
  ascent_ = Ceil26(lib_.FT_MulFix(face_->ascender, scale));
  lineHeight_ = Ceil26(lib_.FT_MulFix(face_->ascender - face_->descender, scale));
}

FontFace::~FontFace() {
  lib_.hb_font_destroy(shaper_);
  lib_.FT_Done_Face(face_);
  lib_.FT_Done_FreeType(library_);
}

const FontFace::Glyph* FontFace::GlyphAt(unsigned index) {
  auto it = glyphs_.find(index);
  if (it != glyphs_.end()) return &it->second;
  if (lib_.FT_Load_Glyph(face_, index, kLoadFlags) != 0) return nullptr;
  const FT_GlyphSlot slot = face_->glyph;
  Glyph g;
  g.boxLeft = slot->bitmap_left;
  g.boxTop = slot->bitmap_top;
  g.boxWidth = static_cast<int>(slot->bitmap.width);
  g.boxRows = static_cast<int>(slot->bitmap.rows);
  if (g.boxLeft == 0 && g.boxTop == 0 && g.boxWidth == 0 && g.boxRows == 0) {
    // No box on loading (older FreeType gives none): the outline's metrics, rounded outwards.
    const FT_Glyph_Metrics& m = slot->metrics;
    const int minX = Floor26(m.horiBearingX);
    const int maxX = Ceil26(m.horiBearingX + m.width);
    const int maxY = Floor26(m.horiBearingY);
    const int minY = maxY - Ceil26(m.height);
    g.boxLeft = minX;
    g.boxTop = maxY;
    g.boxRows = maxY - minY;
    g.boxWidth = maxX - minX;
  }
  if (lib_.FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  const FT_Bitmap& bitmap = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bitmap.width);
  g.rows = g.width == 0 ? 0 : static_cast<int>(bitmap.rows);
  // Outlines render to 8-bit grey; an embedded 1-bit bitmap counts as full coverage. Other kinds of
  // embedded bitmap (colour, 2 or 4 bits) draw nothing.
  const bool grey = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!grey && !mono) g.rows = 0;
  g.coverage.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
  const int pitch = std::abs(bitmap.pitch);
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(bitmap.pitch < 0 ? g.rows - 1 - y : y) * pitch;
    std::uint8_t* dst = g.coverage.data() + static_cast<std::size_t>(y) * g.width;
    if (grey) {
      std::memcpy(dst, src, static_cast<std::size_t>(g.width));
    } else {
      for (int x = 0; x < g.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    }
  }
  if (glyphs_.size() >= kGlyphCacheLimit) glyphs_.clear();
  return &glyphs_.emplace(index, std::move(g)).first->second;
}

bool FontFace::Lay(const std::string& printable, Line& line) {
  hb_buffer_t* buffer = lib_.hb_buffer_create();
  lib_.hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  lib_.hb_buffer_set_script(buffer, HB_SCRIPT_UNKNOWN);
  lib_.hb_buffer_add_utf8(buffer, printable.data(), static_cast<int>(printable.size()), 0, -1);
  lib_.hb_shape(shaper_, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = lib_.hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = lib_.hb_buffer_get_glyph_positions(buffer, &count);

  // The mask spans every glyph's box and at least the line height; a glyph left of or above the
  // origin moves the origin into the mask.
  int x = 0, y = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = lineHeight_;
  bool complete = true;
  line.glyphs.clear();
  line.glyphs.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    const Glyph* g = GlyphAt(infos[i].codepoint);
    if (g == nullptr) {
      complete = false;
      break;
    }
    const int penX = x + positions[i].x_offset;
    const int penY = y + ascent_ * 64 - positions[i].y_offset;
    x += positions[i].x_advance;
    y += positions[i].y_advance;
    line.glyphs.push_back(Placement{infos[i].codepoint, penX, penY});
    const int left = Floor26(penX) + g->boxLeft;
    const int top = Floor26(penY) - g->boxTop;
    minX = std::min(minX, left);
    maxX = std::max(maxX, left + g->boxWidth);
    minY = std::min(minY, top);
    maxY = std::max(maxY, top + g->boxRows);
  }
  lib_.hb_buffer_destroy(buffer);
  if (!complete) return false;
  // Trailing spaces count: a line of one space is one space wide.
  maxX = std::max(maxX, Floor26(x));
  line.xStart = minX < 0 ? -minX : 0;
  line.yStart = minY < 0 ? -minY : 0;
  line.width = maxX - minX;
  line.height = maxY - minY;
  return true;
}

int FontFace::TextWidth(const std::string& utf8) {
  const std::string text = Printable(utf8);
  if (text.empty()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Line line;
  return Lay(text, line) ? line.width : 0;
}

std::shared_ptr<const TextMask> FontFace::Render(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(utf8);
  if (it != cache_.end()) return it->second;

  std::shared_ptr<const TextMask> result;
  const std::string text = Printable(utf8);
  Line line;
  if (!text.empty() && Lay(text, line) && line.width > 0) {
    auto mask = std::make_shared<TextMask>();
    mask->width = line.width;
    mask->height = line.height;
    mask->coverage.assign(static_cast<std::size_t>(line.width) * line.height, 0);
    bool complete = true;
    for (const Placement& p : line.glyphs) {
      const Glyph* g = GlyphAt(p.index);
      if (g == nullptr) {
        complete = false;
        break;
      }
      // Each glyph's coverage is OR-ed in, so where neighbours overlap the stronger bits win.
      const int x0 = line.xStart + Floor26(p.x) + g->left;
      const int y0 = line.yStart + Floor26(p.y) - g->top;
      for (int gy = 0; gy < g->rows; ++gy) {
        const int my = y0 + gy;
        if (my < 0 || my >= mask->height) continue;
        const std::uint8_t* src = g->coverage.data() + static_cast<std::size_t>(gy) * g->width;
        std::uint8_t* dst = mask->coverage.data() + static_cast<std::size_t>(my) * mask->width;
        for (int gx = std::max(0, -x0); gx < g->width && x0 + gx < mask->width; ++gx) dst[x0 + gx] |= src[gx];
      }
    }
    if (complete) result = std::move(mask);
  }
  if (cache_.size() >= kCacheLimit) cache_.clear();
  cache_.emplace(utf8, result);
  return result;
}

}}  // namespace Osp::Graphics
