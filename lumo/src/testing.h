// Internal: hooks compiled into the static test build of the library only
// (LUMO_TEST_HOOKS), for the tests and the fuzzer. Not part of Lumo.dll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumo.h"

namespace lumo::testing {

// Evaluation fails with "step limit reached" after this many steps; 0: none.
void setStepLimit(LUContext context, uint64_t steps);
// Collect before every allocation, so that a value not kept in a root moves.
void setGcStress(LUContext context, bool on);
// The allocation after this many more fails as if memory had run out; -1: none.
void failAllocationAfter(LUContext context, int64_t allocations);
void setLimits(LUContext context, uint32_t maxDepth, size_t maxLiveBytes);
void collect(LUContext context);

// spaceBytes: what the heap holds from the system; liveBytes: what the last
// marking found live; namespaces: the libraries' and environments'.
struct HeapStats {
  size_t spaceBytes, liveBytes;
  uint64_t collections;
  size_t arenas, handles, namespaces;
};
HeapStats heapStats(LUContext context);

// Output of display, write and newline goes to *out while set; nullptr: stdout.
void captureOutput(LUContext context, std::string *out);
// Standard input reads as empty and the error port writes to the output.
void isolateStandardPorts(LUContext context);
// include and the import of a user's library fail instead of reading files.
void forbidFiles(LUContext context);
// Reads and evaluates every datum of text in turn, as a file is loaded;
// the value of the last one, false at the first error.
LUValue evalAll(LUContext context, const char *text, size_t length);
// The value as write prints it, in the context's encoding.
std::string write(LUContext context, LUValue value);

}  // namespace lumo::testing
