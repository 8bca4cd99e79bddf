#include "platform/src/graphics/PngReader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>

#include "platform/src/graphics/LibPng.h"
#include "platform/src/graphics/PngLibrary.h"
#include "platform/src/graphics/PixelLimits.h"

namespace Osp { namespace Graphics {

namespace {

constexpr std::size_t kSignatureBytes = 8;

/// Deflate gives at most 258 bytes for 2 bits (a longest match, a one-bit length code, a one-bit
/// distance code), so a zlib stream of n bytes inflates to no more than n * 1032 bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

/// Walks the chunk headers from the signature to IEND. libpng allocates a chunk's declared length
/// before it reads the chunk (the limit it has is only a warning when reading), so a length the file
/// cannot hold is refused here, before libpng sees it: nothing read is ever larger than the file.
/// Gives the sum of the IDAT chunks' lengths; leaves the file at the first chunk again.
bool WalkChunks(std::FILE* file, std::uint64_t& idatBytes, std::string& why) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  idatBytes = 0;
  for (std::uint64_t at = kSignatureBytes;;) {
    unsigned char head[8];
    if (size - at < sizeof head || std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file) != sizeof head) {
      why = "the file is cut short";
      return false;
    }
    const std::uint64_t length = (static_cast<std::uint64_t>(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    if (length > 0x7FFFFFFFu) {
      why = "a chunk length out of range";
      return false;
    }
    if (size - at - sizeof head < length + 4) {  // the data and its CRC
      why = "the file is cut short";
      return false;
    }
    if (std::memcmp(head + 4, "IDAT", 4) == 0) idatBytes += length;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    at += sizeof head + length + 4;
  }
  if (std::fseek(file, static_cast<long>(kSignatureBytes), SEEK_SET) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

/// The fewest bytes the image's zlib stream inflates to: a filter byte and the packed samples of
/// every row (an interlaced image's passes hold at least as many).
std::uint64_t LeastImageData(png_uint_32 width, png_uint_32 height, int depth, int type) {
  int channels = 1;
  switch (type) {
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: break;  // grey, palette
  }
  const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * static_cast<unsigned>(channels * depth);
  return static_cast<std::uint64_t>(height) * (1 + (rowBits + 7) / 8);
}

/// Everything the steps below share; plain data, since an error leaves the steps by longjmp.
struct ReadJob {
  std::FILE* file = nullptr;
  png_infop info = nullptr;
  std::uint64_t idatBytes = 0;  // all the IDAT chunks' data, from WalkChunks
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
  // A header that claims more pixels than the file's image data can hold is refused before its
  // pixels are allocated: a small file never costs more memory than its data could inflate to.
  if (LeastImageData(width, height, depth, type) > job->idatBytes * kMaxInflateRatio) {
    FailPng(png, "%lu bytes of image data cannot hold a %lu x %lu image", static_cast<unsigned long>(job->idatBytes),
            static_cast<unsigned long>(width), static_cast<unsigned long>(height));
  }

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
  std::uint64_t idatBytes = 0;
  std::string why;
  if (!WalkChunks(file.get(), idatBytes, why)) return fail(why);

  PngMessages messages;
  ReadStruct png(*lib, &messages);
  if (png.info() == nullptr) return fail("out of memory");
  ReadJob job;
  job.file = file.get();
  job.idatBytes = idatBytes;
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
