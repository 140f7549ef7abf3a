// The language as a script author sees it: each expression with the value
// that write prints for it, and each faulty one with the line the handler gets.
#include "lumo_fixture.h"

namespace {

struct Case {
  const char *expression;
  const char *printed;
};

const Case kValues[] = {
    // data and quoting
    {"42", "42"}, {"-7", "-7"}, {"#t", "#t"}, {"#f", "#f"}, {"'()", "()"},
    {"\"a\\\"b\\n\"", "\"a\\\"b\\n\""}, {"#\\a", "#\\a"}, {"#\\space", "#\\space"},
    {"'(1 . 2)", "(1 . 2)"}, {"'(a (b c) . d)", "(a (b c) . d)"}, {"'#(1 x \"s\")", "#(1 x \"s\")"},
    {"''a", "'a"}, {"4611686018427387903", "4611686018427387903"},
    {"-4611686018427387904", "-4611686018427387904"},
    // special forms
    {"(if #f 1)", "#<unspecified>"}, {"(if '() 'yes 'no)", "yes"},
    {"((lambda (a . rest) (list a rest)) 1 2 3)", "(1 (2 3))"},
    {"((lambda all all))", "()"},
    {"(let () (define x 1) (set! x (+ x 1)) x)", "2"},
    {"(let ((x 1) (y 2)) (let ((x y) (y x)) (list x y)))", "(2 1)"},
    {"(let* ((x 1) (y (+ x 1))) (* x y))", "2"},
    {"(letrec ((even? (lambda (n) (if (= n 0) #t (odd? (- n 1))))) (odd? (lambda (n) (if (= n 0) #f (even? (- n 1)))))) (even? 1001))", "#f"},
    {"(let loop ((i 0) (acc '())) (if (= i 3) acc (loop (+ i 1) (cons i acc))))", "(2 1 0)"},
    {"(let ((loop 5)) (let loop ((i loop)) (if (> i 0) (loop (- i 1)) 'done)))", "done"},
    {"(do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 5) s))", "10"},
    {"(cond ((assv 2 '((1 . a) (2 . b))) => cdr) (else 'none))", "b"},
    {"(cond (#f 1) ((+ 1 1)) (else 3))", "2"},
    {"(let ((x 5)) (cond ((< x 0) 'neg) ((memv x '(1 5)) => car) (else 'other)))", "5"},
    {"(cond (#f 1))", "#<unspecified>"},
    {"(case (* 2 3) ((2 3 5 7) 'prime) ((1 4 6 8 9) 'composite))", "composite"},
    {"(case 'x ((a) 1) (else 'other))", "other"},
    {"(list (and) (and 1 2) (and #f (car '())) (or) (or #f 3) (or 1 (car '())))", "(#t 2 #f #f 3 1)"},
    {"(let ((n 0)) (when (= n 0) (set! n 1) (set! n (+ n 1))) (unless #t (set! n 9)) n)", "2"},
    {"(begin 1 2 3)", "3"},
    {"(let ((x 2) (l '(a b))) `(x ,x ,@l y . ,(+ x 1)))", "(x 2 a b y . 3)"},
    {"`#(1 ,(+ 1 1))", "#(1 2)"},
    {"`(1 `(2 ,(3 ,(+ 1 3))))", "(1 `(2 ,(3 4)))"},
    {"(let ((f (lambda (x) (* x x)))) (define (g y) (f y)) (g 7))", "49"},
    // numbers
    {"(list (+) (+ 1 2 3) (- 5) (- 10 1 2) (*) (* 2 3 4))", "(0 6 -5 7 1 24)"},
    {"(list (quotient 17 -5) (remainder 17 -5) (modulo 17 -5) (modulo -17 5))", "(-3 2 -3 3)"},
    {"(list (= 1 1 1) (< 1 2 3) (< 1 3 2) (> 3 2 1) (<= 1 1 2) (>= 2 2 3))", "(#t #t #f #t #t #f)"},
    {"(list (abs -5) (min 3 1 2) (max 3 1 2))", "(5 1 3)"},
    {"(list (zero? 0) (positive? -1) (negative? -1) (even? 4) (odd? 4))", "(#t #f #t #t #f)"},
    {"(list (number->string -255) (number->string 255 16) (string->number \"-12\") (string->number \"1x\") (string->number \"ff\" 16))",
     "(\"-255\" \"ff\" -12 #f 255)"},
    // predicates and equality
    {"(map (lambda (x) (list (pair? x) (null? x) (symbol? x) (string? x) (char? x) (boolean? x) (procedure? x) (vector? x) (number? x) (integer? x))) (list '(1) '() 'a \"s\" #\\c #f car (vector) 1))",
     "((#t #f #f #f #f #f #f #f #f #f) (#f #t #f #f #f #f #f #f #f #f) (#f #f #t #f #f #f #f #f #f #f) "
     "(#f #f #f #t #f #f #f #f #f #f) (#f #f #f #f #t #f #f #f #f #f) (#f #f #f #f #f #t #f #f #f #f) "
     "(#f #f #f #f #f #f #t #f #f #f) (#f #f #f #f #f #f #f #t #f #f) (#f #f #f #f #f #f #f #f #t #t))"},
    {"(list (eq? 'a 'a) (eq? '() '()) (eqv? 100 100) (eq? (list 1) (list 1)) (equal? (list 1 \"a\" #(2)) (list 1 \"a\" #(2))) (equal? \"a\" \"b\") (not 0))",
     "(#t #t #t #f #t #f #f)"},
    {"(procedure? (call/cc (lambda (k) k)))", "#t"},
    // pairs and lists
    {"(let ((p (cons 1 2))) (set-car! p 3) (set-cdr! p '(4)) p)", "(3 4)"},
    {"(let ((l '((1 2) 3 4))) (list (caar l) (cadr l) (cdar l) (cddr l) (caddr l)))", "(1 3 (2) (4) 4)"},
    {"(list (length '(1 2 3)) (append) (append '(1) '(2 3) '() '(4 . 5)) (append '() 'x) (reverse '(1 2 3)))",
     "(3 () (1 2 3 4 . 5) x (3 2 1))"},
    {"(list (list-ref '(a b c) 2) (list-tail '(a b c) 1))", "(c (b c))"},
    {"(list (assq 'b '((a 1) (b 2))) (assv 2 '((1 . x))) (assoc \"b\" '((\"a\" . 1) (\"b\" . 2))))", "((b 2) #f (\"b\" . 2))"},
    {"(list (memq 'c '(a b c d)) (memv 5 '(1 2)) (member '(1) '(2 (1) 3)))", "((c d) #f ((1) 3))"},
    // strings, symbols, characters
    {"(list (string-length \"abc\") (string-ref \"abc\" 1) (string-append \"ab\" \"\" \"cd\") (substring \"hello\" 1 3))",
     "(3 #\\b \"abcd\" \"el\")"},
    {"(list (string=? \"a\" \"a\" \"a\") (string=? \"a\" \"b\") (string<? \"abc\" \"abd\") (string<? \"b\" \"a\"))", "(#t #f #t #f)"},
    {"(list (symbol->string 'abc) (string->symbol \"x y\") (eq? (string->symbol \"abc\") 'abc))", "(\"abc\" |x y| #t)"},
    {"(list (char->integer #\\A) (integer->char 97) (char->integer #\\newline))", "(65 #\\a 10)"},
    // vectors
    {"(let ((v (make-vector 3 0))) (vector-set! v 1 'x) (list v (vector-length v) (vector-ref v 1)))", "(#(0 x 0) 3 x)"},
    {"(list (vector 1 2) (vector->list #(1 2)) (list->vector '(a b)) (make-vector 0))", "(#(1 2) (1 2) #(a b) #())"},
    // procedures
    {"(list (apply + 1 2 '(3 4)) (apply list '()) (map (lambda (x) (* x x)) '(1 2 3)) (map + '(1 2 3) '(10 20)))",
     "(10 () (1 4 9) (11 22))"},
    {"(let ((acc '())) (for-each (lambda (x y) (set! acc (cons (+ x y) acc))) '(1 2) '(10 20)) acc)", "(22 11)"},
    {"(let ((r (random 10))) (and (>= r 0) (< r 10)))", "#t"},
    // continuations
    {"(+ 1 (call/cc (lambda (k) (+ 10 (k 2)))))", "3"},
    {"(call-with-current-continuation (lambda (k) (for-each (lambda (x) (if (negative? x) (k x))) '(1 -2 3)) 'none))", "-2"},
    // re-entry: the saved continuation runs the rest of the let again
    {"(let ((k #f) (n 0)) (let ((v (call/cc (lambda (c) (set! k c) 0)))) (set! n (+ n 1)) (if (< v 3) (k (+ v 1)) (list v n))))",
     "(3 4)"},
    // arguments evaluated before a re-entry keep their values
    {"(let ((k #f) (count 0)) (let ((r (list 'a (call/cc (lambda (c) (set! k c) 1)) 'b))) (set! count (+ count 1)) (if (< count 3) (k (+ count 10)) r)))",
     "(a 12 b)"},
};

TEST_F(LumoTest, ExpressionsPrintTheirValues) {
  for (const Case &c : kValues) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(LumoTest, ExpressionsKeepTheirValuesWhenEveryAllocationCollects) {
  // Anything the machine or a primitive holds outside a root moves away.
  lumo::testing::setGcStress(ctx, true);
  for (const Case &c : kValues) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(LumoTest, RedefinedPrimitivesAreCalledAsRedefined) {
  EXPECT_EQ(run("(begin (define (f x) (+ x 1)) (f 1))"), "2");
  EXPECT_EQ(run("(begin (define saved +) (define (+ a b) (* a b 10)) (f 5))"), "50");
  EXPECT_EQ(run("(begin (set! + -) (f 5))"), "4");
  EXPECT_EQ(run("(begin (set! + saved) (f 5))"), "6");
  LUDefine(ctx, read("+"), eval("(lambda args 'host)"));
  EXPECT_EQ(run("(f 5)"), "host");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, DisplayWriteAndNewlinePrintToTheOutput) {
  eval("(begin (display \"a\\\"b\") (write \"a\\\"b\") (newline) (display #\\x) (write #\\x) (display '(1 \"s\" #\\c)))");
  EXPECT_EQ(output, "a\"b\"a\\\"b\"\nx#\\x(1 s c)");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, TailCallsRunInConstantSpace) {
  EXPECT_EQ(run("(let loop ((i 0)) (if (< i 3000000) (loop (+ i 1)) i))"), "3000000");
  EXPECT_EQ(run("(begin (define (ping n) (if (= n 0) 'done (pong (- n 1)))) (define (pong n) (ping n)) (ping 1000000))"), "done");
  EXPECT_EQ(run("(do ((i 0 (+ i 1))) ((= i 1000000) (cond ((= i 1000000) 'cond-tail))))"), "cond-tail");
  EXPECT_EQ(run("(let loop ((i 0)) (and #t (or #f (when #t (if (= i 1000000) i (loop (+ i 1)))))))"), "1000000");
  EXPECT_EQ(run("(begin (define (down n) (if (= n 0) 'done (apply down (list (- n 1))))) (down 1000000))"), "done");
  EXPECT_EQ(run("(let loop ((i 0)) (if (< i 1000000) (call/cc (lambda (k) (loop (+ i 1)))) i))"), "1000000");
  EXPECT_LT(lumo::testing::heapStats(ctx).spaceBytes, size_t(16) << 20);
}

TEST_F(LumoTest, DeepRecursionWorks) {
  EXPECT_EQ(run("(begin (define (count n) (if (= n 0) 0 (+ 1 (count (- n 1))))) (count 100000))"), "100000");
  EXPECT_EQ(run("(begin (define (build n) (if (= n 0) '() (cons n (build (- n 1))))) (length (build 100000)))"), "100000");
  EXPECT_EQ(run("(length (map (lambda (x) x) (vector->list (make-vector 200000 1))))"), "200000");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, DeeplyNestedDataPrintsAndCompares) {
  // a list nested 200000 deep, built at run time: printing and equal? must
  // not recurse on the C stack
  eval("(define (nest n) (let loop ((i 0) (x '())) (if (= i n) x (loop (+ i 1) (list x)))))");
  EXPECT_EQ(run("(equal? (nest 200000) (nest 200000))"), "#t");
  std::string printed = run("(nest 200000)");
  EXPECT_EQ(printed.size(), 400002u);
  EXPECT_EQ(printed.substr(0, 4), "((((");
}

struct ErrorCase {
  const char *expression;
  const char *message;
};

const ErrorCase kErrors[] = {
    {"(car 5)", "<string>:1: car: not a pair: 5"},
    {"undefined-thing", "<string>:1: unbound variable: undefined-thing"},
    {"(set! nowhere 1)", "<string>:1: set! of unbound variable: nowhere"},
    {"((lambda (x) x))", "<string>:1: wrong number of arguments to #<procedure>: expected 1, got 0"},
    {"(begin (define (two a b) a) (two 1))", "<string>:1: wrong number of arguments to two: expected 2, got 1"},
    {"(cons 1)", "<string>:1: wrong number of arguments to cons: expected 2, got 1"},
    {"(+ 1 \"2\")", "<string>:1: +: not a number: \"2\""},
    {"(5 3)", "<string>:1: not a procedure: 5"},
    {"(quotient 1 0)", "<string>:1: quotient: division by zero"},
    {"(vector-ref (vector 1) 1)", "<string>:1: vector-ref: index out of range: 1"},
    {"(string-ref \"\" 0)", "<string>:1: string-ref: index out of range: 0"},
    {"(substring \"abc\" 2 1)", "<string>:1: substring: end 1 before start 2"},
    {"(length '(1 . 2))", "<string>:1: length: not a proper list"},
    {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (length l))", "<string>:1: length: circular list"},
    {"(list-ref '(1) 3)", "<string>:1: list-ref: index 3 out of range"},
    {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (write-simple l))", "<string>:1: write-simple: more than 16 MB of text (circular data?)"},
    {"(apply + 1 2)", "<string>:1: apply: last argument is not a list: 2"},
    {"(error \"bad thing:\" 'x \"y\" 3)", "<string>:1: bad thing: x \"y\" 3"},
    {"(error \"two\\nlines\")", "<string>:1: two lines"},
    {"(letrec ((a b) (b 1)) a)", "<string>:1: variable b used before its definition"},
    {"(integer->char 55296)", "<string>:1: integer->char: not a Unicode scalar value: 55296"},
    {"(random 0)", "<string>:1: random: not a positive integer: 0"},
    {"(load \"no-such-file.lsc\")", "<string>:1: cannot open \"no-such-file.lsc\""},
    {"(if)", "<string>:1: bad syntax in if: wrong number of parts"},
    {"(lambda (x x) x)", "<string>:1: parameter x given twice"},
    {"(let ((1 2)) 1)", "<string>:1: a let variable must be a symbol, not 1"},
    {"()", "<string>:1: empty combination ()"},
    {",x", "<string>:1: unquote outside quasiquote"},
    {"(begin\n 1\n (car '()))", "<string>:3: car: not a pair: ()"},
    // inside map, the error is blamed on the script's nearest call
    {"(list (map car '(1 2)))", "<string>:1: car: not a pair: 1"},
};

TEST_F(LumoTest, ErrorsReachTheHandlerOnceWithLineAndTheContextGoesOn) {
  for (const ErrorCase &c : kErrors) {
    errors().clear();
    LUValue v = eval(c.expression);
    EXPECT_TRUE(isFalse(v)) << c.expression;
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.expression;
    errors().clear();
    EXPECT_EQ(run("(+ 1 2)"), "3") << "after " << c.expression;
    EXPECT_TRUE(errors().empty()) << errorText();
  }
}

TEST_F(LumoTest, ReaderErrorsGiveTheLine) {
  const ErrorCase cases[] = {
      {"(1 2", "<string>:1: unterminated list"},
      {"\n\n)", "<string>:3: unexpected ')'"},
      {"\"abc", "<string>:1: unterminated string"},
      {"(a . )", "<string>:1: unexpected ')'"},
      {"(a . b c)", "<string>:1: more than one datum after '.'"},
      {"#\\bogus", "<string>:1: unknown character #\\bogus"},
      {"#q", "<string>:1: unknown syntax #q"},
      {"\"\\q\"", "<string>:1: unknown escape \\q in a string"},
      {"#x1G", "<string>:1: bad number #x1G"},
      {"(1 ]", "<string>:1: ']' closes a list opened with '('"},
      {"   ; only a comment", "<string>:1: no datum in the text"},
      {"#| open", "<string>:1: unterminated block comment"},
  };
  for (const ErrorCase &c : cases) {
    errors().clear();
    EXPECT_TRUE(isFalse(read(c.expression))) << c.expression;
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.expression;
  }
  // a NUL byte inside the text is part of a symbol, not an end
  errors().clear();
  const char withNul[] = "(quote (a\0b c))";
  LUValue v = lumo::testing::evalAll(ctx, withNul, sizeof withNul - 1);
  EXPECT_EQ(lumo::testing::write(ctx, v), "(|a\\x0;b| c)");
  errors().clear();
  EXPECT_EQ(run("#| block #| nested |# |# #;(ignored) [list 1 #;2 3]"), "(1 3)");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, SourceNestedTooDeepIsAnError) {
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += "(+ 1 ";
  nested += "0" + std::string(100, ')');
  EXPECT_EQ(run(nested), "100");

  std::string deep(5000, '(');
  EXPECT_TRUE(isFalse(read(deep.c_str())));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: data nested too deep");
  // quotes nest through another path of the reader
  errors().clear();
  std::string quotes(100000, '\'');
  EXPECT_TRUE(isFalse(read((quotes + "a").c_str())));
  ASSERT_EQ(errors().size(), 1u);
  errors().clear();
  std::string comments;
  for (int i = 0; i < 50000; ++i) comments += "#;";
  EXPECT_TRUE(isFalse(read((comments + "a").c_str())));
  EXPECT_EQ(errors().size(), 1u);
  // an expression built at run time is checked when it is analysed
  errors().clear();
  EXPECT_EQ(run("(begin (define (deep n x) (if (= n 0) x (deep (- n 1) (list 'car x)))) 'ok)"), "ok");
  LUValue built = eval("(deep 5000 ''(1))");
  EXPECT_TRUE(isFalse(LUEval(ctx, built)));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: expression nested too deep");
}

// The machine computes the common primitives in place: at the edges of
// their operands' kinds, and once a global holds another primitive, what
// they give is still what the primitive called gives.
TEST_F(LumoTest, PrimitivesComputedInPlaceKeepTheirMeaning) {
  const Case cases[] = {
      {"(define (f a b) (list (+ a b) (- a b) (* a b) (< a b) (= a b)))", "#<unspecified>"},
      {"(f 4611686018427387903 1)", "(4611686018427387904 4611686018427387902 4611686018427387903 #f #f)"},
      {"(f -4611686018427387904 1)", "(-4611686018427387903 -4611686018427387905 -4611686018427387904 #t #f)"},
      {"(f 3037000500 3037000500)", "(6074001000 0 9223372037000250000 #f #t)"},
      {"(f 1 2.5)", "(3.5 -1.5 2.5 #t #f)"},
      {"(f +nan.0 +nan.0)", "(+nan.0 +nan.0 +nan.0 #f #f)"},
      {"(define (g p v) (list (car p) (cdr p) (vector-ref v 1) (null? p) (zero? (vector-ref v 0))))", "#<unspecified>"},
      {"(g '(1 . 2) (vector 0.0 'b))", "(1 2 b #f #t)"},
      {"(begin (set! + *) (set! car cdr) (set! zero? null?) (list (f 2 3) (g '(1 . 2) (vector '() 'b))))",
       "((6 -1 6 #t #f) (2 2 b #f #t))"},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.expression), c.printed) << c.expression;
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(isFalse(eval("(g '(1 . 2) (vector 0))")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("vector-ref"), std::string::npos) << errors()[0];
}

TEST_F(LumoTest, RunawayRecursionIsAnError) {
  LUValue v = eval("(begin (define (down n) (+ 1 (down (+ n 1)))) (down 0))");
  EXPECT_TRUE(isFalse(v));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: recursion too deep: more than 1000000 nested calls");
  errors().clear();
  EXPECT_EQ(run("(+ 1 2)"), "3");
  EXPECT_TRUE(errors().empty());
  // Caught like any other error, as often as it happens; a handler that
  // recurses without end in its turn ends the call.
  EXPECT_EQ(run("(begin (define (caught) (guard (e ((error-object? e) (error-object-message e))) (down 0)))"
                "(list (caught) (caught)))"),
            "(\"recursion too deep: more than 1000000 nested calls\" \"recursion too deep: more than 1000000 nested calls\")");
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(isFalse(eval("(with-exception-handler (lambda (e) (down 0)) (lambda () (down 0)))")));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<string>:1: recursion too deep: more than 1000000 nested calls");
}

}  // namespace
