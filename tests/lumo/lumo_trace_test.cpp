// The call chain an uncaught error leaves behind (LUGetErrorTrace).
#include <string>

#include "lumo_fixture.h"

namespace {

class TraceTest : public LumoTest {
 protected:
  std::string trace() {
    std::string text(LUGetErrorTrace(ctx, nullptr, 0), '\0');
    if (!text.empty()) LUGetErrorTrace(ctx, &text[0], static_cast<uint32_t>(text.size() + 1));
    return text;
  }
  // Evaluates text as the file t.scm and gives the one error it reports.
  std::string fails(const char *text) {
    errors().clear();
    EXPECT_TRUE(isFalse(LUEvalString(ctx, text, "t.scm", 1)));
    EXPECT_EQ(errors().size(), 1u) << errorText();
    return errors().empty() ? "" : errors().back();
  }
};

TEST_F(TraceTest, NamesTheWaitingCallsInnermostFirst) {
  EXPECT_EQ(fails("(define (inner x) (car x))\n"
                  "(define (middle x)\n"
                  "  (let ((y (list x)))\n"
                  "    (+ 1 (inner x))))\n"
                  "(define (outer x) (* 2 ((lambda (z) (- (middle z) 1))\n"
                  "                        x)))\n"
                  "(display (outer 5))\n"),
            "t.scm:1: car: not a pair: 5");
  // The let's frame and the procedure's are one activation: one line.
  EXPECT_EQ(trace(),
            "t.scm:1: in inner\n"
            "t.scm:4: in middle\n"
            "t.scm:5: in a procedure without a name\n"
            "t.scm:5: in outer\n"
            "t.scm:7: at the top level");
  // Measured, then cut between lines as LUGetString cuts.
  char small[12];
  EXPECT_EQ(LUGetErrorTrace(ctx, small, sizeof small), trace().size());
  EXPECT_STREQ(small, "t.scm:1: in");
}

TEST_F(TraceTest, TailCallsAndTheLibrarysProceduresLeaveNoLine) {
  // b is called in tail position by a, map by g: neither a nor g waits.
  fails("(define (b) (vector-ref (vector) 0))\n"
        "(define (a) (b))\n"
        "(display (a))\n");
  EXPECT_EQ(trace(), "t.scm:1: in b\nt.scm:3: at the top level");
  fails("(define (f x) (+ 1 (car x)))\n"
        "(define (g l) (map f l))\n"
        "(define (h l) (length (g l)))\n"
        "(h '((1) 2))\n");
  EXPECT_EQ(trace(), "t.scm:1: in f\nt.scm:3: in h");
}

TEST_F(TraceTest, TheInnermostTenThenACount) {
  fails("(define (down n) (if (= n 0) (car n) (+ 1 (down (- n 1)))))\n(down 30)\n");
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "t.scm:1: in down\n";
  // 31 activations of down, ten shown.
  EXPECT_EQ(trace(), expected + "... and 21 more");
}

TEST_F(TraceTest, OnlyAnErrorReportedReplacesTheChain) {
  fails("(define (f) (+ 1 (raise 'boom)))\n(define (g) (list (f)))\n(g)\n");
  const std::string chain = "t.scm:1: in f\nt.scm:2: in g";
  ASSERT_EQ(trace(), chain);
  // Caught by the script: nothing reported, the chain stays.
  EXPECT_EQ(run("(guard (e (#t 'caught)) (g))"), "caught");
  EXPECT_EQ(run("(with-exception-handler (lambda (e) 2) (lambda () (+ 1 (raise-continuable 'x))))"), "3");
  EXPECT_EQ(trace(), chain);
  // Errors with no chain empty it: the top level's own, a bad argument.
  EXPECT_EQ(fails("(car 1)"), "t.scm:1: car: not a pair: 1");
  EXPECT_EQ(trace(), "");
  fails("(g)");
  LUGetCar(ctx, LUMakeInteger(ctx, 3));
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(LUGetErrorTrace(0, nullptr, 0), 0u);
}

// The handler may ask for the chain of the error it is given.
LUContext g_asked = 0;
std::string g_seen;
int LUCALL askTrace(const char *) {
  char text[200];
  LUGetErrorTrace(g_asked, text, sizeof text);
  g_seen = text;
  return 0;
}

TEST_F(TraceTest, ReadyForTheHandlerAndThroughTheHostsCallbacks) {
  // The script calls the host, whose call back into the script fails: the
  // failing procedure's calls come first, then the script's below the host.
  auto host = [](void *, LUContext context, LUValue args) -> LUValue {
    LUValue proc = LUEval(context, LUReadFromString(context, "deep"));
    LUApply2(context, proc, LUGetCar(context, args), LUMakeInteger(context, 0));
    return LUMakeBoolean(context, 0);
  };
  LUDefine(ctx, read("host"), LUMakeCallBackPrimitive(ctx, host, nullptr));
  g_asked = ctx;
  LUSetErrorHandler(askTrace);
  LUEvalString(ctx,
               "(define (deep a b) (list (/ a b)))\n"
               "(define (caller x) (cons 1 (host x)))\n"
               "(caller 4)\n",
               "t.scm", 1);
  LUSetErrorHandler(record);
  EXPECT_EQ(g_seen, "t.scm:1: in deep\nt.scm:2: in caller");
  EXPECT_EQ(trace(), g_seen);
}

TEST_F(TraceTest, ACallStoppedFromOutsideNamesWhereItWas) {
  LUSetBudget(ctx, 100000, 0);
  EXPECT_EQ(fails("(define (spin) (let loop ((i 0)) (loop (+ i 1))))\n"
                  "(define (start) (list (spin)))\n"
                  "(start)\n").find("the script ran too long") != std::string::npos, true);
  EXPECT_EQ(trace(), "t.scm:1: in loop\nt.scm:2: in start");
}

}  // namespace
