#include "platform/src/graphics/PngWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/src/graphics/LibPng.h"
#include "platform/src/graphics/PngLibrary.h"

namespace Osp { namespace Graphics {

namespace {

/// Everything the step below shares; plain data, since an error leaves the step by longjmp.
struct WriteJob {
  std::FILE* file = nullptr;
  png_infop info = nullptr;
  const std::uint32_t* argb = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  png_bytep row = nullptr;  // width * 4 bytes: one row as R, G, B, A
};

void WriteToFile(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<WriteJob*>(PngLibrary::Loaded().png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, job->file) != length) FailPng(png, "%s", std::strerror(errno));
}

void FlushFile(png_structp png) {
  auto* job = static_cast<WriteJob*>(PngLibrary::Loaded().png_get_io_ptr(png));
  if (std::fflush(job->file) != 0) FailPng(png, "%s", std::strerror(errno));
}

/// An 8-bit RGBA image with libpng's default compression and filters, rows written in order.
void WriteImage(png_structp png, void* arg) {
  const PngLibrary& lib = PngLibrary::Loaded();
  auto* job = static_cast<WriteJob*>(arg);
  lib.png_set_IHDR(png, job->info, static_cast<png_uint_32>(job->width), static_cast<png_uint_32>(job->height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.png_write_info(png, job->info);
  for (int y = 0; y < job->height; ++y) {
    const std::uint32_t* src = job->argb + static_cast<std::size_t>(y) * job->stride;
    png_bytep out = job->row;
    for (int x = 0; x < job->width; ++x, out += 4) {
      const std::uint32_t p = src[x];
      out[0] = static_cast<png_byte>(p >> 16);
      out[1] = static_cast<png_byte>(p >> 8);
      out[2] = static_cast<png_byte>(p);
      out[3] = static_cast<png_byte>(p >> 24);
    }
    lib.png_write_row(png, job->row);
  }
  lib.png_write_end(png, job->info);
}

/// Owns the write struct and its info struct; destroyed outside every longjmp region.
class WriteStruct {
 public:
  WriteStruct(const PngLibrary& lib, PngMessages* messages) : lib_(lib), png_(CreatePngWriteStruct(messages)) {
    if (png_ != nullptr) info_ = lib_.png_create_info_struct(png_);
  }
  ~WriteStruct() {
    if (png_ != nullptr) lib_.png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  }
  WriteStruct(const WriteStruct&) = delete;
  WriteStruct& operator=(const WriteStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  const PngLibrary& lib_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

/// A new file beside `hostPath` that no other writer (thread or process) uses; "" with errno set
/// when the folder refuses it.
std::string OpenPartial(const std::string& hostPath, std::FILE*& file) {
  static std::atomic<unsigned> counter{0};
  const std::string partial =
      hostPath + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return "";
  file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int saved = errno;
    close(fd);
    unlink(partial.c_str());
    errno = saved;
    return "";
  }
  return partial;
}

}  // namespace

bool WritePng(const std::uint32_t* argb, int width, int height, int stride, const std::string& hostPath,
              std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "Cannot write \"" + hostPath + "\": " + why;
    return false;
  };
  if (argb == nullptr || width < 1 || height < 1 || stride < width) return fail("no image to write");
  std::string unavailable;
  const PngLibrary* lib = PngLibrary::Get(unavailable);
  if (lib == nullptr) return fail(unavailable);

  // Written beside the target and renamed over it once complete, so that a failure never leaves a
  // cut file in its place (nor takes away the one that was there).
  std::FILE* file = nullptr;
  const std::string partial = OpenPartial(hostPath, file);
  if (partial.empty()) return fail(std::strerror(errno));

  PngMessages messages;
  bool written = false;
  std::string why = "out of memory";
  {
    WriteStruct png(*lib, &messages);
    if (png.info() != nullptr) {
      std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
      WriteJob job;
      job.file = file;
      job.info = png.info();
      job.argb = argb;
      job.width = width;
      job.height = height;
      job.stride = stride;
      job.row = row.data();
      lib->png_set_write_fn(png.png(), &job, WriteToFile, FlushFile);
      written = RunPngStep(png.png(), WriteImage, &job);
      if (!written) why = PngFailure(messages);
    }
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    why = std::strerror(errno);
  }
  if (written && std::rename(partial.c_str(), hostPath.c_str()) != 0) {
    written = false;
    why = std::strerror(errno);
  }
  if (!written) {
    std::remove(partial.c_str());
    return fail(why);
  }
  return true;
}

std::vector<std::uint32_t> ScaleUp(const std::uint32_t* argb, int width, int height, int stride, int scale) {
  const std::size_t outStride = static_cast<std::size_t>(width) * scale;
  std::vector<std::uint32_t> out(outStride * height * scale);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * scale * outStride;
    for (int x = 0; x < width; ++x) std::fill_n(row + x * scale, scale, argb[static_cast<std::size_t>(y) * stride + x]);
    for (int copy = 1; copy < scale; ++copy) std::copy_n(row, outStride, row + copy * outStride);
  }
  return out;
}

}}  // namespace Osp::Graphics
