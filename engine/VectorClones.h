#pragma once
// Pixel loops that vectorise can get a second copy for processors with AVX2, picked when the program starts:
// mark the function (not a lambda) VECTOR_CLONES. Both copies do the same IEEE operations in the same order
// (AVX2 brings no fused multiply-add), so the bytes are the same on every processor.

// The copy is picked by a resolver that runs while the program is loaded, before ThreadSanitizer's runtime is
// ready (it crashes there), so thread-sanitized builds keep the one default copy.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif
