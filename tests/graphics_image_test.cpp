// PNG decoding (libpng) from system paths: every colour type expanded to straight-alpha ARGB, the
// committed artwork decoded as an independent decoder reads it, bad files refused in one line with
// nothing printed, absurd sizes refused before allocating; and the writer it round-trips with, which
// never leaves a cut file behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Osp/Graphics/Bitmap.h"
#include "Osp/Io/Storage.h"
#include "Osp/Media/Image.h"
#include "platform/src/graphics/PixelLimits.h"
#include "platform/src/graphics/PngReader.h"
#include "platform/src/graphics/PngWriter.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Whatever the process writes to file descriptor 2 between construction and Take().
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { Take(); }
  std::string Take() {
    if (saved_ < 0) return text_;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text_.push_back(static_cast<char>(c));
    std::fclose(file_);
    return text_;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
  std::string text_;
};

/// The CRC-32 that PNG chunks carry (over the chunk type and data).
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

/// Runs in a child held to 512 MB of address space, so that a decoder that tried to allocate the
/// pixels would fail there and not take the machine's memory (AddressSanitizer reserves far more up
/// front: no limit under it). Exits 0 when the file (`systemPath` mapped to `hostPath`) is refused
/// for its size and DecodeN gives null; prints the reason.
[[noreturn]] void DecodeHugeInAChild(const std::string& hostPath, const char* systemPath) {
  if (!kAddressSanitizer) {
    const rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
  }
  DecodedPng image;
  std::string error;
  const bool read = ReadPng(hostPath, image, &error);
  std::fprintf(stderr, "%s\n", error.c_str());
  const bool refusedForSize = error.find("the image is 60000 x 60000 pixels, more than 16384 x 16384") != std::string::npos;
  Osp::Media::Image decoder;
  decoder.Construct();
  std::unique_ptr<Bitmap> bitmap(decoder.DecodeN(systemPath, BITMAP_PIXEL_FORMAT_ARGB8888));
  std::exit(!read && refusedForSize && !bitmap ? 0 : 1);
}

/// The process's peak of address space (VmPeak), in bytes; a forked child's starts at its size then.
std::uint64_t PeakAddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmPeak:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

/// Runs in a child: decodes `hostPath` and exits 0 when it is refused for `reason` and the decoder's
/// address space grew by less than 64 MB on the way (a reservation, used or not, counts); prints the
/// reason and the growth.
[[noreturn]] void DecodeFrugallyInAChild(const std::string& hostPath, const char* reason) {
  const std::uint64_t before = PeakAddressSpace();
  DecodedPng image;
  std::string error;
  const bool read = ReadPng(hostPath, image, &error);
  const std::uint64_t grown = PeakAddressSpace() - before;
  std::fprintf(stderr, "%s; grew %llu MB\n", error.c_str(), static_cast<unsigned long long>(grown >> 20));
  std::exit(!read && before > 0 && error.find(reason) != std::string::npos && grown < (64u << 20) ? 0 : 1);
}

/// Runs in a child that may write files of 4 KB at most; exits 0 when the write fails; prints the reason.
[[noreturn]] void WriteInAChildWithLittleRoom(const std::vector<std::uint32_t>& pixels, int side, const std::string& path) {
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  const bool written = WritePng(pixels.data(), side, side, side, path, &error);
  std::fprintf(stderr, "%s\n", error.c_str());
  std::exit(written ? 1 : 0);
}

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

  /// The pixels DecodeN gives for a file in the folder, or none.
  std::vector<std::uint32_t> Decode(const std::string& name) {
    Osp::Media::Image image;
    EXPECT_EQ(E_SUCCESS, image.Construct());
    std::unique_ptr<Bitmap> bitmap(image.DecodeN(String(("/Res/" + name).c_str()), BITMAP_PIXEL_FORMAT_ARGB8888));
    if (!bitmap) return {};
    const std::uint32_t* p = bitmap->GetPixels();
    return std::vector<std::uint32_t>(p, p + static_cast<std::size_t>(bitmap->GetWidth()) * bitmap->GetHeight());
  }

  /// A small valid PNG's bytes, as WritePng writes them.
  std::string ValidPngBytes(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    const std::string path = dir_ + "/valid.png";
    std::string error;
    EXPECT_TRUE(WritePng(pixels.data(), width, height, width, path, &error)) << error;
    return ReadBytes(path);
  }

  TempFolder folder_;
  std::string dir_;
};

}  // namespace

TEST_F(ImageTest, DecodesAWrittenPngWithItsStraightAlpha) {
  // Alphas 0, 1, 128, 254, 255 with colours that a premultiplying path would change, colour kept
  // under full transparency too, in a frame read with a stride wider than the image.
  const int w = 4, h = 3, stride = 6;
  const std::uint32_t pixels[h * stride] = {
      0x00000000u, 0x01FF8000u, 0x80102030u, 0xFE0B2350u, 0xDEADu,      0xBEEFu,
      0xFFFFFFFFu, 0xFF000000u, 0x00FFFFFFu, 0x00123456u, 0xDEADu,      0xBEEFu,
      0x7F7F7F7Fu, 0x40FF0000u, 0xC000FF00u, 0x200000FFu, 0xDEADu,      0xBEEFu,
  };
  std::vector<std::uint32_t> want;
  for (int y = 0; y < h; ++y) want.insert(want.end(), pixels + y * stride, pixels + y * stride + w);
  std::string error;
  ASSERT_TRUE(WritePng(pixels, w, h, stride, dir_ + "/sprite.png", &error)) << error;

  EXPECT_EQ(want, Decode("sprite.png"));
  // The file itself holds those values, as a decoder that shares no code with ours reads them.
  PngImage independent;
  ASSERT_TRUE(LoadPngFile(dir_ + "/sprite.png", independent, &error)) << error;
  EXPECT_EQ(w, independent.width);
  EXPECT_EQ(want, independent.argb);

  // Only ARGB8888 is offered, never silently converted.
  Osp::Media::Image image;
  image.Construct();
  EXPECT_EQ(nullptr, std::unique_ptr<Bitmap>(image.DecodeN("/Res/sprite.png", BITMAP_PIXEL_FORMAT_RGB565)));
}

TEST_F(ImageTest, ExpandsPalettesGreyAndSixteenBitsToArgb) {
  std::string error;
  struct Case {
    const char* name;
    bool written;
    std::vector<std::uint32_t> want;
  };
  // Palettes: 3 entries (2 bits a pixel) with one fully transparent entry, whose colour stays; 20
  // entries (8 bits) with partial alphas. Index order exercises the tRNS table's positions.
  const std::vector<std::uint32_t> small = {0xFFFF0000u, 0x00123456u, 0xFF0000FFu};
  const std::vector<std::uint8_t> smallIndices = {0, 1, 2, 2, 1, 0};
  std::vector<std::uint32_t> large;
  for (std::uint32_t k = 0; k < 20; ++k) large.push_back((k * 13) << 24 | (k * 0x0A0B0C));
  const std::vector<std::uint8_t> largeIndices = {19, 0, 7, 13, 1, 18};
  auto expand = [](const std::vector<std::uint32_t>& palette, const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint32_t> out;
    for (std::uint8_t i : indices) out.push_back(palette[i]);
    return out;
  };
  const Case cases[] = {
      {"palette-2bit.png", WritePalettePng(dir_ + "/palette-2bit.png", 3, 2, small, smallIndices, &error),
       expand(small, smallIndices)},
      {"palette-8bit.png", WritePalettePng(dir_ + "/palette-8bit.png", 3, 2, large, largeIndices, &error),
       expand(large, largeIndices)},
      // Grey becomes equal red, green and blue; without an alpha sample it is opaque.
      {"grey.png", WriteGreyPng(dir_ + "/grey.png", 3, 1, {0, 0x7F, 0xFF}, false, &error),
       {0xFF000000u, 0xFF7F7F7Fu, 0xFFFFFFFFu}},
      {"grey-alpha.png", WriteGreyPng(dir_ + "/grey-alpha.png", 3, 1, {0x10, 0, 0x80, 0x40, 0xFF, 0xFF}, true, &error),
       {0x00101010u, 0x40808080u, 0xFFFFFFFFu}},
      // 16-bit samples keep their high byte (no rounding up from the low one).
      {"grey16.png", WriteGrey16Png(dir_ + "/grey16.png", 3, 1, {0x12FF, 0xFF00, 0x0080}, &error),
       {0xFF121212u, 0xFFFFFFFFu, 0xFF000000u}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.written) << c.name << ": " << error;
    EXPECT_EQ(c.want, Decode(c.name)) << c.name;
  }
}

TEST_F(ImageTest, MissingAndNonImageFilesGiveNull) {
  std::ofstream(dir_ + "/notes.png") << "not a picture, just text\n";
  std::ofstream(dir_ + "/empty.png");
  Osp::Media::Image image;
  image.Construct();
  for (const char* path : {"/Res/absent.png", "/Res/notes.png", "/Res/empty.png", "/Res/../etc/passwd", "/Nowhere/x.png"})
    EXPECT_EQ(nullptr, std::unique_ptr<Bitmap>(image.DecodeN(path, BITMAP_PIXEL_FORMAT_ARGB8888))) << path;
}

TEST_F(ImageTest, BadFilesAreRefusedInOneLineWithNothingPrinted) {
  const std::string valid = ValidPngBytes(40, 30);
  ASSERT_GT(valid.size(), 100u);
  std::string badCrc = valid;
  badCrc[valid.size() - 12 - 1] ^= 0x01;  // the last byte of the IDAT chunk's CRC
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"signature-only.png", valid.substr(0, 8), "the file is cut short"},
      {"cut-in-header.png", valid.substr(0, 20), "the file is cut short"},
      {"cut-in-pixels.png", valid.substr(0, valid.size() / 2), "the file is cut short"},
      {"cut-before-end.png", valid.substr(0, valid.size() - 12), "the file is cut short"},
      {"bad-crc.png", badCrc, "CRC error"},
      {"text.png", "this is text, not a PNG\n", "not a PNG file"},
      {"short.png", "\x89PN", "not a PNG file"},
      {"empty.png", "", "not a PNG file"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    WriteBytes(path, c.bytes);
    DecodedPng image;
    image.width = 1;  // must come back empty
    std::string error;
    StderrCapture capture;
    const bool read = ReadPng(path, image, &error);
    const bool decoded = !Decode(c.name).empty();
    const std::string printed = capture.Take();
    EXPECT_FALSE(read) << c.name;
    EXPECT_FALSE(decoded) << c.name;
    EXPECT_EQ("", printed) << c.name;
    EXPECT_EQ(0u, error.find("Cannot decode \"" + path + "\": ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    EXPECT_EQ(0, image.width) << c.name;
    EXPECT_TRUE(image.argb.empty()) << c.name;
  }
  // The valid file itself decodes, so each case above fails for its own fault only.
  EXPECT_EQ(40u * 30u, Decode("valid.png").size());
}

TEST_F(ImageTest, AHugeImageIsRefusedBeforeItsPixelsAreAllocated) {
  // A real PNG whose header claims 60000 x 60000 (14.4 GB as ARGB), its CRC made right again.
  std::string bytes = ValidPngBytes(1, 1);
  ASSERT_EQ("IHDR", bytes.substr(12, 4));
  PutBigEndian(bytes, 16, 60000);
  PutBigEndian(bytes, 20, 60000);
  PutBigEndian(bytes, 29, Crc32(bytes.substr(12, 17)));
  const std::string path = dir_ + "/huge.png";
  WriteBytes(path, bytes);
  EXPECT_EXIT(DecodeHugeInAChild(path, "/Res/huge.png"), ::testing::ExitedWithCode(0),
              "^Cannot decode \"[^\"]*/huge.png\": the image is 60000 x 60000 pixels");
}

TEST_F(ImageTest, AHeaderClaimingMoreThanTheFileHoldsCostsNoMemory) {
  // libpng allocates a chunk's declared length before reading it, and the pixels follow the
  // header's size: a file of a few dozen bytes may claim gigabytes either way.
  const std::string one = ValidPngBytes(1, 1);
  ASSERT_EQ("IHDR", one.substr(12, 4));
  auto withChunk = [&](const char* type, std::uint32_t length) {
    std::string chunk(8, '\0');
    PutBigEndian(chunk, 0, length);
    chunk.replace(4, 4, type);
    return one.substr(0, 33) + chunk + std::string(64, 'x');  // the chunk's data stops there
  };
  std::string tall = ValidPngBytes(1, 1);  // 16384 x 16384 RGBA (1 GB of pixels) with one pixel's data
  PutBigEndian(tall, 16, 16384);
  PutBigEndian(tall, 20, 16384);
  PutBigEndian(tall, 29, Crc32(tall.substr(12, 17)));
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"text-2gb.png", withChunk("tEXt", 2000000000u), "the file is cut short"},
      {"exif-100mb.png", withChunk("eXIf", 100000000u), "the file is cut short"},
      {"unknown-2gb.png", withChunk("zzZz", 0x7FFFFFFFu), "the file is cut short"},
      {"length-out-of-range.png", withChunk("tEXt", 0x80000000u), "a chunk length out of range"},
      {"pixels-1gb.png", tall, "cannot hold a 16384 x 16384 image"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    WriteBytes(path, c.bytes);
    EXPECT_EXIT(DecodeFrugallyInAChild(path, c.reason), ::testing::ExitedWithCode(0), "") << c.name;
  }
}

TEST_F(ImageTest, TheMostCompressedImageStillDecodes) {
  // All-zero rows deflate at close to the format's greatest ratio: the bound on what a file's
  // image data can inflate to must let such a file through.
  const int side = 2048;
  const std::vector<std::uint32_t> zeros(static_cast<std::size_t>(side) * side, 0u);
  const std::string path = dir_ + "/zeros.png";
  std::string error;
  ASSERT_TRUE(WritePng(zeros.data(), side, side, side, path, &error)) << error;
  ASSERT_LT(ReadBytes(path).size(), static_cast<std::size_t>(side) * side * 4 / 500);
  DecodedPng image;
  ASSERT_TRUE(ReadPng(path, image, &error)) << error;
  EXPECT_EQ(zeros, image.argb);
}

TEST_F(ImageTest, CommittedArtworkDecodesAsAnIndependentDecoderReadsIt) {
  std::vector<std::string> files;
  for (const char* sheet : {"sprite.png", "sprite@2x.png", "sprite@3x.png"})
    files.push_back(std::string(ZANIFON_SOURCE_DIR) + "/res/" + sheet);
  for (const char* dir : {"/res/icons/hicolor", "/tests/snapshots"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ZANIFON_SOURCE_DIR) + dir)) {
      if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
  }
  ASSERT_GE(files.size(), 8u);
  for (const std::string& file : files) {
    DecodedPng ours;
    PngImage theirs;
    std::string error;
    ASSERT_TRUE(ReadPng(file, ours, &error)) << error;
    ASSERT_TRUE(LoadPngFile(file, theirs, &error)) << file << ": " << error;
    EXPECT_EQ(theirs.width, ours.width) << file;
    EXPECT_EQ(theirs.height, ours.height) << file;
    EXPECT_TRUE(theirs.argb == ours.argb) << file;
  }
}

TEST_F(ImageTest, AFailedWriteLeavesTheOldFileInPlaceAndNoPartOfTheNew) {
  const std::string path = dir_ + "/shot.png";
  const std::string old = ValidPngBytes(4, 4);
  WriteBytes(path, old);
  // Noise compresses badly: far more than the 4 KB the child may write.
  std::vector<std::uint32_t> noise(200 * 200);
  std::uint32_t seed = 12345;
  for (std::uint32_t& p : noise) p = seed = seed * 1664525u + 1013904223u;
  EXPECT_EXIT(WriteInAChildWithLittleRoom(noise, 200, path), ::testing::ExitedWithCode(0),
              "^Cannot write \"[^\"]*/shot.png\": File too large");
  EXPECT_EQ(old, ReadBytes(path));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"shot.png", "valid.png"}), left);
}

TEST(PngWriter, ReportsAnUnwritablePathAndScalesUpByBlocks) {
  const std::uint32_t px[2] = {0xFF000001u, 0xFF000002u};
  std::string error;
  EXPECT_FALSE(WritePng(px, 2, 1, 2, "/nonexistent-dir/x.png", &error));
  EXPECT_EQ("Cannot write \"/nonexistent-dir/x.png\": No such file or directory", error);
  EXPECT_FALSE(WritePng(px, 2, 1, 1, "/tmp/never-written.png", &error));
  EXPECT_EQ("Cannot write \"/tmp/never-written.png\": no image to write", error);
  const std::vector<std::uint32_t> big = ScaleUp(px, 2, 1, 2, 2);
  EXPECT_EQ((std::vector<std::uint32_t>{px[0], px[0], px[1], px[1], px[0], px[0], px[1], px[1]}), big);
  const std::vector<std::uint32_t> three = ScaleUp(px, 1, 1, 2, 3);
  EXPECT_EQ(std::vector<std::uint32_t>(9, px[0]), three);
}

// On a screen drawn at 2x or 3x, an image is decoded from its "@2x" / "@3x" file when that is exactly
// 2 or 3 times the image's size, and knows where to get its other scales; a missing, mis-sized or
// broken variant falls back to the next smaller scale, down to the file itself.
TEST_F(ImageTest, OnAScaledScreenAnImageIsDecodedFromTheVariantOfItsScale) {
  auto pattern = [](int w, int h, std::uint32_t tag) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | tag << 16 | static_cast<std::uint32_t>(i);
    return px;
  };
  auto write = [&](const std::string& name, int w, int h, std::uint32_t tag) {
    const std::vector<std::uint32_t> px = pattern(w, h, tag);
    std::string error;
    ASSERT_TRUE(WritePng(px.data(), w, h, w, dir_ + "/" + name, &error)) << error;
  };
  write("pic.png", 5, 3, 1);
  write("pic@2x.png", 10, 6, 2);
  write("pic@3x.png", 15, 8, 3);  // not 3 times the height: other artwork
  write("odd.png", 5, 3, 1);
  WriteBytes(dir_ + "/odd@2x.png", ValidPngBytes(10, 6).substr(0, 60));  // the right size, cut short
  struct Case {
    const char* file;
    int screenScale;
    int scale;           // of the bitmap decoded
    std::uint32_t tag;   // of the file it came from
  };
  const Case cases[] = {
      {"pic.png", 1, 1, 1}, {"pic.png", 2, 2, 2}, {"pic.png", 3, 2, 2}, {"pic.png", 5, 2, 2},
      {"odd.png", 2, 1, 1}, {"valid.png", 3, 1, 0},
  };
  ValidPngBytes(5, 3);  // valid.png, with no variant at all
  Osp::Media::Image image;
  image.Construct();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " on a " + std::to_string(c.screenScale) + "x screen");
    SetScreenPixelScale(c.screenScale);
    std::unique_ptr<Bitmap> b(image.DecodeN(String((std::string("/Res/") + c.file).c_str()), BITMAP_PIXEL_FORMAT_ARGB8888));
    SetScreenPixelScale(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(c.scale, b->GetPixelScale());
    EXPECT_EQ(5 * c.scale, b->GetWidth());
    EXPECT_EQ(3 * c.scale, b->GetHeight());
    if (c.tag != 0) {
      EXPECT_EQ(c.tag, (b->GetPixels()[0] >> 16) & 0xFFu);
    }
  }

  // A 2x image drawn at 1x is drawn from the file itself, at 3x from the 2x pixels (none better).
  SetScreenPixelScale(2);
  std::unique_ptr<Bitmap> b(image.DecodeN("/Res/pic.png", BITMAP_PIXEL_FORMAT_ARGB8888));
  SetScreenPixelScale(1);
  ASSERT_NE(b, nullptr);
  const Bitmap& at1 = b->ForPixelScale(1);
  EXPECT_EQ(1, at1.GetPixelScale());
  EXPECT_TRUE(std::vector<std::uint32_t>(at1.GetPixels(), at1.GetPixels() + 15) == pattern(5, 3, 1));
  EXPECT_EQ(b.get(), &b->ForPixelScale(2));
  EXPECT_EQ(b.get(), &b->ForPixelScale(3));
}
