#pragma once
// The photo-lab pixel loops that vectorise get a second copy for processors with AVX2, picked when the program
// starts. Both copies do the same IEEE operations in the same order (AVX2 brings no fused multiply-add), so the
// bytes are the same on every processor.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PHOTOLAB_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define PHOTOLAB_PIXEL_LOOP
#endif
