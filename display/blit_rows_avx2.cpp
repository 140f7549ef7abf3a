// The row loops for x86 processors with AVX2: the same four-pixel groups in
// the VEX encodings (three-operand shuffles, no register copies).
#if defined(__i386__) || defined(__x86_64__)
#define KELM_ROW_LEVEL avx2
#define KELM_ROW_TABLE Avx2Rows
#define KELM_ROW_TARGET __attribute__((target("avx2")))
#define KELM_ROW_GROUPS 1
#include "blit_row_loops.h"
#else
#include "blit_rows.h"
// Never chosen where the processor is not x86.
const kelmwdsp::blit_rows::RowTable& kelmwdsp::blit_rows::Avx2Rows() { return OnePixelRows(); }
#endif
