#include "platform/src/graphics/PngReader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/src/graphics/LibPng.h"
#include "platform/src/graphics/PngLibrary.h"
#include "platform/src/graphics/PixelLimits.h"

namespace Osp { namespace Graphics {

namespace {

constexpr std::size_t kSignatureBytes = 8;

/// Everything the steps below share; plain data, since an error leaves the steps by longjmp.
struct ReadJob {
  std::FILE* file = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  png_bytepp rows = nullptr;
};

void ReadFromFile(png_structp png, png_bytep data, std::size_t length) {
  const PngLibrary& lib = PngLibrary::Loaded();
  auto* job = static_cast<ReadJob*>(lib.png_get_io_ptr(png));
  if (std::fread(data, 1, length, job->file) == length) return;
  if (std::ferror(job->file)) FailPng(png, "read error: %s", std::strerror(errno));
  lib.png_error(png, "the file is cut short");
}

/// Reads the chunks up to the pixels and sets up the expansion to 8-bit 0xAARRGGBB words.
void ReadHeader(png_structp png, void* arg) {
  const PngLibrary& lib = PngLibrary::Loaded();
  auto* job = static_cast<ReadJob*>(arg);
  lib.png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
  lib.png_read_info(png, job->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  lib.png_get_IHDR(png, job->info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  // libpng itself lets sides up to a million pixels through; nothing this size is allocated yet.
  if (width > static_cast<png_uint_32>(kMaxSurfaceSide) || height > static_cast<png_uint_32>(kMaxSurfaceSide)) {
    FailPng(png, "the image is %lu x %lu pixels, more than %d x %d", static_cast<unsigned long>(width),
            static_cast<unsigned long>(height), kMaxSurfaceSide, kMaxSurfaceSide);
  }
  if (static_cast<std::size_t>(width) * height > SIZE_MAX / 4) FailPng(png, "the image is too large");

  const bool hasTransparency = lib.png_get_valid(png, job->info, PNG_INFO_tRNS) != 0;
  lib.png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
  lib.png_set_strip_16(png);
  lib.png_set_packing(png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) lib.png_set_gray_to_rgb(png);
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) lib.png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  lib.png_set_swap_alpha(png);  // A R G B bytes: a 0xAARRGGBB word in big-endian memory
#else
  lib.png_set_bgr(png);  // B G R A bytes: a 0xAARRGGBB word in little-endian memory
#endif
  lib.png_set_interlace_handling(png);
  lib.png_read_update_info(png, job->info);
  if (lib.png_get_bit_depth(png, job->info) != 8 || lib.png_get_channels(png, job->info) != 4 ||
      lib.png_get_rowbytes(png, job->info) != static_cast<std::size_t>(width) * 4) {
    lib.png_error(png, "unexpected pixel layout after expansion");
  }
  job->width = width;
  job->height = height;
}

/// Decodes every row, then reads on to IEND so that a file cut after its pixels is refused as well.
void ReadPixels(png_structp png, void* arg) {
  const PngLibrary& lib = PngLibrary::Loaded();
  auto* job = static_cast<ReadJob*>(arg);
  lib.png_read_image(png, job->rows);
  lib.png_read_end(png, nullptr);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

/// Owns the read struct and its info struct; destroyed outside every longjmp region.
class ReadStruct {
 public:
  ReadStruct(const PngLibrary& lib, PngMessages* messages) : lib_(lib), png_(CreatePngReadStruct(messages)) {
    if (png_ != nullptr) info_ = lib_.png_create_info_struct(png_);
  }
  ~ReadStruct() {
    if (png_ != nullptr) lib_.png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  const PngLibrary& lib_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

bool ReadPng(const std::string& hostPath, DecodedPng& image, std::string* error) {
  image = DecodedPng();
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "Cannot decode \"" + hostPath + "\": " + why;
    image = DecodedPng();
    return false;
  };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(hostPath.c_str(), "rb"));
  if (!file) return fail(std::strerror(errno));
  std::string unavailable;
  const PngLibrary* lib = PngLibrary::Get(unavailable);
  if (lib == nullptr) return fail(unavailable);
  png_byte signature[kSignatureBytes] = {};
  if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
      lib->png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    return fail("not a PNG file");
  }

  PngMessages messages;
  ReadStruct png(*lib, &messages);
  if (png.info() == nullptr) return fail("out of memory");
  ReadJob job;
  job.file = file.get();
  job.info = png.info();
  lib->png_set_read_fn(png.png(), &job, ReadFromFile);
  if (!RunPngStep(png.png(), ReadHeader, &job)) return fail(PngFailure(messages));

  std::vector<png_bytep> rows;
  try {
    image.argb.resize(static_cast<std::size_t>(job.width) * job.height);
    rows.resize(job.height);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  for (png_uint_32 y = 0; y < job.height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(image.argb.data() + static_cast<std::size_t>(y) * job.width);
  }
  job.rows = rows.data();
  if (!RunPngStep(png.png(), ReadPixels, &job)) return fail(PngFailure(messages));
  image.width = static_cast<int>(job.width);
  image.height = static_cast<int>(job.height);
  return true;
}

}}  // namespace Osp::Graphics
