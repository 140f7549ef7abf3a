// The budget of one outermost call and the interrupt: a script that never
// ends gives control back to its host with one error line, and the context
// goes on working.
#include <atomic>
#include <thread>

#include "lumo_fixture.h"

namespace {

using BudgetTest = LumoTest;

const char *kForever = "(let loop () (loop))";

TEST_F(BudgetTest, AnEndlessLoopStopsAtEitherLimit) {
  struct {
    const char *what;
    uint64_t steps;
    uint32_t milliseconds;
  } cases[] = {{"steps", 100000, 0}, {"time", 0, 50}, {"both, time first", uint64_t(1) << 62, 30}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    errors().clear();
    LUSetBudget(ctx, c.steps, c.milliseconds);
    EXPECT_TRUE(isFalse(eval(kForever)));
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_EQ(errors()[0], "<string>:1: the script ran too long");
    // Each call starts with the whole budget again.
    EXPECT_EQ(run("(+ 1 2)"), "3");
    EXPECT_EQ(errors().size(), 1u) << errorText();
  }
}

TEST_F(BudgetTest, AStoppedEventLeavesTheContextAndItsDefinitionsWhole) {
  LUSetBudget(ctx, 200000, 0);
  eval("(define counter 0)");
  eval("(define (spin) (set! counter (+ counter 1)) (spin))");
  EXPECT_TRUE(isFalse(eval("(spin)")));
  EXPECT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(run("(> counter 1000)"), "#t");
  // A computation within the budget is untouched by it.
  EXPECT_EQ(run("(let loop ((i 0) (sum 0)) (if (= i 1000) sum (loop (+ i 1) (+ sum i))))"), "499500");
  LUSetBudget(ctx, 0, 0);
  EXPECT_EQ(run("(let loop ((i 0)) (if (= i 300000) i (loop (+ i 1))))"), "300000");
  EXPECT_EQ(errors().size(), 1u) << errorText();
}

TEST_F(BudgetTest, AnInterruptFromAnotherThreadStopsTheRunningCallOnly) {
  LUInterrupt(ctx);  // made while nothing runs: dropped by the next call
  EXPECT_EQ(run("(+ 1 2)"), "3");
  EXPECT_TRUE(errors().empty()) << errorText();

  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done.load()) {
      LUInterrupt(ctx);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  LUValue v = eval(kForever);
  done = true;
  interrupter.join();
  EXPECT_TRUE(isFalse(v));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: interrupted");
}

// Each context has its own request: asking a second context to stop before
// the first has looked loses neither. Context B's script runs A's inside a
// callback; A's asks both to stop and loops, then B's loops. Should a request
// be lost, its loop ends at the budget instead.
struct TwoContexts {
  LUContext a, b;
};

LUValue LUCALL interruptBoth(void *user, LUContext context, LUValue) {
  auto *both = static_cast<TwoContexts *>(user);
  LUInterrupt(both->a);
  LUInterrupt(both->b);
  return LUMakeBoolean(context, 1);
}

LUValue LUCALL runA(void *user, LUContext context, LUValue) {
  auto *both = static_cast<TwoContexts *>(user);
  LUValue stopped = LUEvalString(both->a, "(begin (interrupt-both) (let loop () (loop)))", "a.scm", 1);
  return LUMakeBoolean(context, stopped == 0 || LUEq(both->a, stopped, LUMakeBoolean(both->a, 0)));
}

TEST_F(BudgetTest, InterruptsOfTwoContextsAreBothSeen) {
  TwoContexts both{LUCreateContext(), ctx};
  LUSetBudget(both.a, 0, 3000);
  LUSetBudget(both.b, 0, 3000);
  LUDefine(both.a, LUMakeSymbol(both.a, "interrupt-both"), LUMakeCallBackPrimitive(both.a, interruptBoth, &both));
  LUDefine(both.b, LUMakeSymbol(both.b, "run-a"), LUMakeCallBackPrimitive(both.b, runA, &both));
  EXPECT_TRUE(isFalse(eval("(begin (run-a) (let loop () (loop)))")));
  ASSERT_EQ(errors().size(), 2u) << errorText();
  EXPECT_EQ(errors()[0], "a.scm:1: interrupted");
  EXPECT_EQ(errors()[1], "<string>:1: interrupted");
  LUDestroyContext(both.a);
}

}  // namespace
