#pragma once
// PNG files for the tests through libpng's simplified API: a second decoder, independent of the
// platform's own, to read reference snapshots and artwork and to check the platform's results
// against; and a writer for fixtures of kinds the platform never writes (palettes, grey, 16 bits).

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, straight alpha, no padding
  std::uint32_t At(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

/// An 8-bit file read as 8-bit RGBA. False with libpng's reason in `error`.
bool LoadPngFile(const std::string& path, PngImage& image, std::string* error);

/// A palette file: `palette` entries as 0xAARRGGBB (an alpha below 255 goes into a tRNS chunk),
/// `indices` one per pixel, row-major. libpng picks the smallest bit depth that holds the palette.
bool WritePalettePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& palette,
                     const std::vector<std::uint8_t>& indices, std::string* error);

/// A grey file: 8-bit samples (with an alpha sample after each when `withAlpha`), or 16-bit ones,
/// row-major, exactly as given. 16-bit files get a linear gAMA chunk, which a decoder that applies
/// no gamma ignores.
bool WriteGreyPng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& samples,
                  bool withAlpha, std::string* error);
bool WriteGrey16Png(const std::string& path, int width, int height, const std::vector<std::uint16_t>& samples,
                    std::string* error);
