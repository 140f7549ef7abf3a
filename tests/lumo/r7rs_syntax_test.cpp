// Syntax: macros (syntax-rules and its hygiene), the derived forms built on
// them, and include. Each expression with what write prints for it; each
// faulty one with the line the handler gets.
#include "lumo_fixture.h"

namespace {

// A script and the written form of its value. A script that fails gives #f instead, which is why
// the tests print the collected errors beside a mismatch.
struct Case {
  const char *expression;
  const char *printed;
};

// The rows of a test share one context, and a definition in a top-level begin outlives its row:
// def-seq leaves a macro named all behind, and the later let-values row binds all as a variable
// over it. A new row should not count on a name being unbound. In the while row the user's
// variable is called if, yet the macro's own when keeps working, and the sum is 0 + 1 + 2 + 3 = 6.
// In the parameter row the converter doubles each value, the initial one included, so 10, 3 and 2
// read as 20, 6 and 4.
const Case kSyntax[] = {
    // hygiene: a binder the macro introduces captures nothing of the user's,
    // and the macro's own identifiers mean what they meant where it was defined
    {"(begin (define-syntax my-or (syntax-rules () ((_) #f) ((_ e) e) ((_ e r ...) (let ((temp e)) (if temp temp (my-or r ...))))))"
     " (define temp 5) (list (my-or #f temp) (let ((temp 7)) (my-or #f temp)) (my-or)))",
     "(5 7 #f)"},
    {"(begin (define-syntax swap! (syntax-rules () ((_ a b) (let ((tmp a)) (set! a b) (set! b tmp)))))"
     " (let ((tmp 1) (other 2)) (swap! tmp other) (list tmp other)))",
     "(2 1)"},
    {"(begin (define-syntax while (syntax-rules () ((_ c body ...) (let lp () (when c body ... (lp))))))"
     " (let ((if 0) (i 0)) (while (< i 4) (set! if (+ if i)) (set! i (+ i 1))) if))",
     "6"},
    {"(let ((x 'outer)) (let-syntax ((m (syntax-rules () ((_) x)))) (let ((x 'inner)) (m))))", "outer"},
    {"(begin (define-syntax ten (syntax-rules () ((_) 10))) (let ((ten (lambda () 'shadowed))) (ten)))", "shadowed"},
    // patterns: literals, _, nested and trailing ellipses, vectors, dotted tails
    {"(begin (define-syntax arrow (syntax-rules (=>) ((_ a => b) (list a b)) ((_ a b c) 'plain))) (list (arrow 1 => 2) (arrow 1 2 3)))",
     "((1 2) plain)"},
    {"(begin (define-syntax second (syntax-rules () ((_ _ b . _) 'b))) (second x y z))", "y"},
    {"(begin (define-syntax flip (syntax-rules () ((_ (a b ...) ...) '((b ... a) ...)))) (flip (1 2 3) (4) (5 6)))",
     "((2 3 1) (4) (6 5))"},
    {"(begin (define-syntax flat (syntax-rules () ((_ (a ...) ...) '(a ... ...)))) (flat (1 2) () (3)))", "(1 2 3)"},
    {"(begin (define-syntax last-of (syntax-rules () ((_ x ... y) 'y))) (last-of 1 2 3))", "3"},
    {"(begin (define-syntax rest-of (syntax-rules () ((_ a . r) 'r))) (rest-of 1 2 3))", "(2 3)"},
    {"(begin (define-syntax vec (syntax-rules () ((_ #(a b ...)) (list 'b ... 'a)))) (vec #(1 2 3)))", "(2 3 1)"},
    {"(begin (define-syntax to-vec (syntax-rules () ((_ a ...) #(a ... end)))) (to-vec 1 2))", "#(1 2 end)"},
    {"(begin (define-syntax my-list (syntax-rules ::: () ((_ x :::) (list x ::: '...)))) (my-list 1 2))", "(1 2 ...)"},
    // (... ...) escapes: a macro that defines a macro with an ellipsis
    {"(begin (define-syntax def-seq (syntax-rules () ((_ name) (define-syntax name (syntax-rules () ((_ e (... ...)) (list e (... ...))))))))"
     " (def-seq all) (all 1 2 3))",
     "(1 2 3)"},
    {"(begin (define-syntax quoted (syntax-rules () ((_) '(temp \"s\" #(temp))))) (quoted))", "(temp \"s\" #(temp))"},
    {"(letrec-syntax ((ev? (syntax-rules () ((_ n) (if (= n 0) #t (od? (- n 1))))))"
     " (od? (syntax-rules () ((_ n) (if (= n 0) #f #t))))) (ev? 2))",
     "#t"},
    // internal define-syntax, and macros expanding into definitions in a body
    {"(let () (define-syntax twice (syntax-rules () ((_ e) (begin e e)))) (define c 0) (twice (set! c (+ c 1))) c)", "2"},
    {"(let () (define-values (q r) (floor/ 17 5)) (define-record-type pt (mk a) pt? (a pt-a)) (list q r (pt-a (mk 'v))))",
     "(3 2 v)"},
    // derived forms
    {"(let-values (((a b) (values 1 2)) ((c . d) (values 3 4 5)) (all (values))) (list a b c d all))", "(1 2 3 (4 5) ())"},
    {"(let ((a 'outer)) (let-values (((a) (values 1)) ((b) (values a))) (list a b)))", "(1 outer)"},
    {"(let*-values (((a b) (values 1 2)) ((c) (values (+ a b)))) (list a b c))", "(1 2 3)"},
    {"(begin (define-values (p q . r) (values 1 2 3 4)) (define-values every (values 5 6)) (list p q r every))", "(1 2 (3 4) (5 6))"},
    {"(begin (define-record-type <point> (make-point x y) point? (x point-x set-point-x!) (y point-y))"
     " (let ((p (make-point 1 2))) (set-point-x! p 10) (list (point? p) (point? 'p) (point? (vector 1 2)) (point-x p) (point-y p))))",
     "(#t #f #f 10 2)"},
    {"(begin (define-record-type node (make-node b) node? (a node-a) (b node-b)) (let ((n (make-node 2))) (list (node-a n) (node-b n))))",
     "(#f 2)"},
    {"(let ((f (case-lambda ((a) (list 'one a)) ((a b) (list 'two a b)) ((a . r) (list 'more a r)))))"
     " (list (f 1) (f 1 2) (f 1 2 3)))",
     "((one 1) (two 1 2) (more 1 (2 3)))"},
    {"(case 5 ((1 2) 'low) ((5 6) => (lambda (x) (* x 10))) (else 'other))", "50"},
    {"(case 'z ((a) 1) (else => (lambda (x) (list x 'seen))))", "(z seen)"},
    {"(let ((p (make-parameter 10 (lambda (x) (* x 2)))))"
     " (list (p) (parameterize ((p 3)) (p)) (p) (parameterize ((p 1)) (parameterize ((p 2)) (p)))))",
     "(20 6 20 4)"},
    {"(let* ((n 0) (p (delay (begin (set! n (+ n 1)) n)))) (list (force p) (force p) n (promise? p) (force 7)))", "(1 1 1 #t 7)"},
    {"(let ((p (make-promise 5))) (list (force p) (eq? p (make-promise p))))", "(5 #t)"},
    {"(let ((x 2) (l '(a b))) `(1 ,@l #(v ,x) `(nested ,(x ,(+ x 1)))))", "(1 a b #(v 2) `(nested ,(x 3)))"},
    {"`#(1 ,@(list 2 3) 4)", "#(1 2 3 4)"},
    {"(let loop ((i 0) (acc '())) (if (= i 3) acc (loop (+ i 1) (cons i acc))))", "(2 1 0)"},
    {"(do ((vec (make-vector 3)) (i 0 (+ i 1))) ((= i 3) vec) (vector-set! vec i i))", "#(0 1 2)"},
    {"(cond ((assv 'b '((a 1) (b 2))) => cadr) (else 'nope))", "2"},
    // else and => bound as variables are variables
    {"(list (let ((=> #f)) (cond (#t => 'ok))) (let ((else #f)) (cond (else 1) (#t 2))))", "(ok 2)"},
};

TEST_F(LumoTest, SyntaxFormsExpandAsTheReportSays) {
  for (const Case &c : kSyntax) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    // Leaves the next row with an empty list, so errorText shows only that row's errors.
    errors().clear();
  }
}

TEST_F(LumoTest, SyntaxFormsHoldWhenEveryAllocationCollects) {
  // Expansion allocates while analysis holds data outside roots.
  lumo::testing::setGcStress(ctx, true);
  // Walks the same table as the test above, so a row that passes there and fails here depends on
  // when a collection happens, not on how its form expands.
  for (const Case &c : kSyntax) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

// Each delay-force hands its result on to another promise. Forcing has to step along that chain in
// a loop; recursing once for each link would make the depth grow with n.
TEST_F(LumoTest, ForcingAChainOfDelayForceRunsInBoundedSpace) {
  // Set before the script runs. The chain has 20000 links against a first limit of 1000, and the
  // second limit is 64 << 20 = 67108864, so a run whose needs grew with each link has little room.
  lumo::testing::setLimits(ctx, 1000, size_t(64) << 20);
  EXPECT_EQ(run("(begin (define (count-down n) (delay-force (if (= n 0) (delay 'done) (count-down (- n 1)))))"
                " (force (count-down 20000)))"),
            "done")
      << errorText();
}

// Each run is a separate evaluation in the same context, so a macro has to live in the context and
// not in the code that defined it. The last step also fixes the order of work inside begin: the
// second form is expanded only after the define has taken effect. Were the whole begin expanded
// first, (unless2 1 2) would still be the macro and give #f instead of the list (1 2).
TEST_F(LumoTest, ATopLevelMacroServesTheFormsAfterIt) {
  EXPECT_EQ(run("(define-syntax unless2 (syntax-rules () ((_ c e) (if c #f e))))"), "#<unspecified>");
  // The macro is used inside a procedure body here, and the procedure is called only after the
  // collection below.
  EXPECT_EQ(run("(define (f x) (unless2 x 'ran))"), "#<unspecified>");
  // the macro outlives collections of the code that defined it
  lumo::testing::collect(ctx);
  // The macro turns into (if c #f e): f gives ran for #f and #f for #t, and the direct use shows
  // that the macro itself, not just the code already made from it, is still there.
  EXPECT_EQ(run("(list (f #f) (f #t) (unless2 #f 1))"), "(ran #f 1)");
  // redefining the name as a variable ends the macro
  EXPECT_EQ(run("(begin (define unless2 list) (unless2 1 2))"), "(1 2)");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, IncludeReadsFilesBesideTheIncludingOne) {
  // The two literals are joined by the compiler, so LUMO_SCRIPTS must expand to a string literal.
  // The path names the script's directory, which is where the files it includes are looked up.
  LULoad(ctx, LUMO_SCRIPTS "/includer.scm");
  // Fatal, since the names used next come from the loaded script and would only add errors about
  // unbound variables.
  ASSERT_TRUE(errors().empty()) << errorText();
  EXPECT_EQ(run("(list included-value (included-sum))"), "(from-include 3)");
  // #f is what a failed evaluation prints as; the checks after it make sure that an error was the
  // cause.
  EXPECT_EQ(run("(include \"no-such.scm\")"), "#f");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: include: cannot open \"no-such.scm\"");
}

// Separate from Case because the second string is not a printed value but the full line the
// handler gets, place included.
struct ErrorCase {
  const char *expression;
  const char *message;
};

TEST_F(LumoTest, BadMacroUsesAreSyntaxErrorsAtTheirLine) {
  const ErrorCase cases[] = {
      {"(begin (define-syntax m (syntax-rules () ((_ a) a)))\n (m))", "<string>:2: bad syntax in m: no rule matches (m)"},
      {"(begin (define-syntax m (syntax-rules () ((_) 1))) m)", "<string>:1: bad use of the syntax keyword m"},
      {"(begin (define-syntax m (syntax-rules () ((_) 1))) (set! m 2))", "<string>:1: set! of the syntax keyword m"},
      {"(define-syntax m 5)",
       "<string>:1: bad syntax in the definition of m: expected (syntax-rules (literal ...) (pattern template) ...)"},
      {"(begin (define-syntax m (syntax-rules () ((_ a ...) a))) (m 1))", "<string>:1: bad template: a needs an ellipsis after it"},
      {"(begin (define-syntax m (syntax-rules () ((_ a) (a ...)))) (m 1))",
       "<string>:1: bad template: no pattern variable repeats before the ellipsis in a"},
      {"(begin (define-syntax m (syntax-rules () ((_ (a ...) (b ...)) '((a b) ...)))) (m (1 2) (3)))",
       "<string>:1: bad use of a macro: pattern variables repeat different numbers of times"},
      {"(begin (define-syntax m (syntax-rules () ((_) (m)))) (m))", "<string>:1: macro expansion does not end"},
      {"(syntax-rules () ((_) 1))", "<string>:1: syntax-rules outside define-syntax"},
      {"(begin (define-syntax one-name (syntax-rules () ((_ (a . b)) (syntax-error \"expected a name, not\" (a . b))) ((_ a) 'a)))"
       " (one-name (x . y)))",
       "<string>:1: expected a name, not (x . y)"},
      {"(let-values (((a b) (values 1))) a)", "<string>:1: wrong number of arguments to #<procedure>: expected 2, got 1"},
      {"(begin (define-record-type t (mk a) t? (a t-a)) (t-a 5))", "<string>:1: not a record of type t: 5"},
      {"(parameterize ((5 1)) 2)", "<string>:1: parameterize: not a parameter: 5"},
      {"((case-lambda ((a) a)) 1 2)", "<string>:1: case-lambda: no clause takes this many arguments: 2"},
  };
  for (const ErrorCase &c : cases) {
    // Cleared before the evaluation, so the count of one below belongs to this row alone.
    errors().clear();
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    // Exactly one: a faulty form must not set off further errors. Fatal, because the next line
    // indexes the list.
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.expression;
  }
  errors().clear();
  // After all the failed expansions, the same context still evaluates ordinary code.
  EXPECT_EQ(run("(+ 1 2)"), "3");
}

}  // namespace
