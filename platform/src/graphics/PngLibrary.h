#pragma once
// libpng, loaded when the first PNG file is read or written (Osp/Base/LoadedLibrary.h). Every call
// of the platform into libpng goes through this table; png_jmpbuf, a macro that calls libpng, has its
// counterpart in PngLibrary::JumpBuffer.

#include <png.h>

#include <csetjmp>
#include <string>

namespace Osp { namespace Graphics {

// The entry points the PNG reader and writer call, each with its prototype from <png.h>.
#define ZANIFON_PNG_ENTRIES(X)                                                                      \
  X(png_sig_cmp) X(png_create_read_struct) X(png_create_write_struct) X(png_create_info_struct)      \
  X(png_destroy_read_struct) X(png_destroy_write_struct) X(png_set_longjmp_fn) X(png_longjmp)       \
  X(png_error) X(png_get_error_ptr) X(png_get_io_ptr) X(png_set_read_fn) X(png_set_write_fn)        \
  X(png_set_sig_bytes) X(png_read_info) X(png_get_IHDR) X(png_get_valid) X(png_set_expand)           \
  X(png_set_strip_16) X(png_set_packing) X(png_set_gray_to_rgb) X(png_set_add_alpha)                \
  X(png_set_swap_alpha) X(png_set_bgr) X(png_set_interlace_handling) X(png_read_update_info)         \
  X(png_get_bit_depth) X(png_get_channels) X(png_get_rowbytes) X(png_read_image) X(png_read_end)    \
  X(png_set_IHDR) X(png_write_info) X(png_write_row) X(png_write_end)

struct PngLibrary {
#define ZANIFON_PNG_ENTRY(name) decltype(&::name) name = nullptr;
  ZANIFON_PNG_ENTRIES(ZANIFON_PNG_ENTRY)
#undef ZANIFON_PNG_ENTRY

  /// What png_jmpbuf(png) gives: the jump buffer libpng's error exit returns to, with the C library's
  /// longjmp as the jump.
  std::jmp_buf& JumpBuffer(png_structp png) const {
    return *png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
  }

  /// libpng16.so.16 with every entry point, loaded on the first call; null with a one-line reason in
  /// `error` ("can't load libpng16.so.16: ..."). Thread-safe.
  static const PngLibrary* Get(std::string& error);
  /// The table, for code that runs only once Get has succeeded (libpng's callbacks, and what a step
  /// armed by RunPngStep calls).
  static const PngLibrary& Loaded();
};

}}  // namespace Osp::Graphics
