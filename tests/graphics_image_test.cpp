// PNG decoding through SDL2_image from system paths, alpha kept exactly, and the snapshot writer
// it round-trips with; missing or non-image files give null.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "Osp/Graphics/Bitmap.h"
#include "Osp/Io/Storage.h"
#include "Osp/Media/Image.h"
#include "platform/src/graphics/PngWriter.h"
#include "support/TempFolder.h"

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("image"));
    dir_ = folder_.Path();
    Osp::Io::StorageConfig config;
    config.resourceDir = dir_;
    config.rootDir = dir_ + "/root";
    Osp::Io::Storage::Configure(config);
  }
  void TearDown() override {
    Osp::Io::Storage::Configure(Osp::Io::StorageConfig());
    EXPECT_TRUE(folder_.Remove());
  }
  TempFolder folder_;
  std::string dir_;
};

}  // namespace

TEST_F(ImageTest, DecodesAWrittenPngWithItsAlpha) {
  // Alphas 0, 1, 128, 254, 255 with colours that a premultiplying path would change.
  const std::uint32_t pixels[2 * 3] = {0x00000000u, 0x01FF8000u, 0x80102030u,
                                       0xFE0B2350u, 0xFFFFFFFFu, 0xFF000000u};
  std::string error;
  ASSERT_TRUE(WritePng(pixels, 3, 2, 3, dir_ + "/sprite.png", &error)) << error;

  Osp::Media::Image image;
  ASSERT_EQ(E_SUCCESS, image.Construct());
  std::unique_ptr<Bitmap> bitmap(image.DecodeN("/Res/sprite.png", BITMAP_PIXEL_FORMAT_ARGB8888));
  ASSERT_NE(nullptr, bitmap);
  ASSERT_EQ(3, bitmap->GetWidth());
  ASSERT_EQ(2, bitmap->GetHeight());
  for (int i = 1; i < 6; ++i) EXPECT_EQ(pixels[i], bitmap->GetPixels()[i]) << i;
  EXPECT_EQ(0u, bitmap->GetPixels()[0] >> 24);

  // Only ARGB8888 is offered, never silently converted.
  EXPECT_EQ(nullptr, std::unique_ptr<Bitmap>(image.DecodeN("/Res/sprite.png", BITMAP_PIXEL_FORMAT_RGB565)));
}

TEST_F(ImageTest, MissingAndNonImageFilesGiveNull) {
  std::ofstream(dir_ + "/notes.png") << "not a picture, just text\n";
  std::ofstream(dir_ + "/empty.png");
  Osp::Media::Image image;
  image.Construct();
  for (const char* path : {"/Res/absent.png", "/Res/notes.png", "/Res/empty.png", "/Res/../etc/passwd", "/Nowhere/x.png"})
    EXPECT_EQ(nullptr, std::unique_ptr<Bitmap>(image.DecodeN(path, BITMAP_PIXEL_FORMAT_ARGB8888))) << path;
}

TEST(PngWriter, ReportsAnUnwritablePathAndScalesUpByBlocks) {
  const std::uint32_t px[2] = {0xFF000001u, 0xFF000002u};
  std::string error;
  EXPECT_FALSE(WritePng(px, 2, 1, 2, "/nonexistent-dir/x.png", &error));
  EXPECT_NE(std::string::npos, error.find("/nonexistent-dir/x.png")) << error;
  const std::vector<std::uint32_t> big = ScaleUp2x(px, 2, 1, 2);
  EXPECT_EQ((std::vector<std::uint32_t>{px[0], px[0], px[1], px[1], px[0], px[0], px[1], px[1]}), big);
}
