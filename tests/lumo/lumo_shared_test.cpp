// The shared library as the demo loads it: the exported functions only.
#include <gtest/gtest.h>

#include "lumo.h"

namespace {

LUValue LUCALL twice(void *, LUContext c, LUValue args) {
  int n = LUGetInteger(c, LUGetCar(c, args));
  return LUEval(c, LUReadFromString(c, n > 100 ? "'big" : "'small"));
}

TEST(LumoSharedLibrary, RunsAScriptThroughItsExports) {
  LUContext c = LUCreateContext();
  ASSERT_NE(c, 0u);
  LUDefine(c, LUReadFromString(c, "host"), LUMakeCallBackPrimitive(c, twice, nullptr));
  LUValue r = LUEval(c, LUReadFromString(c, "(list (host 5) (+ 40 2))"));
  ASSERT_TRUE(LUIsPair(c, r));
  EXPECT_TRUE(LUEq(c, LUGetCar(c, r), LUReadFromString(c, "small")));
  EXPECT_EQ(LUGetInteger(c, LUGetCar(c, LUGetCdr(c, r))), 42);
  LUValue add = LUEval(c, LUReadFromString(c, "+"));
  EXPECT_EQ(LUGetInteger(c, LUApply2(c, add, LUEval(c, LUReadFromString(c, "1")), LUEval(c, LUReadFromString(c, "2")))), 3);
  LUDestroyContext(c);
}

}  // namespace
