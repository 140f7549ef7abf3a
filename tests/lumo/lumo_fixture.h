// A context with the error handler recording every line it is given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo.h"
#include "testing.h"

class LumoTest : public ::testing::Test {
 protected:
  static std::vector<std::string> &errors() {
    static std::vector<std::string> lines;
    return lines;
  }
  static int LUCALL record(const char *message) {
    errors().push_back(message);
    return 0;
  }

  void SetUp() override {
    errors().clear();
    LUSetErrorHandler(record);
    ctx = LUCreateContext();
    ASSERT_NE(ctx, 0u);
    lumo::testing::captureOutput(ctx, &output);
  }
  void TearDown() override {
    if (ctx) LUDestroyContext(ctx);
    LUSetErrorHandler(nullptr);
  }

  LUValue read(const char *text) { return LUReadFromString(ctx, text); }
  LUValue eval(const char *text) { return LUEval(ctx, read(text)); }
  // The value of text as write prints it.
  std::string run(const std::string &text) { return lumo::testing::write(ctx, eval(text.c_str())); }
  LUValue falseValue() { return LUMakeBoolean(ctx, 0); }
  bool isFalse(LUValue v) { return LUEq(ctx, v, falseValue()) != 0; }
  std::string errorText() const {
    std::string all;
    for (auto &e : errors()) all += e + "\n";
    return all;
  }

  LUContext ctx = 0;
  std::string output;
};
