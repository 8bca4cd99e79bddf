#pragma once
// ZANIFON_VECTOR_CLONES marks a hot loop's function to be compiled three times, for SSE2, for AVX2 and
// for AVX-512 (x86-64-v4), with the processor picking one at load time. The clones run the same IEEE
// operations in the same order, only more of them at once: contraction is off, so no multiply and add
// become one fused operation even where the instruction set has it, and they give the same bits. Only
// GCC on x86-64 builds the clones; where AVX2 is already the baseline (-march=native on such a
// processor) there is nothing to pick, and the mark is empty. ZANIFON_NO_VECTOR_CLONES empties it too:
// the ThreadSanitizer build sets it, because the pick (an ifunc resolver, run while the program is
// being relocated) would run before the sanitizer's runtime is ready and crash the program at start.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__AVX2__) && \
    !defined(ZANIFON_NO_VECTOR_CLONES)
#define ZANIFON_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZANIFON_VECTOR_CLONES
#endif
