// Compares a screenshot of the window (an XWD file, as `xwd -id WINDOW` writes it) with a headless
// screen snapshot (a 240 x 400 PNG under tests/snapshots/).
//
//   window_shot_compare SHOT.xwd [--ref REF.png] [--exclude X,Y,W,H]... [--loose]
//                       [--png OUT.png] [--diff OUT.png]
//
// The window shows the 240 x 400 screen at the largest whole scale s that fits it, centred, with black
// bars around it. The screen area is compared with the reference replicated s times in each direction:
// every window pixel must equal the reference pixel it shows (RGB; the reference is opaque). Rectangles
// given with --exclude (screen points) are left out: parts whose content the window's run makes
// differently from the headless one (the waveform of other speech). The bars must be black.
//
// --loose accepts a window that does not match pixel for pixel when each s x s block's mean is close to
// its reference pixel: a window that re-rasterises text and sprites at s is not 1x replicated, yet shows
// the same state. "Close": the mean absolute difference over all compared points at most 3 (of 255) and
// at most 3 % of the points more than 64 off in a channel. Between the two most alike distinct states of
// the snapshots (idle and after a high-pitch render, waveform left out) the figures are 6.7 and 8.7 %,
// so a loose match still tells the states apart (not the recording screens of different seconds, which
// differ in a few digit and indicator pixels only: 0.8 and 0.6 % between 29 and 28).
//
// --png writes the shot as a PNG; --diff writes the screen area with differing pixels red over a faded
// copy (exact comparison). One line on standard output says what was compared and how it came out.
// Exit 0 matched, 1 did not, 2 unusable input.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/PngFile.h"

namespace {

constexpr int kScreenW = 240;
constexpr int kScreenH = 400;

struct Rect {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row-major
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

/// A mask's channel as 8 bits: the masked bits shifted down and widened or narrowed to 8.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u) != 0) ++bits;
  const std::uint32_t v = (pixel & mask) >> shift;
  return bits >= 8 ? v >> (bits - 8) : (v * 255u) / ((1u << bits) - 1u);
}

/// A true-colour ZPixmap XWD file (X11's own dump format: a big-endian header of 25 words, the window's
/// name, the colour map, then the rows). False with the reason in `error`.
bool LoadXwd(const std::string& path, Shot& shot, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 100) {
    error = "too short for an XWD header";
    return false;
  }
  std::uint32_t h[25];
  for (int i = 0; i < 25; ++i) h[i] = Be32(&data[static_cast<std::size_t>(i) * 4]);
  const std::uint32_t headerSize = h[0], version = h[1], format = h[2], width = h[4], height = h[5];
  const std::uint32_t byteOrder = h[7], bitsPerPixel = h[11], bytesPerLine = h[12], visualClass = h[13];
  const std::uint32_t redMask = h[14], greenMask = h[15], blueMask = h[16], colours = h[19];
  if (version != 7 || format != 2) {
    error = "not a version 7 ZPixmap XWD file";
    return false;
  }
  if (visualClass != 4 && visualClass != 5) {  // TrueColor, DirectColor
    error = "not a true-colour visual (class " + std::to_string(visualClass) + ")";
    return false;
  }
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    error = std::to_string(bitsPerPixel) + " bits a pixel";
    return false;
  }
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || bytesPerLine < width * bitsPerPixel / 8) {
    error = "implausible size " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  const std::uint64_t start = std::uint64_t{headerSize} + std::uint64_t{colours} * 12;
  if (start + std::uint64_t{bytesPerLine} * height > data.size()) {
    error = "the rows end past the file's end";
    return false;
  }
  const int bytes = static_cast<int>(bitsPerPixel / 8);
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.rgb.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = &data[start + std::uint64_t{y} * bytesPerLine];
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * bytes;
      std::uint32_t pixel = 0;
      for (int b = 0; b < bytes; ++b)
        pixel |= std::uint32_t{p[b]} << (8 * (byteOrder == 0 ? b : bytes - 1 - b));  // 0: LSBFirst
      shot.rgb[static_cast<std::size_t>(y) * width + x] =
          Channel(pixel, redMask) << 16 | Channel(pixel, greenMask) << 8 | Channel(pixel, blueMask);
    }
  }
  return true;
}

bool WriteRgbPng(const std::string& path, int w, int h, const std::vector<std::uint32_t>& rgb) {
  std::vector<png_byte> bytes(rgb.size() * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    bytes[i * 3] = static_cast<png_byte>(rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<png_byte>(rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<png_byte>(rgb[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  if (!ok) std::fprintf(stderr, "window_shot_compare: %s: %s\n", path.c_str(), image.message);
  png_image_free(&image);
  return ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: window_shot_compare SHOT.xwd [--ref REF.png] [--exclude X,Y,W,H]... [--loose] "
               "[--png OUT.png] [--diff OUT.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string shotPath = argv[1];
  std::string refPath, pngPath, diffPath;
  std::vector<Rect> excluded;
  bool loose = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--ref" && hasValue) {
      refPath = argv[++i];
    } else if (arg == "--png" && hasValue) {
      pngPath = argv[++i];
    } else if (arg == "--diff" && hasValue) {
      diffPath = argv[++i];
    } else if (arg == "--exclude" && hasValue) {
      Rect r{};
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) != 4 || r.w <= 0 || r.h <= 0) {
        std::fprintf(stderr, "window_shot_compare: --exclude wants X,Y,W,H, not '%s'\n", argv[i]);
        return 2;
      }
      excluded.push_back(r);
    } else if (arg == "--loose") {
      loose = true;
    } else {
      return Usage();
    }
  }

  Shot shot;
  std::string error;
  if (!LoadXwd(shotPath, shot, error)) {
    std::fprintf(stderr, "window_shot_compare: %s: %s\n", shotPath.c_str(), error.c_str());
    return 2;
  }
  if (!pngPath.empty() && !WriteRgbPng(pngPath, shot.width, shot.height, shot.rgb)) return 2;
  if (refPath.empty()) return 0;

  PngImage ref;
  if (!LoadPngFile(refPath, ref, &error)) {
    std::fprintf(stderr, "window_shot_compare: %s: %s\n", refPath.c_str(), error.c_str());
    return 2;
  }
  if (ref.width != kScreenW || ref.height != kScreenH) {
    std::fprintf(stderr, "window_shot_compare: %s is %d x %d, not %d x %d\n", refPath.c_str(), ref.width,
                 ref.height, kScreenW, kScreenH);
    return 2;
  }
  const int scale = std::min(shot.width / kScreenW, shot.height / kScreenH);
  if (scale < 1) {
    std::printf("the window (%d x %d) is smaller than the screen\n", shot.width, shot.height);
    return 1;
  }
  const int left = (shot.width - kScreenW * scale) / 2;
  const int top = (shot.height - kScreenH * scale) / 2;

  long barsLit = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const bool inScreen = x >= left && x < left + kScreenW * scale && y >= top && y < top + kScreenH * scale;
      if (!inScreen && shot.At(x, y) != 0) ++barsLit;
    }

  // Exact: every window pixel of the screen area against the reference pixel it shows. Loose: each
  // screen point's s x s block mean against the reference pixel.
  long pixels = 0, differing = 0, points = 0, farPoints = 0;
  double absSum = 0;
  int firstX = -1, firstY = -1;
  std::vector<std::uint32_t> diff(static_cast<std::size_t>(kScreenW) * scale * kScreenH * scale);
  for (int sy = 0; sy < kScreenH; ++sy) {
    for (int sx = 0; sx < kScreenW; ++sx) {
      const bool skip = [&] {
        for (const Rect& r : excluded)
          if (r.Contains(sx, sy)) return true;
        return false;
      }();
      const std::uint32_t want = ref.At(sx, sy) & 0xFFFFFFu;
      long sum[3] = {0, 0, 0};
      for (int ky = 0; ky < scale; ++ky) {
        for (int kx = 0; kx < scale; ++kx) {
          const int wx = left + sx * scale + kx, wy = top + sy * scale + ky;
          const std::uint32_t got = shot.At(wx, wy);
          sum[0] += (got >> 16) & 0xFF;
          sum[1] += (got >> 8) & 0xFF;
          sum[2] += got & 0xFF;
          const bool same = skip || got == want;
          if (!skip) ++pixels;
          if (!same && differing++ == 0) {
            firstX = sx;
            firstY = sy;
          }
          const std::uint32_t grey = 128 + (((got >> 16) & 0xFF) + ((got >> 8) & 0xFF) + (got & 0xFF)) / 12;
          diff[static_cast<std::size_t>(sy * scale + ky) * kScreenW * scale + sx * scale + kx] =
              same ? (grey << 16 | grey << 8 | grey) : 0xFF0000u;
        }
      }
      if (skip) continue;
      ++points;
      const double n = static_cast<double>(scale) * scale;
      double worst = 0, total = 0;
      for (int c = 0; c < 3; ++c) {
        const double d = std::abs(sum[c] / n - static_cast<double>((want >> (16 - 8 * c)) & 0xFF));
        total += d;
        if (d > worst) worst = d;
      }
      absSum += total / 3;
      if (worst > 64) ++farPoints;
    }
  }
  if (!diffPath.empty() && differing > 0) WriteRgbPng(diffPath, kScreenW * scale, kScreenH * scale, diff);

  const double meanAbs = points > 0 ? absSum / points : 0;
  const double farShare = points > 0 ? 100.0 * farPoints / points : 0;
  const bool exact = differing == 0;
  const bool looseMatch = meanAbs <= 3.0 && farShare <= 3.0;
  std::printf("window %d x %d, scale %d at (%d, %d): %ld of %ld pixels differ", shot.width, shot.height, scale,
              left, top, differing, pixels);
  if (differing > 0) std::printf(" (the first at screen point %d, %d)", firstX, firstY);
  std::printf("; block means off by %.2f, %.2f %% of points by more than 64", meanAbs, farShare);
  if (barsLit > 0) std::printf("; %ld bar pixels not black", barsLit);
  const bool matched = barsLit == 0 && (exact || (loose && looseMatch));
  std::printf(" -> %s\n", !matched ? "no match" : exact ? "exact match" : "loose match");
  return matched ? 0 : 1;
}
