#pragma once
// The band-pass filter's pieces side by side, once per vector path (SrcBandPassPieces.cpp uses them).
// The SSE2 functions need only the x86-64 baseline; call the AVX2 ones only where the processor has
// AVX2 (SimdPath.h decides).
//
//   Convert(pcm, gain, count, out): out[i] = PcmToSample(s_i) * gain for the count 16-bit little-endian
//     samples s_i at pcm, with the scalar function's operations.
//   RunLanes(filter, states, x): the kBandPassLanes pieces of kBandPassPiece samples at x (piece j at
//     x + j * kBandPassPiece) through the filter's coefficients, piece j from the history in states[j];
//     each piece's samples are replaced by its outputs and its history in states[j] by the one after its
//     last sample. Every lane performs SrcBandPassStep's operations, in its order, on its piece. The
//     low-pass section's x1, x2 are taken to be the high-pass section's y1, y2, as every step leaves
//     them (SrcBandPassRun checks the true state for it).

#include "effects/dsp/SrcBandPassFilter.h"
#include "effects/dsp/SrcBandPassPieces.h"

#include "effects/dsp/PcmSample.h"

constexpr int kBandPassLanes = 8;

/// Sample i of the 16-bit little-endian samples at `pcm` as the filter takes it: PcmToSample(s) * gain.
inline double BandPassInput(const unsigned char* pcm, int i, double gain) {
  const short s = static_cast<short>(static_cast<unsigned short>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
  return PcmToSample(s) * gain;
}

namespace bandpass {
#if defined(__x86_64__) && defined(__GNUC__)
namespace sse2 {
void Convert(const unsigned char* pcm, double gain, int count, double* out);
void RunLanes(const SrcBandPassFilter& filter, SrcBandPassFilter* states, double* x);
}  // namespace sse2
namespace avx2 {
void Convert(const unsigned char* pcm, double gain, int count, double* out);
void RunLanes(const SrcBandPassFilter& filter, SrcBandPassFilter* states, double* x);
}  // namespace avx2
#endif
}  // namespace bandpass
