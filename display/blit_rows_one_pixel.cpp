// The row loops every processor runs: one pixel at a time on x86, whose
// baseline has no byte shuffle to regroup pixels with; four at a time where
// NEON or WebAssembly's SIMD is the baseline.
#define KELM_ROW_LEVEL one_pixel
#define KELM_ROW_TABLE OnePixelRows
#define KELM_ROW_TARGET
#if defined(__ARM_NEON) || defined(__wasm_simd128__)
#define KELM_ROW_GROUPS 1
#else
#define KELM_ROW_GROUPS 0
#endif
#include "blit_row_loops.h"
