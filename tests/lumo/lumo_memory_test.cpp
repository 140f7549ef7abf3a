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

TEST_F(MemoryTest, StoresIntoOldObjectsKeepWhatTheyStore) {
  // With a collection at every allocation each object is old by the time a
  // store reaches it, and the nursery is overwritten after each collection:
  // a store the collector did not hear of leaves garbage behind. Marking and
  // sweeping run in small steps all along, so an old object that only a
  // store made reachable is freed if the store is not heard of either.
  lumo::testing::setGcStress(ctx, true);
  struct Case {
    const char *expression, *printed;
  } cases[] = {
      {"(let ((v (make-vector 3 #f))) (vector-set! v 1 (list 1 2)) (make-list 5) v)", "#(#f (1 2) #f)"},
      {"(let ((v (make-vector 5000 0))) (vector-set! v 4321 (list 'x)) (make-list 5) (vector-ref v 4321))", "(x)"},
      {"(let ((v (make-vector 5000 0))) (vector-fill! v (list 'f) 4000) (make-list 5) (vector-ref v 4999))", "(f)"},
      {"(let ((v (make-vector 5000 0))) (vector-copy! v 3000 (vector (list 'c) 2)) (make-list 5) (vector-ref v 3000))",
       "(c)"},
      {"(let ((p (cons 1 2))) (set-car! p (list 'a)) (set-cdr! p (vector 'd)) (make-list 5) p)", "((a) . #(d))"},
      {"(let ((l (list 1 2 3))) (list-set! l 1 (string #\\s)) (make-list 5) l)", "(1 \"s\" 3)"},
      {"(begin (define-record-type point (make-point x) point? (x point-x set-point-x!))"
       " (let ((p (make-point 0))) (set-point-x! p (list 'r)) (make-list 5) (point-x p)))",
       "(r)"},
      {"(let* ((n 0) (get (lambda () n))) (make-list 5) (set! n (list 'env)) (make-list 5) (get))", "(env)"},
      {"(let ((p (delay-force (delay (list 'forced))))) (make-list 5) (force p) (make-list 5) (force p))", "(forced)"},
      {"(let ((tail (list 'end))) (append (list 1 2) (list 3) tail))", "(1 2 3 end)"},
      {"(list-copy (list (list 1) (list 2) (list 3)))", "((1) (2) (3))"},
      {"(list (cons 1 2) (begin (make-list 10) (cons 3 4)) (vector (make-list 2 'z)))", "((1 . 2) (3 . 4) #((z z)))"},
      {"(read (open-input-string \"#0=(a b . #0#)\"))", "#0=(a b . #0#)"},
      {"(let ((h (list (list 1)))) (define (keep x) (set-cdr! h (cons x (cdr h)))) (for-each (lambda (i) (keep (list i)))"
       " '(2 3 4)) (make-list 20) h)",
       "((1) (4) (3) (2))"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(MemoryTest, OldDataChangedAtLengthStaysIntact) {
  // Without the test hook: many minor collections and whole cycles of the
  // old generation run while old vectors keep receiving new lists.
  const char *program = R"((let ((v (make-vector 20000 '())) (big (make-vector 100000 0)))
    (do ((i 0 (+ i 1))) ((= i 600000))
      (vector-set! v (modulo (* i 7919) 20000) (list i (* 2 i)))
      (vector-set! big (modulo (* i 104729) 100000) (vector i)))
    (let loop ((j 0) (ok 0))
      (if (= j 20000)
          (list ok (let count ((k 0) (n 0)) (if (= k 100000) n (count (+ k 1) (if (vector? (vector-ref big k)) (+ n 1) n)))))
          (let ((e (vector-ref v j)))
            (loop (+ j 1) (if (and (pair? e) (= (cadr e) (* 2 (car e)))) (+ ok 1) ok)))))))";
  EXPECT_EQ(run(program), "(20000 100000)");
  EXPECT_GT(lumo::testing::heapStats(ctx).collections, 50u);
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(MemoryTest, TheHeapGivesBackWhatItNoLongerNeeds) {
  const size_t mb = size_t(1) << 20;
  EXPECT_EQ(run("(begin (define kept (make-list 1500000 'x)) (length kept))"), "1500000");
  EXPECT_GT(lumo::testing::heapStats(ctx).spaceBytes, 30 * mb);
  run("(set! kept #f)");
  lumo::testing::collect(ctx);
  EXPECT_LT(lumo::testing::heapStats(ctx).spaceBytes, 8 * mb);
  // What a call that ran out of memory had made goes back as the call ends.
  LUSetHeapLimit(ctx, 32 * mb);
  EXPECT_TRUE(isFalse(eval("(let loop ((acc '())) (loop (cons (make-vector 10) acc)))")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: out of memory: more than 32 MB live");
  EXPECT_LT(lumo::testing::heapStats(ctx).spaceBytes, 8 * mb);
}

TEST_F(MemoryTest, TheHostSetsTheLiveLimitAndSymbolsCount) {
  const char *list20MB = "(length (make-list 900000 'x))";
  LUSetHeapLimit(ctx, size_t(16) << 20);
  EXPECT_TRUE(isFalse(eval(list20MB)));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: out of memory: more than 16 MB live");
  errors().clear();
  LUSetHeapLimit(ctx, size_t(64) << 20);
  EXPECT_EQ(run(list20MB), "900000");
  // Symbols are never freed: their names fill the limit as live data would.
  const char *symbols = "(let loop ((i 0)) (string->symbol (string-append (make-string 2000000 #\\a) (number->string i))) (loop (+ i 1)))";
  EXPECT_TRUE(isFalse(eval(symbols)));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: out of memory: more than 64 MB live");
  errors().clear();
  LUSetHeapLimit(ctx, 0);  // back to the default
  EXPECT_EQ(run("(symbol? (string->symbol \"after\"))"), "#t");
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
