#include "platform/src/graphics/FontLibraries.h"

#include "Osp/Base/LoadedLibrary.h"

namespace Osp { namespace Graphics {

namespace {

// The sonames of the ABIs the headers describe.
constexpr const char* kFreeType = "libfreetype.so.6";
constexpr const char* kHarfBuzz = "libharfbuzz.so.0";
constexpr const char* kFontconfig = "libfontconfig.so.1";
static_assert(FREETYPE_MAJOR == 2, "libfreetype.so.6 is FreeType 2's");
static_assert(FC_MAJOR == 2, "libfontconfig.so.1 is fontconfig 2's");

#define ZANIFON_BIND(name) &&Base::BindEntry(handle, soname, #name, lib.name, error)

bool LoadFreeType(FontLibraries& lib, std::string& error) {
  const char* soname = kFreeType;
  void* handle = Base::OpenLibrary(soname, error);
  return handle != nullptr ZANIFON_FREETYPE_ENTRIES(ZANIFON_BIND);
}

bool LoadHarfBuzz(FontLibraries& lib, std::string& error) {
  const char* soname = kHarfBuzz;
  void* handle = Base::OpenLibrary(soname, error);
  return handle != nullptr ZANIFON_HARFBUZZ_ENTRIES(ZANIFON_BIND);
}

bool LoadFontconfig(FontLibraries& lib, std::string& error) {
  const char* soname = kFontconfig;
  void* handle = Base::OpenLibrary(soname, error);
  return handle != nullptr ZANIFON_FONTCONFIG_ENTRIES(ZANIFON_BIND);
}

#undef ZANIFON_BIND

/// Each library's entry points are bound before the next one is opened, so that a library that
/// loads but lacks them is the one named, not one of its users that then fails to load.
bool Load(FontLibraries& lib, std::string& error) {
  return LoadFreeType(lib, error) && LoadHarfBuzz(lib, error) && LoadFontconfig(lib, error);
}

}  // namespace

const FontLibraries* FontLibraries::Get(std::string& error) {
  return Base::LoadOnce<FontLibraries, Load>(error);
}

}}  // namespace Osp::Graphics
