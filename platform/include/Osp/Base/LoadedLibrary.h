#pragma once
// Libraries needed only for some work, loaded with dlopen when that work first happens, so that a
// command that never does it starts without mapping them and what they depend on: the platform's PNG
// files, text and content database (platform/src/graphics/PngLibrary.h, FontLibraries.h,
// platform/src/content/SqliteLibrary.h), the render command's sound files and resampler
// (app/render/SoundLibraries.h). Each family has a table of entry points whose members are declared with
// the library header's own prototypes (decltype(&function)), so that every call keeps the header's
// types.

#include <mutex>
#include <string>

namespace Osp { namespace Base {

/// dlopen(soname, RTLD_NOW | RTLD_LOCAL): every symbol of it and of what it needs is resolved at once,
/// and none is added to the program's own namespace. Null with "can't load SONAME: REASON" (one line)
/// in `error`. The library stays loaded for the process.
void* OpenLibrary(const char* soname, std::string& error);

/// `name` in `library`, stored in `entry`; false with "can't use SONAME: REASON" in `error`.
bool BindEntry(void* library, const char* soname, const char* name, void*& entry, std::string& error);

template <typename Function>
bool BindEntry(void* library, const char* soname, const char* name, Function& entry, std::string& error) {
  void* symbol = nullptr;
  if (!BindEntry(library, soname, name, symbol, error)) return false;
  entry = reinterpret_cast<Function>(symbol);
  return true;
}

/// The `Table` that `load` fills, loaded on the first call and kept for the process: the same table
/// (or the same one-line reason in `error`, then null) for every call after. Thread-safe.
template <typename Table, bool (*load)(Table&, std::string&)>
const Table* LoadOnce(std::string& error) {
  static std::once_flag once;
  static Table table;
  static bool loaded = false;
  static std::string loadError;
  std::call_once(once, [] { loaded = load(table, loadError); });
  if (!loaded) {
    error = loadError;
    return nullptr;
  }
  return &table;
}

}}  // namespace Osp::Base
