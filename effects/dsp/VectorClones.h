#pragma once
// ZANIFON_VECTOR_CLONES marks a hot function to be compiled twice, for SSE2 and for AVX2, with the
// processor picking one at load time. Both clones run the same IEEE operations in the same order: AVX2
// alone does not enable fused multiply-add, and contraction is off, so they give the same bits. Only
// GCC on x86-64 builds the clones; where AVX2 is already the baseline (-march=native on such a
// processor) there is nothing to pick, and the mark is empty. ZANIFON_NO_VECTOR_CLONES empties it too:
// the ThreadSanitizer build sets it, because the pick (an ifunc resolver, run while the program is
// being relocated) would run before the sanitizer's runtime is ready and crash the program at start.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__AVX2__) && \
    !defined(ZANIFON_NO_VECTOR_CLONES)
#define ZANIFON_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZANIFON_VECTOR_CLONES
#endif
