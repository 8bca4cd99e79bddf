#pragma once
// sin and cos of the 256 angles j * pi / 128 (j = 0..255), each as an unevaluated sum hi + lo of two
// doubles (|lo| <= ulp(hi) / 2) within 2^-106 of the exact value: the table of the vector sine and
// cosine (SinCosKernel.inl). Entries where the value is 0 or +-1 hold it exactly (lo = 0).

namespace pitch {

struct alignas(32) SinCosEntry {
  double sinHi, sinLo, cosHi, cosLo;
};

extern const SinCosEntry kSinCosTable[256];

}  // namespace pitch
