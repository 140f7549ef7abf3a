// Control: multiple values, dynamic-wind with escaping and re-entered
// continuations, exception handlers, error objects (those of the
// primitives too), and what reaches the host when nothing catches.
#include "lumo_fixture.h"

namespace {

struct Case {
  const char *expression;
  const char *printed;
};

// The order the thunks ran in is kept in trace.
#define TRACE "(define trace '()) (define (note x) (set! trace (cons x trace))) "

const Case kControl[] = {
    {"(call-with-values (lambda () (values 1 2 3)) list)", "(1 2 3)"},
    {"(call-with-values (lambda () (values)) list)", "()"},
    {"(call-with-values (lambda () 5) (lambda (x) (* x 2)))", "10"},
    {"(call-with-values (lambda () (call/cc (lambda (k) (k 1 2)))) list)", "(1 2)"},
    // normal entry and exit, escape by a continuation, re-entry by one
    {"(begin " TRACE "(dynamic-wind (lambda () (note 'in)) (lambda () (note 'body) 'v) (lambda () (note 'out))) (reverse trace))",
     "(in body out)"},
    {"(begin " TRACE
     "(list (call/cc (lambda (k) (dynamic-wind (lambda () (note 'in)) (lambda () (k 'escaped) (note 'never)) (lambda () (note 'out)))))"
     " (reverse trace)))",
     "(escaped (in out))"},
    {"(begin " TRACE
     "(define k #f) (define n 0)"
     " (dynamic-wind (lambda () (note 'in)) (lambda () (call/cc (lambda (c) (set! k c))) (note n)) (lambda () (note 'out)))"
     " (if (< n 2) (begin (set! n (+ n 1)) (k #f))) (reverse trace))",
     "(in 0 out in 1 out in 2 out)"},
    // from one extent straight into another: the afters of the one, then the befores of the other
    {"(begin " TRACE
     "(define inner #f)"
     " (dynamic-wind (lambda () (note 'a-in)) (lambda () (dynamic-wind (lambda () (note 'b-in)) (lambda () (call/cc (lambda (c) (set! inner c)))) (lambda () (note 'b-out)))) (lambda () (note 'a-out)))"
     " (if inner (let ((k inner)) (set! inner #f) (dynamic-wind (lambda () (note 'c-in)) (lambda () (k 'x)) (lambda () (note 'c-out)))))"
     " (reverse trace))",
     "(a-in b-in b-out a-out c-in c-out a-in b-in b-out a-out)"},
    {"(dynamic-wind (lambda () #f) (lambda () (values 1 2)) (lambda () #f))", "#<values>"},
    // handlers
    {"(with-exception-handler (lambda (e) (* e 10)) (lambda () (+ 1 (raise-continuable 4))))", "41"},
    {"(call/cc (lambda (k) (with-exception-handler (lambda (e) (k (list 'caught e))) (lambda () (raise 'oops)))))", "(caught oops)"},
    // a handler runs with the outer handlers in force
    {"(with-exception-handler (lambda (e) (* e 10))"
     " (lambda () (with-exception-handler (lambda (e) (+ 1 (raise-continuable e))) (lambda () (raise-continuable 1)))))",
     "11"},
    {"(guard (e ((symbol? e) (list 'sym e)) ((string? e) 'str)) (raise 'boom))", "(sym boom)"},
    {"(guard (e ((assq 'a e) => cdr) ((assq 'b e))) (raise (list (cons 'a 42))))", "42"},
    {"(guard (e ((assq 'a e) => cdr) ((assq 'b e))) (raise (list (cons 'b 23))))", "(b . 23)"},
    {"(guard (e (else 'fallback)) (raise 1))", "fallback"},
    {"(guard (e ((string? e) 'inner)) (+ 1 2))", "3"},
    // the body's values and definitions; a guard left, normally or by a
    // continuation, no longer catches; one re-entered catches again
    {"(call-with-values (lambda () (guard (e (#t 0)) (values 1 2))) list)", "(1 2)"},
    {"(guard (e (#t 0)) (define x 20) (define (f) (+ x 1)) (f))", "21"},
    {"(let ((inner 0)) (guard (e (#t (list 'outer e inner))) (guard (e (#t (set! inner (+ inner 1)))) 1) (raise 'x)))",
     "(outer x 0)"},
    {"(let ((inner 0))"
     " (guard (e (#t (list 'outer e inner))) (call/cc (lambda (out) (guard (e (#t (set! inner (+ inner 1)))) (out 1)))) (raise 'x)))",
     "(outer x 0)"},
    {"(let ((k #f) (n 0) (seen '()))"
     " (let ((r (guard (e (#t (list 'caught e))) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (= n 2) (raise n) n))))"
     "  (set! seen (cons r seen))"
     "  (if (< n 2) (k #f) (reverse seen))))",
     "(1 (caught 2))"},
    {"(guard (outer ((symbol? outer) (list 'outer outer))) (guard (inner ((string? inner) 'inner)) (raise 'up)))", "(outer up)"},
    // a guard that does not catch re-raises in the raise's dynamic environment
    {"(with-exception-handler (lambda (e) (* e 2)) (lambda () (+ 1 (guard (e ((string? e) 0)) (raise-continuable 20)))))", "41"},
    {"(begin " TRACE
     "(guard (e (#t (note (list 'caught e)))) (dynamic-wind (lambda () (note 'in)) (lambda () (raise 'x)) (lambda () (note 'out))))"
     " (reverse trace))",
     "(in out (caught x))"},
    // re-raised from inside an extent: it is left once, by the outer guard;
    // the outer handler sees the raise's parameters
    {"(begin " TRACE
     "(guard (e (#t (note (list 'outer e))))"
     " (dynamic-wind (lambda () (note 'in)) (lambda () (guard (e ((string? e) 'no)) (raise 'x))) (lambda () (note 'out))))"
     " (reverse trace))",
     "(in out (outer x))"},
    {"(let ((p (make-parameter 1)))"
     " (with-exception-handler (lambda (e) (p))"
     "  (lambda () (parameterize ((p 2)) (guard (e ((string? e) 'no)) (parameterize ((p 3)) (+ 10 (raise-continuable 'x))))))))",
     "13"},
    // error objects, from error and from the primitives
    {"(guard (e (#t (list (error-object? e) (error-object-message e) (error-object-irritants e)))) (error \"bad thing:\" 1 'two))",
     "(#t \"bad thing:\" (1 two))"},
    {"(guard (e ((error-object? e) (error-object-message e))) (car 5))", "\"car: not a pair: 5\""},
    {"(guard (e ((error-object? e) (error-object-message e))) (vector-ref (vector 1) 3))", "\"vector-ref: index out of range: 3\""},
    {"(guard (e ((error-object? e) (error-object-message e))) (undefined-variable-here 1))",
     "\"unbound variable: undefined-variable-here\""},
    {"(guard (e ((error-object? e) (error-object-message e))) ((lambda (a) a)))",
     "\"wrong number of arguments to #<procedure>: expected 1, got 0\""},
    {"(guard (e (#t (list (error-object? e) (read-error? e) (file-error? e)))) (open-input-file \"/no/such/file\"))", "(#t #f #t)"},
    {"(guard (e (#t (list (error-object? e) (read-error? e) (file-error? e)))) (read (open-input-string \"(1 2\")))", "(#t #t #f)"},
    {"(list (error-object? 'x) (read-error? \"s\") (file-error? 1))", "(#f #f #f)"},
    {"(with-exception-handler (lambda (e) (error-object-irritants e)) (lambda () (raise-continuable (guard (e (#t e)) (error \"m\" 1 2)))))",
     "(1 2)"},
    {"(eval '(* 6 7) (scheme-report-environment 5))", "42"},
    // continuations captured inside calls that wait for values, resumed
    // more than once; a handler's value returned into the middle of an
    // expression; a continuation captured 3000 calls deep
    {"(let ((k #f) (n 0))"
     " (define (f x) (+ x (call/cc (lambda (c) (set! k c) 1))))"
     " (let ((v (* 10 (f 5)))) (set! n (+ n 1)) (if (< n 3) (k n) (list v n))))",
     "(70 3)"},
    {"(with-exception-handler (lambda (e) 5) (lambda () (+ 1 (* 2 (raise-continuable 'x)))))", "11"},
    {"(let ((k #f) (n 0))"
     " (let ((v (let deep ((i 3000)) (if (= i 0) (call/cc (lambda (c) (set! k c) 0)) (+ 1 (deep (- i 1)))))))"
     "  (set! n (+ n 1)) (if (< n 3) (k n) v)))",
     "3002"},
    {"(+ 1 (apply + 1 2 '(3 4)) ((make-parameter 5)) (apply (lambda (a . r) (apply * a r)) 2 '(3)))", "22"},
};

TEST_F(LumoTest, ControlFlowsAsTheReportSays) {
  for (const Case &c : kControl) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(LumoTest, ControlHoldsWhenEveryAllocationCollects) {
  lumo::testing::setGcStress(ctx, true);
  for (const Case &c : kControl) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

struct ErrorCase {
  const char *expression;
  const char *message;
};

TEST_F(LumoTest, WhatNothingCatchesEndsTheCallWithItsOwnLine) {
  const ErrorCase cases[] = {
      {"(raise 'some-symbol)", "<string>:1: uncaught exception: some-symbol"},
      {"(begin\n (error \"bad value:\" 42))", "<string>:2: bad value: 42"},
      {"(raise-continuable (list 1 \"two\"))", "<string>:1: uncaught exception: (1 \"two\")"},
      // a handler that returns from raise: the error goes on to the outer handlers, then here
      {"(with-exception-handler (lambda (e) 'ignored)\n (lambda () (car 1)))", "<string>:2: car: not a pair: 1"},
      // re-raised by a guard whose clauses do not match: the line of the first raise
      {"(guard (e ((string? e) 'no))\n\n (error \"deep\" 'x))", "<string>:3: deep x"},
      {"(guard (e ((string? e) 'no)) (vector-ref (vector) 0))", "<string>:1: vector-ref: index out of range: 0"},
      {"(with-exception-handler 5 (lambda () 1))", "<string>:1: with-exception-handler: not a procedure: 5"},
      {"(exit 3)", "<string>:1: exit: this program does not let a script end it (status 3)"},
      {"(guard (e (#t 'caught)) (emergency-exit))", "<string>:1: exit: this program does not let a script end it (status 0)"},
      {"(eval '(+ 1 2) 'not-an-environment)", "<string>:1: eval: not an environment: not-an-environment"},
  };
  for (const ErrorCase &c : cases) {
    errors().clear();
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.expression;
    errors().clear();
    // no handler or extent is left behind for the next call
    EXPECT_EQ(run("(guard (e (#t e)) (raise 'next))"), "next");
    EXPECT_EQ(run("(+ 1 2)"), "3");
  }
}

TEST_F(LumoTest, NoHandlerCatchesTheBudget) {
  LUSetBudget(ctx, 100000, 0);
  EXPECT_TRUE(isFalse(eval("(guard (e (#t 'caught)) (with-exception-handler (lambda (e) 0) (lambda () (let loop () (loop)))))")));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: the script ran too long");
}

int g_exitStatus = -1;
void LUCALL recordExit(LUContext, int status) { g_exitStatus = status; }

TEST_F(LumoTest, ExitRunsTheAfterThunksAndTellsTheHost) {
  LUSetExitHandler(ctx, recordExit);
  const struct {
    const char *expression;
    int status;
    const char *output;
  } cases[] = {
      {"(dynamic-wind (lambda () #f) (lambda () (exit 7)) (lambda () (display \"after\")))", 7, "after"},
      {"(exit)", 0, ""},
      {"(exit #f)", 1, ""},
      {"(dynamic-wind (lambda () #f) (lambda () (emergency-exit 2)) (lambda () (display \"not run\")))", 2, ""},
  };
  for (const auto &c : cases) {
    g_exitStatus = -1;
    output.clear();
    errors().clear();
    // this handler returns, so the program goes on and the call ends
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    EXPECT_EQ(g_exitStatus, c.status) << c.expression;
    EXPECT_EQ(output, c.output) << c.expression;
    EXPECT_EQ(errors().size(), 1u) << c.expression;
  }
}

}  // namespace
