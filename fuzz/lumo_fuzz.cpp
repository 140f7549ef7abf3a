// Arbitrary text through the reader, the analyser and the machine of a fresh
// context, with a step limit and small memory limits so that every input
// ends quickly. Errors are expected; crashes and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumo.h"
#include "testing.h"

namespace {

int LUCALL ignore(const char *) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LUSetErrorHandler(ignore);
  LUContext ctx = LUCreateContext();
  if (!ctx) return 0;
  std::string output;
  lumo::testing::captureOutput(ctx, &output);
  lumo::testing::setStepLimit(ctx, 100000);
  lumo::testing::setLimits(ctx, 100000, size_t(16) << 20);
  // No files: an input naming a device could block or never end.
  LUDefine(ctx, LUReadFromString(ctx, "load"), LUMakeBoolean(ctx, 0));
  LUValue result = lumo::testing::evalAll(ctx, reinterpret_cast<const char *>(data), size);
  if (LUIsPair(ctx, result)) LUGetCar(ctx, result);
  lumo::testing::write(ctx, result);
  LUDestroyContext(ctx);
  return 0;
}
