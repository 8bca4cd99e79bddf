#pragma once
// Which instruction set the sound arithmetic runs on: plain scalar code, SSE2 (the x86-64 baseline),
// AVX2, or AVX-512 (F, DQ and VL: the pitch shifter's double arithmetic eight lanes wide; the other
// stages run their AVX2 code on it). Every path performs the same IEEE operations in the same order on
// every sample (no fused multiply-add, contraction off), so the choice changes speed, never a bit of
// the output.
//
// Decided once per process on first use: ZANIFON_SIMD=scalar|sse2|avx2|avx512 forces a path (one the
// processor lacks falls back to the widest it has); otherwise the widest the processor has. Tests may
// set it for the rest of the process with SetSimdPath. The paths are ordered: a wider one has every
// narrower one's instructions.

enum class SimdPath { Scalar, Sse2, Avx2, Avx512 };

/// The path in force. Any thread.
SimdPath ActiveSimdPath();
/// Forces `path` (clamped to what the processor has) from now on; returns the path in force.
SimdPath SetSimdPath(SimdPath path);
/// The widest path the processor has.
SimdPath WidestSimdPath();
/// "scalar", "sse2", "avx2", "avx512".
const char* SimdPathName(SimdPath path);
