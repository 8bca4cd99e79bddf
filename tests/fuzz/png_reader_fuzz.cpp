// The image reader (Osp::Media::Image::DecodeN) on any file: null, or a bitmap within the surface
// limits that the caller owns. The bytes are a file below a temporary storage root, reached by its
// system path as the app reaches "/Res/sprite.png".

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Osp/Graphics/Bitmap.h"
#include "Osp/Io/Storage.h"
#include "Osp/Media/Image.h"
#include "fuzz/FuzzSupport.h"

namespace {

/// A storage root of this process with its Home folder; removed at exit.
class FuzzRoot {
 public:
  FuzzRoot() {
    char pattern[] = "/tmp/zanifon-fuzz-png-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr, "mkdtemp failed");
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/Home");
    Osp::Io::StorageConfig config;
    config.rootDir = dir_;
    Osp::Io::Storage::Configure(config);
  }
  ~FuzzRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string File() const { return dir_ + "/Home/input.png"; }

 private:
  std::string dir_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzRoot root;
  {
    std::ofstream out(root.File(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good(), "can't write the input file");
  }
  Osp::Media::Image image;
  image.Construct();
  std::unique_ptr<Osp::Graphics::Bitmap> bitmap(
      image.DecodeN(Osp::Base::String("/Home/input.png"), Osp::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
  if (!bitmap) return 0;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  FUZZ_CHECK(w >= 1 && h >= 1 && w <= 16384 && h <= 16384, "a bitmap outside the surface limits");
  // Every pixel is there to read.
  const std::uint32_t* pixels = bitmap->GetPixels();
  FUZZ_CHECK(pixels != nullptr && bitmap->GetStride() >= w, "a bitmap without its pixels");
  volatile std::uint32_t sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sum = sum + pixels[static_cast<std::size_t>(y) * bitmap->GetStride() + x];
  return 0;
}
