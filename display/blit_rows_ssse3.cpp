// The row loops for x86 processors with SSSE3: four pixels regrouped in one
// register by byte shuffles.
#if defined(__i386__) || defined(__x86_64__)
#define KELM_ROW_LEVEL ssse3
#define KELM_ROW_TABLE Ssse3Rows
#define KELM_ROW_TARGET __attribute__((target("ssse3")))
#define KELM_ROW_GROUPS 1
#include "blit_row_loops.h"
#else
#include "blit_rows.h"
// Never chosen where the processor is not x86.
const kelmwdsp::blit_rows::RowTable& kelmwdsp::blit_rows::Ssse3Rows() { return OnePixelRows(); }
#endif
