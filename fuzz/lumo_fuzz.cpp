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

// The host's side of client-walk, taking its arguments apart as the demo's
// runner does, so inputs reach the calls a host makes from a callback.
LUValue LUCALL clientWalk(void *, LUContext c, LUValue args) {
  LUValue rest = LUIsPair(c, args) ? LUGetCdr(c, args) : args;
  LUGetInteger(c, LUGetCar(c, rest));
  LUGetInteger(c, LUGetCar(c, args));
  return LUMakeBoolean(c, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LUSetErrorHandler(ignore);
  // A text that starts with the UTF-8 byte order mark runs in a UTF-8
  // context, any other in the demo's CP932 one.
  bool utf8 = size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
  LUContext ctx = utf8 ? LUCreateContextWithEncoding(LU_ENCODING_UTF8) : LUCreateContext();
  if (!ctx) return 0;
  if (utf8) {
    data += 3;
    size -= 3;
  }
  std::string output;
  lumo::testing::captureOutput(ctx, &output);
  lumo::testing::setStepLimit(ctx, 100000);
  lumo::testing::setLimits(ctx, 100000, size_t(16) << 20);
  // No files: an input could fill the disk or remove what is there, and
  // standard input would wait.
  for (const char *name : {"load", "open-input-file", "open-binary-input-file", "open-output-file",
                           "open-binary-output-file", "delete-file", "file-exists?"}) {
    LUDefine(ctx, LUReadFromString(ctx, name), LUMakeBoolean(ctx, 0));
    LUDefine(ctx, LUReadFromString(ctx, (std::string("%") + name).c_str()), LUMakeBoolean(ctx, 0));
  }
  lumo::testing::isolateStandardPorts(ctx);
  lumo::testing::forbidFiles(ctx);
  LUDefine(ctx, LUReadFromString(ctx, "client-walk"), LUMakeCallBackPrimitive(ctx, clientWalk, nullptr));
  LUValue result = lumo::testing::evalAll(ctx, reinterpret_cast<const char *>(data), size);
  if (LUIsPair(ctx, result)) LUGetCar(ctx, result);
  lumo::testing::write(ctx, result);
  LUDestroyContext(ctx);
  return 0;
}
