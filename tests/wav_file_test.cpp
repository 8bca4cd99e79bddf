// The WAV writer: header fields and sizes, block sizes handed to the sink, the 16-bit conversion with
// saturation, and the sink's first failure returned.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "effects/dsp/PcmSample.h"
#include "effects/io/WavFile.h"
#include "support/EffectFixtures.h"

namespace {

using Osp::Base::ByteBuffer;
using Osp::Base::result;

// Stands in for the output file: it keeps the bytes of each block WriteWavFile hands over and the
// size of each, and can refuse a chosen write. The tests fill a sample buffer, run the writer into
// a new sink, then decode header fields and samples from the collected bytes, and check where the
// writer left the buffer's position. The first write is the 44-byte header, so failAt 0 refuses
// the header and failAt 1 the first block of samples.
class CollectingSink : public WavBlockSink {
 public:
  result Write(ByteBuffer& block) override {
    // A refused block isn't recorded, so the count stays at failAt and later writes would be
    // refused too. The default of -1 matches no count.
    if ((int)writes.size() == failAt) return Osp::Base::E_STORAGE_FULL;
    writes.push_back(block.GetRemaining());
    const Osp::Base::byte* p = block.GetPointer() + block.GetPosition();
    bytes.insert(bytes.end(), p, p + block.GetRemaining());
    return Osp::Base::E_SUCCESS;
  }
  uint32_t U32(size_t at) const {
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more shifted
    // by 24 doesn't fit a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
  }
  uint16_t U16(size_t at) const { return (uint16_t)(bytes[at] | bytes[at + 1] << 8); }
  std::string Id(size_t at) const { return std::string(bytes.begin() + (long)at, bytes.begin() + (long)at + 4); }

  std::vector<int> writes;
  std::vector<uint8_t> bytes;
  int failAt = -1;
};

TEST(WavFile, LayoutForSoundLengths) {
  // Blocks hold 512 samples, or 1024 bytes. 513 samples leave one over, hence a last write of 2
  // bytes; 661500 samples are 1323000 bytes, which is 1291 full blocks and one of 1016. No samples
  // means the header alone, with no empty block after it.
  struct Case { int n; size_t fileSize; size_t writes; int lastWrite; } cases[] = {
      {0, 44, 1, 44}, {512, 1068, 2, 1024}, {513, 1070, 3, 2}, {661500, 1323044, 1 + 1292, 1016}};
  for (const Case& c : cases) {
    auto processed = effects_test::MakeBuffer(std::vector<double>((size_t)c.n, 0.25));
    processed->SetPosition(c.n / 2);  // the writer starts from the first sample whatever the position
    CollectingSink sink;
    ASSERT_EQ(WriteWavFile(*processed, sink), Osp::Base::E_SUCCESS) << "n = " << c.n;
    EXPECT_EQ(sink.bytes.size(), c.fileSize) << "n = " << c.n;
    EXPECT_EQ(sink.writes.size(), c.writes) << "n = " << c.n;
    EXPECT_EQ(sink.writes.front(), 44) << "n = " << c.n;
    EXPECT_EQ(sink.writes.back(), c.lastWrite) << "n = " << c.n;
    EXPECT_EQ(processed->GetPosition(), c.n) << "n = " << c.n << ": left at its limit";
    EXPECT_EQ(processed->GetLimit(), c.n) << "n = " << c.n;
    for (size_t w = 1; w + 1 < sink.writes.size(); w++) EXPECT_EQ(sink.writes[w], 1024) << "n = " << c.n;
    EXPECT_EQ(sink.Id(0), "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field, so it counts 44 - 8 = 36
    // header bytes plus the samples.
    EXPECT_EQ(sink.U32(4), 36u + 2u * (uint32_t)c.n) << "n = " << c.n;
    EXPECT_EQ(sink.Id(8), "WAVE");
    EXPECT_EQ(sink.Id(12), "fmt ");
    EXPECT_EQ(sink.U32(16), 16u);
    EXPECT_EQ(sink.U16(20), 1u);
    EXPECT_EQ(sink.U16(22), 1u);
    EXPECT_EQ(sink.U32(24), 22050u);
    EXPECT_EQ(sink.U32(28), 44100u);
    EXPECT_EQ(sink.U16(32), 2u);
    EXPECT_EQ(sink.U16(34), 16u);
    EXPECT_EQ(sink.Id(36), "data");
    EXPECT_EQ(sink.U32(40), 2u * (uint32_t)c.n) << "n = " << c.n;
    if (c.n > 0) {
      // 0.25 * 32767 = 8191.75, and the fraction is dropped. Reading the last sample also shows
      // that the final, shorter block landed in its place.
      EXPECT_EQ((int16_t)sink.U16(44 + 2 * (size_t)(c.n - 1)), 8191) << "n = " << c.n;
    }
  }
}

TEST(WavFile, SampleConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Scaling is by 32767 and truncates towards zero, so 0.5 gives 16383 and -0.5 gives -16383.
  // Saturation acts only outside the 16-bit range: -1.00001 scales to -32767.33 and stays -32767,
  // while -1.5 ends at -32768. NaN becomes 0.
  struct Case { double d; int16_t s; } cases[] = {
      {1.0, 32767},  {-1.0, -32767},  {0.5, 16383},  {-0.5, -16383}, {0.0, 0},        {1e-6, 0},
      {1.5, 32767},  {-1.5, -32768},  {1e12, 32767}, {-1e12, -32768}, {nan, 0},       {-1.00001, -32767}};
  std::vector<double> samples;
  for (const Case& c : cases) samples.push_back(c.d);
  auto processed = effects_test::MakeBuffer(samples);
  CollectingSink sink;
  ASSERT_EQ(WriteWavFile(*processed, sink), Osp::Base::E_SUCCESS);
  for (size_t i = 0; i < samples.size(); i++) {
    EXPECT_EQ(SampleToPcm(cases[i].d), cases[i].s) << "d = " << cases[i].d;
    EXPECT_EQ((int16_t)sink.U16(44 + 2 * i), cases[i].s) << "d = " << cases[i].d << " in the file";
  }
  EXPECT_EQ(sink.bytes[44], 0xFF);  // 1.0: FF 7F
  EXPECT_EQ(sink.bytes[45], 0x7F);
  EXPECT_EQ(sink.bytes[46], 0x01);  // -1.0: 01 80
  EXPECT_EQ(sink.bytes[47], 0x80);
  EXPECT_EQ(PcmToSample(32767), 1.0);
  // Dividing -32768 by 32767 would give slightly less than -1, so the result is held at -1.0, the
  // same as for -32767.
  EXPECT_EQ(PcmToSample(-32768), -1.0);
  EXPECT_EQ(PcmToSample(-32767), -1.0);
  EXPECT_EQ(PcmToSample(16384), 16384 / 32767.0);
}

// The writer stops at the sink's first failure and returns it. The samples are left just past the
// last one of the failed block (the position a sample-by-sample writer has when it hands the block
// over); a failed header leaves them untouched.
TEST(WavFile, SinkFailureStopsAndIsReturned) {
  const struct {
    int failAt;
    // With 2000 samples the fourth block holds the last 464, so its failure leaves the position at
    // 2000. Failure of the first block gives 512 rather than 519: the starting position of 7
    // survives only a failed header.
    int position;
  } cases[] = {{0, 7}, {1, 512}, {3, 1536}, {4, 2000}};
  for (const auto& c : cases) {
    auto processed = effects_test::MakeBuffer(std::vector<double>(2000, 0.1));
    processed->SetPosition(7);
    CollectingSink sink;
    sink.failAt = c.failAt;
    EXPECT_EQ(WriteWavFile(*processed, sink), Osp::Base::E_STORAGE_FULL) << "failing write " << c.failAt;
    EXPECT_EQ(sink.writes.size(), (size_t)c.failAt) << "failing write " << c.failAt;
    EXPECT_EQ(processed->GetPosition(), c.position) << "failing write " << c.failAt;
    EXPECT_EQ(processed->GetLimit(), 2000) << "failing write " << c.failAt;
  }
}

}  // namespace
