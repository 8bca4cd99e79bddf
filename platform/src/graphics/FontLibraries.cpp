#include "platform/src/graphics/FontLibraries.h"

#include "platform/src/LoadedLibrary.h"

namespace Osp { namespace Graphics {

namespace {

// The sonames of the ABIs the headers describe.
constexpr const char* kFreeType = "libfreetype.so.6";
constexpr const char* kHarfBuzz = "libharfbuzz.so.0";
constexpr const char* kFontconfig = "libfontconfig.so.1";
static_assert(FREETYPE_MAJOR == 2, "libfreetype.so.6 is FreeType 2's");
static_assert(FC_MAJOR == 2, "libfontconfig.so.1 is fontconfig 2's");

bool Load(FontLibraries& lib, std::string& error) {
  void* freetype = internal::OpenLibrary(kFreeType, error);
  if (freetype == nullptr) return false;
  void* harfbuzz = internal::OpenLibrary(kHarfBuzz, error);
  if (harfbuzz == nullptr) return false;
  void* fontconfig = internal::OpenLibrary(kFontconfig, error);
  if (fontconfig == nullptr) return false;
#define ZANIFON_BIND_FREETYPE(name) &&internal::BindEntry(freetype, kFreeType, #name, lib.name, error)
#define ZANIFON_BIND_HARFBUZZ(name) &&internal::BindEntry(harfbuzz, kHarfBuzz, #name, lib.name, error)
#define ZANIFON_BIND_FONTCONFIG(name) &&internal::BindEntry(fontconfig, kFontconfig, #name, lib.name, error)
  return true ZANIFON_FREETYPE_ENTRIES(ZANIFON_BIND_FREETYPE) ZANIFON_HARFBUZZ_ENTRIES(ZANIFON_BIND_HARFBUZZ)
      ZANIFON_FONTCONFIG_ENTRIES(ZANIFON_BIND_FONTCONFIG);
#undef ZANIFON_BIND_FREETYPE
#undef ZANIFON_BIND_HARFBUZZ
#undef ZANIFON_BIND_FONTCONFIG
}

}  // namespace

const FontLibraries* FontLibraries::Get(std::string& error) {
  return internal::LoadOnce<FontLibraries, Load>(error);
}

}}  // namespace Osp::Graphics
