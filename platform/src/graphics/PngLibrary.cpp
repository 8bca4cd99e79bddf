/*
 * Fills the table of libpng function pointers from the shared library and hands it out.
 */
#include "platform/src/graphics/PngLibrary.h"

#include "Osp/Base/LoadedLibrary.h"

namespace Osp { namespace Graphics {

namespace {

/// The soname of the ABI <png.h> describes (PNG_LIBPNG_VER_DLLNUM 16).
constexpr const char* kLibPng = "libpng16.so.16";
static_assert(PNG_LIBPNG_VER_DLLNUM == 16, "the soname below is libpng 1.6's");

bool Load(PngLibrary& lib, std::string& error) {
  void* handle = Base::OpenLibrary(kLibPng, error);
#define ZANIFON_BIND(name) &&Base::BindEntry(handle, kLibPng, #name, lib.name, error)
  // Expands to a chain of && terms, so a null handle binds nothing and the first entry that fails
  // ends the binding.
  return handle != nullptr ZANIFON_PNG_ENTRIES(ZANIFON_BIND);
#undef ZANIFON_BIND
}

}  // namespace

const PngLibrary* PngLibrary::Get(std::string& error) { return Base::LoadOnce<PngLibrary, Load>(error); }

const PngLibrary& PngLibrary::Loaded() {
  std::string unused;
  // Get's result is dereferenced unchecked, hence the need for an earlier success.
  return *Get(unused);
}

}}  // namespace Osp::Graphics
