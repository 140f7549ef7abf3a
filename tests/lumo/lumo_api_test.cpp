// The C interface: each function's result, and what it does with bad
// arguments (reported once, the false value or 0 returned, the context fine).
#include <cstdio>
#include <fstream>
#include <functional>

#include "lumo_fixture.h"

namespace {

using ApiTest = LumoTest;

TEST_F(ApiTest, PairsAndIntegersAreTakenApart) {
  LUValue l = eval("(list 1 -2 1073741824 -1073741825 2147483647 -2147483648)");
  int expected[] = {1, -2, 1073741824, -1073741825, 2147483647, -2147483647 - 1};
  for (int e : expected) {
    ASSERT_TRUE(LUIsPair(ctx, l));
    EXPECT_EQ(LUGetInteger(ctx, LUGetCar(ctx, l)), e);
    l = LUGetCdr(ctx, l);
  }
  EXPECT_FALSE(LUIsPair(ctx, l));
  EXPECT_TRUE(LUEq(ctx, l, eval("'()")));
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ApiTest, BadArgumentsAreReportedAndGiveFalseOrZero) {
  struct {
    const char *what;
    std::function<bool()> call;
    const char *message;
  } cases[] = {
      {"car of an integer", [&] { return isFalse(LUGetCar(ctx, eval("5"))); }, "<api>:0: LUGetCar: not a pair: 5"},
      {"cdr of ()", [&] { return isFalse(LUGetCdr(ctx, eval("'()"))); }, "<api>:0: LUGetCdr: not a pair: ()"},
      {"integer of a symbol", [&] { return LUGetInteger(ctx, eval("'abc")) == 0; }, "<api>:0: LUGetInteger: not an integer: abc"},
      {"integer beyond int", [&] { return LUGetInteger(ctx, eval("2147483648")) == 0; },
       "<api>:0: LUGetInteger: integer out of the range of int: 2147483648"},
      {"bignum beyond int", [&] { return LUGetInteger(ctx, eval("(expt 2 100)")) == 0; },
       "<api>:0: LUGetInteger: integer out of the range of int: 1267650600228229401496703205376"},
      {"integer of a flonum", [&] { return LUGetInteger(ctx, eval("2.5")) == 0; }, "<api>:0: LUGetInteger: not an integer: 2.5"},
      {"define of a non-symbol", [&] { LUDefine(ctx, eval("1"), eval("2")); return true; }, "<api>:0: LUDefine: not a symbol: 1"},
      {"apply of a non-procedure", [&] { return isFalse(LUApply2(ctx, eval("5"), eval("1"), eval("2"))); },
       "<api>:0: LUApply2: not a procedure: 5"},
      {"apply with the wrong count", [&] { return isFalse(LUApply2(ctx, eval("car"), eval("1"), eval("2"))); },
       "<api>:0: wrong number of arguments to car: expected 1, got 2"},
      {"made-up handle", [&] { return isFalse(LUGetCar(ctx, 0x12345670u)); }, "<api>:0: LUGetCar: not a value handle"},
      {"zero handle", [&] { return LUIsPair(ctx, 0) == 0; }, "<api>:0: LUIsPair: not a value handle"},
      {"bad context", [&] { return isFalse(LUEval(ctx + 7, eval("1"))); }, "<api>:0: LUEval: not a context handle"},
      {"NULL text", [&] { return isFalse(LUReadFromString(ctx, nullptr)); }, "<api>:0: LUReadFromString: text is NULL"},
      {"NULL file name", [&] { return isFalse(LULoad(ctx, nullptr)); }, "<api>:0: LULoad: file name is NULL"},
      {"NULL callback", [&] { return isFalse(LUMakeCallBackPrimitive(ctx, nullptr, nullptr)); },
       "<api>:0: LUMakeCallBackPrimitive: function is NULL"},
  };
  for (auto &c : cases) {
    errors().clear();
    EXPECT_TRUE(c.call()) << c.what;
    ASSERT_EQ(errors().size(), 1u) << c.what << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.what;
  }
  errors().clear();
  EXPECT_EQ(run("(+ 1 2)"), "3");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ApiTest, StaleAndForeignHandlesAreRecognised) {
  LUValue list = eval("(list 1 2)");
  LURelease(ctx, list);
  EXPECT_TRUE(isFalse(LUGetCar(ctx, list)));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<api>:0: LUGetCar: stale value handle (released or of a destroyed context)");

  LUContext other = LUCreateContext();
  LUValue foreign = LUEval(other, LUReadFromString(other, "(list 3)"));
  errors().clear();
  EXPECT_TRUE(isFalse(LUGetCar(ctx, foreign)));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<api>:0: LUGetCar: value handle of another context");
  EXPECT_EQ(LUGetInteger(other, LUGetCar(other, foreign)), 3);

  LUDestroyContext(other);
  errors().clear();
  EXPECT_TRUE(isFalse(LUGetCar(other, foreign)));
  LUDestroyContext(other);
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_EQ(errors()[0], "<api>:0: LUGetCar: not a context handle");
  EXPECT_EQ(errors()[1], "<api>:0: LUDestroyContext: not a context handle");
}

TEST_F(ApiTest, ValuesComparedWithEq) {
  EXPECT_TRUE(LUEq(ctx, read("abc"), read("abc")));
  EXPECT_TRUE(LUEq(ctx, eval("#f"), LUMakeBoolean(ctx, 0)));
  EXPECT_TRUE(LUEq(ctx, eval("#t"), LUMakeBoolean(ctx, 5)));
  EXPECT_FALSE(LUEq(ctx, LUMakeBoolean(ctx, 0), LUMakeBoolean(ctx, 1)));
  EXPECT_FALSE(LUEq(ctx, eval("(list 1)"), eval("(list 1)")));
  EXPECT_TRUE(LUEq(ctx, eval("4611686018427387903"), eval("4611686018427387903")));
  eval("(define shared (list 1))");
  EXPECT_TRUE(LUEq(ctx, eval("shared"), eval("shared")));
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ApiTest, DefineEvalAndApply) {
  LUDefine(ctx, read("x"), eval("41"));
  EXPECT_EQ(LUGetInteger(ctx, LUEval(ctx, read("x"))), 41);
  LUValue add = eval("(lambda (a b) (+ a b x))");
  EXPECT_EQ(LUGetInteger(ctx, LUApply2(ctx, add, eval("1"), eval("2"))), 44);
  EXPECT_EQ(LUGetInteger(ctx, LUApply2(ctx, eval("+"), eval("1"), eval("2"))), 3);
  // a quoted datum given to LUEval is code, evaluated at top level
  EXPECT_EQ(LUGetInteger(ctx, LUEval(ctx, eval("'(* x 2)"))), 82);
  EXPECT_TRUE(errors().empty()) << errorText();
  EXPECT_TRUE(isFalse(LUEval(ctx, read("unknown"))));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: unbound variable: unknown");
}

TEST_F(ApiTest, EvalStringRunsEveryDatumAndNamesTheLinesOfItsErrors) {
  EXPECT_EQ(lumo::testing::write(ctx, LUEvalString(ctx, "(define y 2)\n(* y 21)", "console", 1)), "42");
  EXPECT_EQ(lumo::testing::write(ctx, LUEvalString(ctx, " \n", "console", 1)), lumo::testing::write(ctx, eval("(if #f #f)")));
  EXPECT_TRUE(errors().empty()) << errorText();
  struct {
    const char *text, *name;
    int line;
    const char *error;
  } cases[] = {
      {"(+ 1 2)\n\n  (car y)\n(set! y 0)", "repl", 7, "repl:9: car: not a pair: 2"},
      {"(car y)", nullptr, 1, "<string>:1: car: not a pair: 2"},
      {"(+ 1", "repl", 3, "repl:3: "},
      {nullptr, "repl", 1, "<api>:0: LUEvalString: text is NULL"},
      {"1", "repl", 0, "<api>:0: LUEvalString: first line below 1: 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    errors().clear();
    EXPECT_TRUE(isFalse(LUEvalString(ctx, c.text, c.name, c.line)));
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_EQ(errors()[0].rfind(c.error, 0), 0u) << errors()[0];
  }
  // It stopped at the first error: y was never set to 0.
  EXPECT_EQ(run("y"), "2");
}

struct Calls {
  std::vector<std::string> seen;
  LUContext expected = 0;
  bool contextMatches = true;
};

LUValue LUCALL recordArgs(void *user, LUContext c, LUValue args) {
  auto *calls = static_cast<Calls *>(user);
  calls->contextMatches = calls->contextMatches && c == calls->expected;
  calls->seen.push_back(lumo::testing::write(c, args));
  return LUGetCar(c, args);
}

TEST_F(ApiTest, CallbackPrimitivesGetTheirArgumentsAndReturnTheirResult) {
  Calls calls;
  calls.expected = ctx;
  LUDefine(ctx, read("host"), LUMakeCallBackPrimitive(ctx, recordArgs, &calls));
  EXPECT_EQ(run("(list (host 1 'a \"s\") (host '(x)) (procedure? host))"), "(1 (x) #t)");
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"(1 a \"s\")", "((x))"}));
  EXPECT_TRUE(calls.contextMatches);
  errors().clear();
  // (host) passes (), whose car is an error the host's call makes
  EXPECT_TRUE(isFalse(eval("(begin (host) 'not-reached)")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: host: LUGetCar: not a pair: ()");
}

LUValue LUCALL returnsNothing(void *, LUContext, LUValue) { return 0; }

LUValue LUCALL evaluatesInside(void *, LUContext c, LUValue args) {
  // a call into the library from inside a callback, as a host may make
  return LUApply2(c, LUGetCar(c, args), LUGetCar(c, LUGetCdr(c, args)), LUMakeBoolean(c, 1));
}

LUValue LUCALL destroysItsContext(void *, LUContext c, LUValue) {
  LUDestroyContext(c);
  return LUMakeBoolean(c, 1);
}

TEST_F(ApiTest, CallbacksThatMisbehave) {
  LUDefine(ctx, read("nothing"), LUMakeCallBackPrimitive(ctx, returnsNothing, nullptr));
  LUDefine(ctx, read("inside"), LUMakeCallBackPrimitive(ctx, evaluatesInside, nullptr));
  LUDefine(ctx, read("destroy"), LUMakeCallBackPrimitive(ctx, destroysItsContext, nullptr));
  EXPECT_TRUE(isFalse(eval("(nothing)")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: nothing: the host's primitive returned an invalid value");
  errors().clear();
  EXPECT_EQ(run("(inside (lambda (a b) (list a b)) 7)"), "(7 #t)");
  EXPECT_TRUE(errors().empty()) << errorText();
  // an error inside the nested call is shown once, blamed on the script's
  // call of the callback, and ends the outer call
  EXPECT_TRUE(isFalse(eval("(list 'outer (inside car 7))")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: inside: wrong number of arguments to car: expected 1, got 2");
  errors().clear();
  EXPECT_TRUE(isFalse(eval("(destroy)")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: destroy: LUDestroyContext: the context is running");
  errors().clear();
  EXPECT_EQ(run("'still-here"), "still-here");
}

TEST_F(ApiTest, HandlesMadeInsideACallbackAreReleasedWhenItReturns) {
  Calls calls;
  LUDefine(ctx, read("host"), LUMakeCallBackPrimitive(ctx, recordArgs, &calls));
  eval("(define (many n) (if (> n 0) (begin (host (list n)) (many (- n 1)))))");
  size_t before = lumo::testing::heapStats(ctx).handles;
  LUEval(ctx, read("(many 1000)"));
  EXPECT_LE(lumo::testing::heapStats(ctx).handles, before + 2);
  EXPECT_EQ(calls.seen.size(), 1000u);
}

TEST_F(ApiTest, ReleasingCountsEachTimeAHandleWasGiven) {
  eval("(define kept (list 1 2))");
  LUValue a = LUEval(ctx, read("kept"));
  LUValue b = LUEval(ctx, read("kept"));
  EXPECT_EQ(a, b);
  LURelease(ctx, a);
  EXPECT_EQ(LUGetInteger(ctx, LUGetCar(ctx, b)), 1);
  LURelease(ctx, b);
  EXPECT_TRUE(errors().empty()) << errorText();
  LURelease(ctx, b);
  ASSERT_EQ(errors().size(), 1u);
  // handles that hold nothing need no release
  errors().clear();
  LURelease(ctx, eval("5"));
  LURelease(ctx, read("symbol"));
  LURelease(ctx, LUMakeBoolean(ctx, 0));
  EXPECT_TRUE(errors().empty()) << errorText();
  EXPECT_TRUE(LUEq(ctx, read("symbol"), read("symbol")));
}

class FileTest : public ApiTest {
 protected:
  void write(const char *name, const char *text) {
    std::ofstream(name, std::ios::binary) << text;
    files.push_back(name);
  }
  void TearDown() override {
    for (auto &f : files) std::remove(f.c_str());
    ApiTest::TearDown();
  }
  std::vector<std::string> files;
};

TEST_F(FileTest, LoadRunsEveryFormAndReportsTheFileAndLine) {
  write("lumo_api_loaded.lsc", "(define a 1)\n\n; comment\n(define b\n  (+ a (car 5)))\n(define c 3)\n");
  EXPECT_TRUE(isFalse(LULoad(ctx, "lumo_api_loaded.lsc")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "lumo_api_loaded.lsc:5: car: not a pair: 5");
  errors().clear();
  EXPECT_EQ(run("a"), "1");
  EXPECT_TRUE(isFalse(eval("c")));  // loading stopped at the error
  errors().clear();

  write("lumo_api_nested.lsc", "(load \"lumo_api_value.lsc\")\n(define d (* value 2))\n");
  write("lumo_api_value.lsc", "(define value 21)\nvalue\n");
  EXPECT_EQ(lumo::testing::write(ctx, LULoad(ctx, "lumo_api_nested.lsc")), "#<unspecified>");
  EXPECT_EQ(run("d"), "42");
  EXPECT_EQ(LUGetInteger(ctx, LULoad(ctx, "lumo_api_value.lsc")), 21);

  write("lumo_api_syntax.lsc", "(define x 1)\n(define y (+ 1 2)\n");
  EXPECT_TRUE(isFalse(LULoad(ctx, "lumo_api_syntax.lsc")));
  EXPECT_TRUE(isFalse(LULoad(ctx, "lumo_api_missing.lsc")));
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_EQ(errors()[0], "lumo_api_syntax.lsc:2: unterminated list");
  EXPECT_EQ(errors()[1], "lumo_api_missing.lsc:0: cannot open the file");
  errors().clear();
  EXPECT_EQ(run("(+ 1 2)"), "3");
}

// A file is read one form at a time as it runs: what the reader carries
// from form to form (case folding, the line) and a continuation's place in
// the file survive between reads; a bad form stops the file where it is.
TEST_F(FileTest, LoadReadsEachFormAsItRuns) {
  write("lumo_api_steps.lsc",
        "#!fold-case\n(DEFINE N 0)\n(define k #f)\n(call/cc (lambda (c) (set! k c)))\n"
        "(set! n (+ n 1))\n(if (< n 3) (k 'again))\n(define after n)\n(define broken (+ 1\n");
  EXPECT_TRUE(isFalse(LULoad(ctx, "lumo_api_steps.lsc")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "lumo_api_steps.lsc:8: unterminated list");
  errors().clear();
  EXPECT_EQ(run("(list n after)"), "(3 3)");
  EXPECT_TRUE(isFalse(eval("broken")));
}

}  // namespace
