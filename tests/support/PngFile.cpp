/*
 * Converts between PNG files and plain pixel vectors through a png_image, which each loading or
 * writing function hands to Finish on its way out. Colours are 0xAARRGGBB words on the caller's
 * side and R, G, B, A bytes on libpng's. The writers hand the vectors' data straight to libpng, so
 * the caller must size them to match width and height.
 */
#include "support/PngFile.h"

#include <png.h>

namespace {

// Ends success and failure alike: frees what libpng holds and returns ok, so callers can return
// its result directly. The error text is written only on failure, and error may be null.
bool Finish(png_image& image, bool ok, std::string* error) {
  if (!ok && error != nullptr) *error = image.message;
  png_image_free(&image);
  return ok;
}

// libpng expects the structure zeroed with its version set; format describes the caller's buffer.
png_image Blank(int width, int height, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  return image;
}

}  // namespace

bool LoadPngFile(const std::string& path, PngImage& out, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return Finish(image, false, error);
  // 8-bit samples from an 8-bit file without gamma information pass through unchanged.
  image.format = PNG_FORMAT_RGBA;
  // The size follows from the format, so that has to be set first. At four bytes a pixel, a 3 by 2
  // image takes 24 bytes.
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return Finish(image, false, error);
  // out is touched only from here on, so a failed load leaves it as it was.
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.argb.resize(static_cast<std::size_t>(out.width) * out.height);
  for (std::size_t i = 0; i < out.argb.size(); ++i) {
    const png_byte* p = &rgba[i * 4];
    // Bytes 10 20 30 FF (hex) become 0xFF102030.
    out.argb[i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  return Finish(image, true, error);
}

// A PNG palette holds at most 256 colours, and every index must be below the palette's size.
bool WritePalettePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& palette,
                     const std::vector<std::uint8_t>& indices, std::string* error) {
  png_image image = Blank(width, height, PNG_FORMAT_RGBA_COLORMAP);
  image.colormap_entries = static_cast<png_uint_32>(palette.size());
  std::vector<png_byte> colormap;
  for (std::uint32_t c : palette) {
    // 0x80102030 is stored as the bytes 10 20 30 80.
    colormap.insert(colormap.end(), {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                     static_cast<png_byte>(c), static_cast<png_byte>(c >> 24)});
  }
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colormap.data());
  return Finish(image, ok, error);
}

bool WriteGreyPng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& samples,
                  bool withAlpha, std::string* error) {
  // With alpha there are two samples per pixel, so the vector holds 2 * width * height values.
  png_image image = Blank(width, height, withAlpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr);
  return Finish(image, ok, error);
}

bool WriteGrey16Png(const std::string& path, int width, int height, const std::vector<std::uint16_t>& samples,
                    std::string* error) {
  png_image image = Blank(width, height, PNG_FORMAT_LINEAR_Y);
  // The first 0 keeps the samples at 16 bits instead of reducing them to 8; the second means rows
  // without padding.
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr);
  return Finish(image, ok, error);
}
