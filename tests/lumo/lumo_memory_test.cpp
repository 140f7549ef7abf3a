// The collector: memory stays bounded while garbage is made, handles and
// values survive collections, and running out of memory is an error the
// context recovers from.
#include "lumo_fixture.h"

namespace {

using MemoryTest = LumoTest;

TEST_F(MemoryTest, TenMillionPairsRunInBoundedMemory) {
  EXPECT_EQ(run("(let loop ((i 0) (last '())) (if (< i 10000000) (loop (+ i 1) (cons i i)) (car last)))"), "9999999");
  auto stats = lumo::testing::heapStats(ctx);
  EXPECT_GT(stats.collections, 10u);
  EXPECT_LE(stats.spaceBytes, size_t(4) << 20) << "the heap grew although almost nothing stayed alive";
}

TEST_F(MemoryTest, HandlesStayValidAcrossCollections) {
  LUValue list = eval("(list 1 \"two\" 'three (vector 4))");
  LUValue closure = eval("(let ((n 10)) (lambda (a b) (+ a b n)))");
  LUValue big = eval("(* 1000000 1000000)");
  for (int round = 0; round < 3; ++round) {
    eval("(let loop ((i 0)) (if (< i 200000) (begin (list i i i) (loop (+ i 1)))))");
    lumo::testing::collect(ctx);
  }
  EXPECT_GT(lumo::testing::heapStats(ctx).collections, 3u);
  EXPECT_EQ(lumo::testing::write(ctx, list), "(1 \"two\" three #(4))");
  EXPECT_EQ(LUGetInteger(ctx, LUApply2(ctx, closure, eval("1"), eval("2"))), 13);
  EXPECT_EQ(lumo::testing::write(ctx, big), "1000000000000");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(MemoryTest, EveryValueSurvivesACollectionAtEveryAllocation) {
  // With a collection before each allocation, any value a primitive or the
  // machine forgot to keep in a root moves away under it.
  lumo::testing::setGcStress(ctx, true);
  const char *program = R"((let ()
    (define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
    (define v (list->vector (map (lambda (x) (* x x)) '(1 2 3))))
    (define k-count 0)
    (define s (string-append "a" (number->string (fib 10)) (symbol->string 'b)))
    (define r (call/cc (lambda (k) (set! k-count (+ k-count 1)) (k (list s v)))))
    (list (apply + 1 2 '(3 4)) (reverse (append '(1 2) (list 3) '(4)))
          `(q ,@(vector->list v) . ,(length '(1 2))) r
          (let loop ((i 0) (acc '())) (if (= i 5) acc (loop (+ i 1) (cons (substring s 0 1) acc))))
          (assoc "b" (list (cons "a" 1) (cons "b" 2))) k-count)))";
  EXPECT_EQ(run(program), "(10 (4 3 2 1) (q 1 4 9 . 2) (\"a55b\" #(1 4 9)) (\"a\" \"a\" \"a\" \"a\" \"a\") (\"b\" . 2) 1)");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(MemoryTest, AnalysedCodeIsFreedWithTheLastReferenceToIt) {
  size_t before = lumo::testing::heapStats(ctx).arenas;
  for (int i = 0; i < 5000; ++i) {
    std::string text = "(let ((x " + std::to_string(i) + ")) (lambda () x))";
    LUValue expression = read(text.c_str());
    LURelease(ctx, expression);
    LURelease(ctx, LUEval(ctx, expression == 0 ? 0 : read(text.c_str())));
  }
  LUValue kept = eval("(let ((y 7)) (lambda () y))");
  lumo::testing::collect(ctx);
  EXPECT_LT(lumo::testing::heapStats(ctx).arenas, before + 20);
  LUValue fn = eval("(lambda (f ignored) (f))");
  EXPECT_EQ(LUGetInteger(ctx, LUApply2(ctx, fn, kept, kept)), 7);
}

TEST_F(MemoryTest, RunningOutOfMemoryIsAnErrorAtEveryAllocation) {
  const char *program = "(let loop ((i 0) (acc '())) (if (= i 20) (length (append acc (vector->list (list->vector acc)))) (loop (+ i 1) (cons (make-vector 3 i) acc))))";
  for (int64_t n = 0;; ++n) {
    errors().clear();
    LUValue expression = read(program);
    lumo::testing::failAllocationAfter(ctx, n);
    LUValue v = LUEval(ctx, expression);
    lumo::testing::failAllocationAfter(ctx, -1);
    if (errors().empty()) {
      EXPECT_EQ(lumo::testing::write(ctx, v), "40") << "after " << n << " allocations";
      break;
    }
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].substr(errors()[0].find(": ") + 2), "out of memory (injected)");
    errors().clear();
    ASSERT_EQ(run("(+ 1 2)"), "3") << "after failing allocation " << n;
    ASSERT_LT(n, 1000);
  }
}

TEST_F(MemoryTest, TheHeapStopsGrowingNearTheLiveLimit) {
  // Doubling past the limit would give a program at the limit two spaces of
  // twice the limit each; the space stays within the limit and an eighth.
  const size_t limit = size_t(8) << 20;
  lumo::testing::setLimits(ctx, 1000000, limit);
  EXPECT_TRUE(isFalse(eval("(let loop ((acc '())) (loop (cons (make-vector 100) acc)))")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_LE(lumo::testing::heapStats(ctx).spaceBytes, limit + limit / 8);
  errors().clear();
  EXPECT_EQ(run("(vector-length (make-vector 100000))"), "100000");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(MemoryTest, TooMuchLiveDataIsAnError) {
  lumo::testing::setLimits(ctx, 1000000, size_t(8) << 20);
  LUValue v = eval("(let loop ((acc '())) (loop (cons (make-vector 100) acc)))");
  EXPECT_TRUE(isFalse(v));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: out of memory: more than 8 MB live");
  errors().clear();
  EXPECT_EQ(run("(length (list 1 2 3))"), "3");
}

}  // namespace
