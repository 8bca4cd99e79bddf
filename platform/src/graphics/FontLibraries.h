#pragma once
// FreeType, HarfBuzz and fontconfig, loaded together when the first font is looked for
// (Osp/Base/LoadedLibrary.h). Every call of the platform into them goes through this table.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <string>

namespace Osp { namespace Graphics {

// The entry points FontFace calls, each with its prototype from the library's header.
#define ZANIFON_FREETYPE_ENTRIES(X)                                                                   \
  X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Charmap)           \
  X(FT_Set_Char_Size) X(FT_Load_Glyph) X(FT_Render_Glyph) X(FT_MulFix) X(FT_Error_String)
#define ZANIFON_HARFBUZZ_ENTRIES(X)                                                                   \
  X(hb_ft_font_create) X(hb_ft_font_set_load_flags) X(hb_font_destroy) X(hb_buffer_create)          \
  X(hb_buffer_destroy) X(hb_buffer_set_direction) X(hb_buffer_set_script) X(hb_buffer_add_utf8)     \
  X(hb_shape) X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions)
#define ZANIFON_FONTCONFIG_ENTRIES(X)                                                                 \
  X(FcInit) X(FcFini) X(FcNameParse) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch)     \
  X(FcPatternDestroy) X(FcPatternGetString) X(FcStrCmpIgnoreCase)

struct FontLibraries {
#define ZANIFON_FONT_ENTRY(name) decltype(&::name) name = nullptr;
  ZANIFON_FREETYPE_ENTRIES(ZANIFON_FONT_ENTRY)
  ZANIFON_HARFBUZZ_ENTRIES(ZANIFON_FONT_ENTRY)
  ZANIFON_FONTCONFIG_ENTRIES(ZANIFON_FONT_ENTRY)
#undef ZANIFON_FONT_ENTRY

  /// libfreetype.so.6, libharfbuzz.so.0 and libfontconfig.so.1 with every entry point, loaded on the
  /// first call; null with a one-line reason in `error` naming the library ("can't load
  /// libharfbuzz.so.0: ..."). Thread-safe.
  static const FontLibraries* Get(std::string& error);
};

}}  // namespace Osp::Graphics
