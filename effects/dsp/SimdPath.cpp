/*
 * Keeps one process-wide choice of path in an atomic integer. The first reader to find it
 * undecided settles it from the environment or else from the processor; later readers just load
 * it. A forced path is clamped in the same way and replaces whatever stood there.
 */
#include "effects/dsp/SimdPath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kUndecided = -1;
std::atomic<int> gPath{kUndecided};

// Relies on the enumerators running from narrow to wide: Avx512 (3) on an Avx2 (2) machine gives
// Avx2.
SimdPath Clamp(SimdPath wanted) {
  const SimdPath widest = WidestSimdPath();
  return static_cast<int>(wanted) > static_cast<int>(widest) ? widest : wanted;
}

SimdPath FromEnvironment() {
  const char* value = std::getenv("ZANIFON_SIMD");
  if (value) {
    if (std::strcmp(value, "scalar") == 0) return Clamp(SimdPath::Scalar);
    if (std::strcmp(value, "sse2") == 0) return Clamp(SimdPath::Sse2);
    if (std::strcmp(value, "avx2") == 0) return Clamp(SimdPath::Avx2);
    if (std::strcmp(value, "avx512") == 0) return Clamp(SimdPath::Avx512);
  }
  // Reached when the variable is unset or matches no name exactly; "AVX2" in capitals counts as no
  // match.
  return WidestSimdPath();
}

}  // namespace

SimdPath WidestSimdPath() {
#if defined(__x86_64__) && defined(__GNUC__)
  // The processor's and the system's word (the latter keeps the wide registers across switches).
  static const SimdPath widest = !__builtin_cpu_supports("avx2") ? SimdPath::Sse2
                                 : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                           __builtin_cpu_supports("avx512vl")
                                     ? SimdPath::Avx512
                                     : SimdPath::Avx2;
  return widest;
#else
  return SimdPath::Scalar;
#endif
}

SimdPath ActiveSimdPath() {
  int path = gPath.load(std::memory_order_relaxed);
  if (path == kUndecided) {
    int decided = static_cast<int>(FromEnvironment());
    // Stores only if the path is still undecided, so a SetSimdPath from another thread in the
    // meantime wins. The reload is needed because a successful exchange leaves `path` at
    // kUndecided.
    gPath.compare_exchange_strong(path, decided);
    path = gPath.load(std::memory_order_relaxed);
  }
  return static_cast<SimdPath>(path);
}

SimdPath SetSimdPath(SimdPath path) {
  const SimdPath clamped = Clamp(path);
  gPath.store(static_cast<int>(clamped));
  return clamped;
}

const char* SimdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::Scalar: return "scalar";
    case SimdPath::Sse2: return "sse2";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Avx512: return "avx512";
  }
  return "scalar";
}
