#pragma once
// Small helpers shared by the effect tests and benchmarks: sample buffers from vectors and back, the
// carrier resource's bytes, and a checksum of samples. (Render events: RenderFixtures.h.)

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Osp/Base/Buffer.h"
#include "Osp/Base/ByteBuffer.h"

namespace effects_test {

/// A buffer holding `samples`, limit at their count, position 0.
inline std::unique_ptr<Osp::Base::Buffer<double>> MakeBuffer(const std::vector<double>& samples,
                                                             int capacity = -1) {
  auto buffer = std::make_unique<Osp::Base::Buffer<double>>();
  buffer->Construct(capacity < 0 ? (int)samples.size() : capacity);
  for (double v : samples) buffer->Set(v);
  buffer->Flip();
  return buffer;
}

/// Elements 0..limit-1.
inline std::vector<double> Contents(const Osp::Base::Buffer<double>& buffer) {
  const double* p = buffer.GetPointer();
  return std::vector<double>(p, p + buffer.GetLimit());
}

inline std::unique_ptr<Osp::Base::ByteBuffer> MakeByteBuffer(const std::vector<unsigned char>& bytes) {
  auto buffer = std::make_unique<Osp::Base::ByteBuffer>();
  buffer->Construct((int)bytes.size());
  if (!bytes.empty()) buffer->SetArray(bytes.data(), 0, (int)bytes.size());
  buffer->Rewind();
  return buffer;
}

/// res/carrier.raw of the source tree; empty if it cannot be read.
inline std::vector<unsigned char> CarrierFileBytes() {
  std::ifstream in(std::string(ZANIFON_SOURCE_DIR) + "/res/carrier.raw", std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// FNV-1a over the bytes of the doubles.
inline uint64_t Fnv1a(const std::vector<double>& samples) {
  uint64_t hash = 14695981039346656037ull;
  for (double v : samples) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    for (unsigned char b : bytes) {
      hash ^= b;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

/// Index of the first element whose bits differ, or -1 when both are identical.
template <typename T>
inline long FirstBitDifference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return (long)(a.size() < b.size() ? a.size() : b.size());
  for (size_t i = 0; i < a.size(); i++)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return (long)i;
  return -1;
}

}  // namespace effects_test
