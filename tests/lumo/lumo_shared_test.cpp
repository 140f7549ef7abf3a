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

TEST(LumoSharedLibrary, PassesValuesWithoutText) {
  LUContext c = LUCreateContextWithEncoding(LU_ENCODING_UTF8);
  ASSERT_NE(c, 0u);
  LUValue items[] = {LUMakeInteger(c, INT64_MIN), LUMakeReal(c, 0.25), LUMakeString(c, "\xe4\xba\x80")};
  const LUValue list = LUMakeList(c, 3, items);
  const LUValue vector = LUApply(c, LUEval(c, LUMakeSymbol(c, "list->vector")), 1, &list);
  ASSERT_EQ(LUVectorLength(c, vector), 3);
  EXPECT_EQ(LUGetInteger64(c, LUVectorRef(c, vector, 0)), INT64_MIN);
  EXPECT_EQ(LUGetReal(c, LUListRef(c, list, 1)), 0.25);
  char text[8];
  EXPECT_EQ(LUGetString(c, LUVectorRef(c, vector, 2), text, sizeof text), 3u);
  EXPECT_STREQ(text, "\xe4\xba\x80");
  LUDestroyContext(c);
}

}  // namespace
