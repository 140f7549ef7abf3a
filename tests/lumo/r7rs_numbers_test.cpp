// The numeric tower as a script author sees it: each expression with the
// value write prints for it, each faulty one with the line the handler gets.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lumo_fixture.h"
#include "numbers.h"

namespace {

// One row of the value table. The expression is evaluated by the interpreter and its written form
// is compared as text, so a row pins down both the value and the way it is printed: 5 and 5.0 are
// equal numbers but different results here.
struct Case {
  const char *expression;
  const char *printed;
};

// The rows run in order in one context, so a top-level define in one would still be in force for
// the rows after it; they bind their names with let or lambda instead. The helper fixnum-like?
// comes from SetUp. Its row tries 2^62 - 1, where adding and taking away 1 must give back the
// identical object, and then 2^62, where the recomputed number must be a different object of equal
// value.
const Case kValues[] = {
    // the reader's syntax, and printing that reads back
    {"'(1/3 -17 6/4 -0/5 #x-1F #o17 #b101 #xff/A #d10)", "(1/3 -17 3/2 0 -31 15 5 51/2 10)"},
    {"'(2.5 .5 -.5 1. 1e-3 1E3 1.5e-7 1e21 123.456 -0.0 100.0 1e400 1e-400)",
     "(2.5 0.5 -0.5 1.0 0.001 1000.0 1.5e-7 1e21 123.456 -0.0 100.0 +inf.0 0.0)"},
    {"'(+inf.0 -inf.0 +nan.0 -nan.0 +INF.0)", "(+inf.0 -inf.0 +nan.0 +nan.0 +inf.0)"},
    {"'(#e1.5 #e1e3 #e1.2e-3 #i3/4 #i5 #x#e1 #e#x10 #e-0.5)", "(3/2 1000 3/2500 0.75 5.0 1 16 -1/2)"},
    {"'(123456789012345678901234567890 -123456789012345678901234567890/2)",
     "(123456789012345678901234567890 -61728394506172839450617283945)"},
    {"'(0.1 0.30000000000000004 5e-324 1.7976931348623157e308 9007199254740993.0)",
     "(0.1 0.30000000000000004 5e-324 1.7976931348623157e308 9007199254740992.0)"},
    {"(map symbol? '(+ - ... 1+ -x .foo 1/2/3 +i 1e 1/2e2 i 1i +-i 1@ #t))", "(#t #t #t #t #t #t #t #f #t #t #t #t #t #t #f)"},
    // fixnums overflow into bignums and come back
    {"(list (+ 4611686018427387903 1) (- -4611686018427387904) (* 3037000500 3037000500))",
     "(4611686018427387904 4611686018427387904 9223372037000250000)"},
    {"(list (quotient -4611686018427387904 -1) (- (+ 4611686018427387903 1) 1) (abs -4611686018427387904))",
     "(4611686018427387904 4611686018427387903 4611686018427387904)"},
    {"(let ((n (- (expt 2 62) 1))) (list (fixnum-like? n) (fixnum-like? (+ n 1))))", "(#t #f)"},
    {"(let f ((n 30) (acc 1)) (if (= n 0) acc (f (- n 1) (* acc n))))", "265252859812191058636308480000000"},
    {"(list (expt 2 100) (- (expt 2 64)) (* (expt 10 20) (- (expt 10 20))))",
     "(1267650600228229401496703205376 -18446744073709551616 -10000000000000000000000000000000000000000)"},
    {"(list (- (expt 2 100) (expt 2 100)) (+ (expt 2 100) (- 1 (expt 2 100))))", "(0 1)"},
    {"(list (* (- (expt 2 64)) -3) (* 5 (expt 2 100)) (* (expt 2 64) 0) (* -1 (expt 2 64)) (* (- (expt 2 64) 1) 4294967295))",
     "(55340232221128654848 6338253001141147007483516026880 0 -18446744073709551616 79228162495817593515539431425)"},
    // division of bignums
    {"(list (quotient (expt 10 30) (expt 10 15)) (remainder (expt 2 100) 7) (modulo (- (expt 2 100)) 7))",
     "(1000000000000000 2 5)"},
    {"(list (quotient (- (expt 2 128) 1) (+ (expt 2 64) 1)) (remainder (- (expt 2 128) 1) (+ (expt 2 64) 1)))",
     "(18446744073709551615 0)"},
    {"(let loop ((i 1) (ok #t))"
     "  (if (= i 60) ok"
     "      (let* ((a (- (* (expt 3 (* 7 i)) (expt 2 (* 5 i))) i)) (b (+ (expt 7 i) (* i (expt 2 (* 3 i))) 1))"
     "             (q (quotient a b)) (r (remainder a b)) (m (modulo (- a) b)))"
     "        (loop (+ i 1) (and ok (= a (+ (* q b) r)) (< -1 r b) (<= 0 m) (< m b) (= 0 (modulo (+ m r) b)))))))",
     "#t"},
    {"(list (gcd (expt 2 100) (expt 6 50)) (gcd -12 18) (gcd) (lcm 4 -6) (lcm) (lcm 0 5) (gcd 12.0 18))",
     "(1125899906842624 6 0 12 1 0 6.0)"},
    // long products, quotients and radix conversion: the fast algorithms
    // checked against residues taken by single-limb division, and digits
    {"(let* ((a (- (expt 3 100000) 12345)) (b (+ (expt 7 20000) 1)) (p (* a b)) (q (quotient a b)) (r (remainder a b))"
     "       (s (number->string a)))"
     "  (list (= (modulo p 1000003) (modulo (* (modulo a 1000003) (modulo b 1000003)) 1000003)) (modulo p 999999937)"
     "        (= a (+ (* q b) r)) (< -1 r b) (string-length s) (substring s 0 12) (= a (string->number s))"
     "        (= q (string->number (number->string q 16) 16)) (modulo q 999999937)))",
     "(#t 462447777 #t #t 47713 \"133497141423\" #t #t 851755016)"},
    {"(let loop ((k 30) (ok #t))"
     "  (if (> k 3000) ok"
     "      (let* ((a (- (expt 3 (* 19 k)) k)) (b (+ (expt 2 (* 16 k)) (* k k))) (p (* a b))"
     "             (q (quotient p (- b 1))) (r (remainder p (- b 1))))"
     "        (loop (+ k 97) (and ok (= (modulo p 65521) (modulo (* (modulo a 65521) (modulo b 65521)) 65521))"
     "                            (= p (+ (* q (- b 1)) r)) (< -1 r (- b 1)) (= p (string->number (number->string p))))))))",
     "#t"},
    {"(list (exact->inexact 12345678901234567890) 1e22 1e23 123456789012345680000.0 -4.35e-5 (exact->inexact 1/3))",
     "(12345678901234567000.0 1e22 1e23 123456789012345680000.0 -4.35e-5 0.3333333333333333)"},
    // complex numbers: the syntax, exact and inexact parts, (scheme complex)
    {"'(3+4i -i +i 1.5-2i +inf.0i 1@0 #e1.5+2i #i1+i 1-inf.0i #x10+ai 1e21+1e-7i 1/2-3/4i +2i 1+0i 1+0.0i)",
     "(3+4i -i +i 1.5-2.0i 0.0+inf.0i 1 3/2+2i 1.0+1.0i 1.0-inf.0i 16+10i 1e21+1e-7i 1/2-3/4i +2i 1 1.0+0.0i)"},
    {"(list (* 3+4i 3-4i) (/ 1+2i 3+4i) (+ 1+i 1.0) (- +i) (square +i) (expt +i 2) (expt 1+i -2) (+ 1/2+i 1/2-i))",
     "(25 11/25+2/25i 2.0+1.0i -i -1 -1 -1/2i 1)"},
    {"(list (sqrt -4) (sqrt -1/9) (sqrt -3-4i) (sqrt +2i) (sqrt -2.0) (magnitude 3+4i) (magnitude 1+i) (angle +i) (angle -1))",
     "(+2i +1/3i 1-2i 1+i 0.0+1.4142135623730951i 5 1.4142135623730951 1.5707963267948966 3.141592653589793)"},
    {"(list (log -1) (asin 2) (acos 2) (atan +2i) (exp +3.141592653589793i) (expt -8 1/3) (expt 2 +i))",
     "(0.0+3.141592653589793i 1.5707963267948966-1.3169578969248166i 0.0+1.3169578969248166i "
     "1.5707963267948966+0.5493061443340549i -1.0+1.2246467991473532e-16i 1.0+1.732050807568877i "
     "0.7692389013639721+0.6389612763136348i)"},
    {"(let ((z -1+2i) (x 2.5))"
     " (list (make-rectangular 1 2) (make-rectangular 1.5 0) (make-rectangular 1 0.0) (make-polar 2 0) (real-part z)"
     " (imag-part z) (imag-part x) (exact 1.5+2.5i) (inexact 1/2+i) (number->string 1/2-3/4i 2) (string->number \"-2.5+i\")"
     " (string->number \"2i\" 30) (string->number \"1+ii\" 30)))",
     "(1+2i 1.5 1.0+0.0i 2 -1 2 0 3/2+5/2i 0.5+1.0i \"1/10-11/100i\" -2.5+1.0i 78 1+18i)"},
    {"(list (complex? 1+i) (real? 1+i) (real? 1.5) (rational? 1+i) (integer? 2+0i) (exact? 1+2i) (inexact? 1.0+2i)"
     " (= 1+2i 1+2i 1.0+2.0i) (= 1+2i 1-2i) (eqv? 1+2i 1+2i) (eqv? 1+2i 1.0+2.0i) (equal? '(1+i) '(1+i)) (zero? 0.0+0.0i)"
     " (nan? +nan.0+i) (infinite? 1-inf.0i) (finite? 1+i))",
     "(#t #f #t #f #t #t #t #t #f #t #f #t #t #t #t #t)"},
    // rationals
    {"(list (/ 1 3) (/ 6 4) (/ 6 3) (/ -1 2) (/ 1 -2) (/ 2) (/ 0.5) (/ 12 2 3))", "(1/3 3/2 2 -1/2 -1/2 1/2 2.0 2)"},
    // the least fixnum over a negative: the numerator leaves the range
    {"(list (/ -4611686018427387904 -3) (/ -4611686018427387904 3) (/ 4611686018427387903 -2) (/ 0 -5) (exact->inexact 9007199254740993/3))",
     "(4611686018427387904/3 -4611686018427387904/3 -4611686018427387903/2 0 3002399751580331.0)"},
    {"(list (* 3.0 (/ 7 120)) (exact->inexact -2/3) (+ 0.5 1/3))", "(0.175 -0.6666666666666666 0.8333333333333333)"},
    {"(list (+ 1/2 1/3) (- 1/2 1/2) (* 2/3 3/2) (/ 1/2 1/4) (+ 1/2 1) (* 1/3 0.5))", "(5/6 0 1 2 3/2 0.16666666666666666)"},
    {"(list (numerator 6/4) (denominator 6/4) (numerator 5) (denominator 5) (numerator 0.5) (denominator 0.5))",
     "(3 2 5 1 1.0 2.0)"},
    {"(list (+ (expt 2 70) 1/3) (* (/ (expt 2 70) 3) 3))", "(3541774862152233910273/3 1180591620717411303424)"},
    // inexact arithmetic and contagion
    {"(list (+ 0.1 0.2) (- 1/2 0.5) (* 1.5 2) (/ 1 2.0) (/ 1.0 0.0) (/ -1 0.0) (- 0.0))",
     "(0.30000000000000004 0.0 3.0 0.5 +inf.0 -inf.0 -0.0)"},
    {"(list (max 1 2.0) (min 1 2.0) (max 1/2 1/3) (min (expt 2 70) 3) (max +nan.0 1))", "(2.0 1.0 1/2 3 +nan.0)"},
    {"(list (abs -5) (abs -1/2) (abs -2.5) (abs (- (expt 2 70))) (magnitude -5))",
     "(5 1/2 2.5 1180591620717411303424 5)"},
    // comparison is exact across exactness, and false with a NaN
    {"(list (= 1 1.0) (< 1/3 0.3334) (= 9007199254740993 9007199254740992.0) (< 9007199254740992.0 9007199254740993))",
     "(#t #t #f #t)"},
    {"(list (= +nan.0 +nan.0) (< 1 +nan.0) (> +inf.0 (expt 10 400)) (< -inf.0 (- (expt 10 400))) (= 1/2 0.5))",
     "(#f #f #t #t #t)"},
    {"(list (< 1 2 3) (< 1 3 2) (= 1 1 1.0) (>= 3 3 2) (<= 1/2 1/2 2/3) (> (expt 2 80) (expt 2 79)))",
     "(#t #f #t #t #t #t)"},
    // predicates
    {"(map (lambda (x) (list (number? x) (rational? x) (integer? x) (exact? x) (exact-integer? x)))"
     " (list 1 (expt 2 70) 1/2 2.0 2.5 +inf.0 +nan.0))",
     "((#t #t #t #t #t) (#t #t #t #t #t) (#t #t #f #t #f) (#t #t #t #f #f) (#t #t #f #f #f) (#t #f #f #f #f) (#t #f #f #f #f))"},
    {"(list (complex? 1) (real? 1.5) (number? 'a) (integer? \"1\") (rational? 'x) (exact-integer? 'x))",
     "(#t #t #f #f #f #f)"},
    {"(list (nan? +nan.0) (nan? 1) (infinite? -inf.0) (infinite? 1e308) (finite? 1e308) (finite? +inf.0) (finite? 1/2))",
     "(#t #f #t #f #t #f #t)"},
    {"(list (zero? 0.0) (zero? -0.0) (positive? 1/2) (negative? (- (expt 2 70))) (positive? +nan.0) (odd? (+ (expt 2 70) 1)) (even? 4.0))",
     "(#t #t #t #t #f #t #t)"},
    // rounding: halves go to the even neighbour
    {"(list (floor -3.5) (ceiling -3.5) (round -3.5) (round 2.5) (round 3.7) (truncate -3.7) (round -0.5))",
     "(-4.0 -3.0 -4.0 2.0 4.0 -3.0 -0.0)"},
    {"(list (round 7/2) (round 5/2) (round -5/2) (round 1/3) (round -2/3) (floor -7/2) (ceiling 7/2) (truncate -7/2) (floor 5))",
     "(4 2 -2 0 -1 -4 4 -3 5)"},
    // integer division in its flavours
    {"(list (quotient 17 -5) (remainder 17 -5) (modulo 17 -5) (modulo -17 5) (floor-quotient -7 2) (floor-remainder -7 2)"
     " (truncate-quotient -7 2) (truncate-remainder -7 2))",
     "(-3 2 -3 3 -4 1 -3 -1)"},
    {"(list (quotient 7.0 2) (remainder -7.0 2) (modulo -7.0 2) (floor-quotient -7 2.0))", "(3.0 -1.0 1.0 -4.0)"},
    {"(list (call-with-values (lambda () (floor/ -7 2)) list) (call-with-values (lambda () (truncate/ -7 2)) list)"
     " (call-with-values (lambda () (exact-integer-sqrt 17)) list)"
     " (call-with-values (lambda () (exact-integer-sqrt (expt 10 41))) (lambda (s r) (< (* s s) (expt 10 41) (* (+ s 1) (+ s 1))))))",
     "((-4 1) (-3 -1) (4 1) #t)"},
    // exactness
    {"(list (exact 2.5) (exact 0.1) (exact 1e20) (exact -0.0) (inexact 1/3) (inexact->exact 0.25) (exact->inexact 1/8))",
     "(5/2 3602879701896397/36028797018963968 100000000000000000000 0 0.3333333333333333 1/4 0.125)"},
    // conversion to a double rounds once, to the nearest, ties to even, subnormals too
    {"(list (inexact (expt 10 400)) (inexact (/ (expt 10 400) (+ (expt 10 399) 1))) (inexact (+ (expt 2 53) 1))"
     " (inexact (+ (expt 2 53) 3)) (inexact (/ 1 (expt 2 1074))) (inexact (/ 1 (expt 2 1075)))"
     " (inexact (/ 3 (expt 2 1076))) (inexact (- (expt 2 1024) (expt 2 970))) (inexact (- (expt 2 1024) (expt 2 971))))",
     "(+inf.0 10.0 9007199254740992.0 9007199254740996.0 5e-324 0.0 5e-324 +inf.0 1.7976931348623157e308)"},
    // powers, roots and the transcendental functions
    {"(list (expt 2 10) (expt 2 -2) (expt 2/3 3) (expt -2 3) (expt 2.0 3) (expt 4 0.5) (expt 0 0) (expt 0.0 0) (expt 0 2.5)"
     " (expt -1 (expt 10 30)) (expt 1 -5))",
     "(1024 1/4 8/27 -8 8.0 2.0 1 1.0 0 1 1)"},
    {"(list (sqrt 16) (sqrt 1/4) (sqrt 2) (sqrt 16.0) (sqrt (expt 10 40)) (sqrt (+ (expt 10 400) 1)) (sqrt 8/9) (square 1/2) (square -3.0))",
     "(4 1/2 1.4142135623730951 4.0 100000000000000000000 1e200 0.9428090415820634 1/4 9.0)"},
    {"(list (exp 0) (exp 1) (log 1) (sin 0) (cos 0) (atan 1 1) (atan 1) (atan 0 1) (atan 0 -1) (acos 1) (round (log (expt 10 400))))",
     "(1 2.718281828459045 0 0 1.0 0.7853981633974483 0.7853981633974483 0 3.141592653589793 0.0 921.0)"},
    {"(list (exact (round (* 1000 (log 100 10)))) (exact (round (* 1000 (asin 1)))) (log 0.0) (exp -inf.0))",
     "(2000 1571 -inf.0 0.0)"},
    {"(list (rationalize (exact .3) 1/10) (rationalize .3 1/10) (rationalize 1/3 0) (rationalize -3/10 1/10) (rationalize 1/4 1/4))",
     "(1/3 0.3333333333333333 1/3 -1/3 0)"},
    {"(let ((x 2.5) (n 3)) (list (real-part x) (imag-part n) (angle -1) (angle 1) (angle 2.0) (make-rectangular 1.5 0) (make-polar 2 0)))",
     "(2.5 0 3.141592653589793 0 0.0 1.5 2)"},
    // number->string and string->number, radix and syntax
    {"(list (number->string 1/3 2) (number->string (expt 2 70) 16) (number->string -255 16) (number->string 3.0)"
     " (number->string 1e-10) (number->string (- (expt 36 3) 1) 36))",
     "(\"1/11\" \"400000000000000000\" \"-ff\" \"3.0\" \"1e-10\" \"zzz\")"},
    {"(map string->number '(\"#xff\" \"1e2\" \"abc\" \"1/0\" \"-\" \"+inf.0\" \"#b102\" \".\" \"1e\" \"#e1.2e-3\" \"1/2\" \"-nan.0\" \"#e+inf.0\" \"#x1.5\" \"\"))",
     "(255 100.0 #f #f #f +inf.0 #f #f #f 3/2500 1/2 +nan.0 #f #f #f)"},
    {"(list (string->number \"101\" 2) (string->number \"ff\" 16) (string->number \"#d10\" 16) (string->number \"7/10\" 8)"
     " (string->number \"123456789012345678901234567890\"))",
     "(5 255 10 7/8 123456789012345678901234567890)"},
    // every double printed reads back as the same double
    {"(let loop ((i 1) (x 1.0) (ok #t))"
     "  (if (= i 2000) ok"
     "      (let ((y (* x (/ (+ i 7.0) (+ i 3)))) (z (/ 1 (* i 3.0))) (w (* (/ i 7.0) 1e-310)))"
     "        (loop (+ i 1) (if (> y 1e300) 1e-300 y)"
     "              (and ok (= y (string->number (number->string y))) (= z (string->number (number->string z)))"
     "                   (eqv? w (string->number (number->string w))))))))",
     "#t"},
    // eqv? and equal? on numbers
    {"(list (eqv? 2.0 2) (eqv? (expt 2 100) (expt 2 100)) (eqv? 1/2 (/ 2 4)) (eqv? 0.0 -0.0) (eqv? +nan.0 +nan.0)"
     " (eqv? 1.5 1.5) (eq? 'a 'a) (equal? (list (expt 2 80) 1.5 2/3) (list (expt 2 80) 1.5 2/3)) (equal? 2 2.0))",
     "(#f #t #t #f #t #t #t #t #f)"},
    {"(list (memv 1.5 '(1 1.5 2)) (assv (expt 2 70) (list (cons (expt 2 70) 'big))) (case (* 1/2 4) ((2) 'two) (else 'no)))",
     "((1.5 2) (1180591620717411303424 . big) two)"},
};

class NumbersTest : public LumoTest {
 protected:
  // Adds the Scheme helper that the value table calls. The base fixture goes first because eval
  // needs the context it prepares.
  void SetUp() override {
    LumoTest::SetUp();
    // an exact integer that is a fixnum keeps its identity: eq? to itself computed anew
    eval("(define (fixnum-like? n) (eq? n (- (+ n 1) 1)))");
    // A fatal failure here keeps the test body from running, so a broken helper is reported once
    // and not as a wrong value in the table. It returns from this function alone: a derived SetUp
    // that called it carries on with its next statement.
    ASSERT_TRUE(errors().empty()) << errorText();
  }
};

// The checks do not abort the loop, so one run reports each row that differs. Clearing the
// collected errors after a row keeps its message from being counted against the next one.
TEST_F(NumbersTest, ExpressionsPrintTheirValues) {
  for (const Case &c : kValues) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression;
    EXPECT_TRUE(errors().empty()) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

// A faulty expression with the full line the error handler receives. The line starts with the
// source name and line number, which for these one-line strings is "<string>:1: ".
struct ErrorCase {
  const char *expression;
  const char *message;
};

// Each row must produce exactly one message. Where a procedure takes several arguments the message
// names the offending one: (< 1 2 'b) passes its first comparison and then reports b. For a
// complex argument it can be just the offending part, as +inf.0 for +inf.0+i. The row (expt 2
// (expt 10 10)) asks for a number of 10^10 + 1 bits, far over the 67108864 in its message.
const ErrorCase kErrors[] = {
    {"(+ 'a 1)", "<string>:1: +: not a number: a"},
    {"(< 1 2 'b)", "<string>:1: <: not a number: b"},
    {"(* 1.5 \"2\")", "<string>:1: *: not a number: \"2\""},
    {"(/ 1 0)", "<string>:1: /: division by zero"},
    {"(/ 1.5 0)", "<string>:1: /: division by zero"},
    {"(/ (expt 2 100) 0)", "<string>:1: /: division by zero"},
    {"(quotient (expt 2 100) 0)", "<string>:1: quotient: division by zero"},
    {"(modulo 5 0.0)", "<string>:1: modulo: division by zero"},
    {"(modulo 1.5 1)", "<string>:1: modulo: not an integer: 1.5"},
    {"(even? 1/2)", "<string>:1: even?: not an integer: 1/2"},
    {"(exact +inf.0)", "<string>:1: exact: no exact number for +inf.0"},
    {"(exact +nan.0)", "<string>:1: exact: no exact number for +nan.0"},
    {"(expt 0 -1)", "<string>:1: expt: division by zero"},
    {"(< 1 +i)", "<string>:1: <: not a real number: +i"},
    {"(abs 1+2i)", "<string>:1: abs: not a real number: 1+2i"},
    {"(/ 1+i 0)", "<string>:1: /: division by zero"},
    {"(even? +2i)", "<string>:1: even?: not an integer: +2i"},
    {"(make-rectangular 1+i 2)", "<string>:1: make-rectangular: not a real number: 1+i"},
    {"(atan +i 1)", "<string>:1: atan: not a real number: +i"},
    {"(exact +inf.0+i)", "<string>:1: exact: no exact number for +inf.0"},
    {"(number->string 1.0+i 2)", "<string>:1: number->string: an inexact number is written in radix 10 only"},
    {"(expt 2 (expt 10 10))", "<string>:1: number too large: more than 67108864 bits"},
    {"(exact-integer-sqrt -1)", "<string>:1: exact-integer-sqrt: not an exact non-negative integer: -1"},
    {"(number->string 1.5 2)", "<string>:1: number->string: an inexact number is written in radix 10 only"},
    {"(string->number \"1\" 37)", "<string>:1: string->number: bad radix 37"},
    {"(numerator +inf.0)", "<string>:1: numerator: not a rational number: +inf.0"},
};

// An error has two visible effects, a false result from eval and one collected message. The small
// sum afterwards, 1/2 + 1/2 = 1, is run in the same context to show that evaluation still works
// after the failure.
TEST_F(NumbersTest, ErrorsNameTheProcedureAndTheContextGoesOn) {
  for (const ErrorCase &c : kErrors) {
    errors().clear();
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    // The count is asserted, not merely expected, because the next statement indexes the first
    // message.
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.expression;
    errors().clear();
    EXPECT_EQ(run("(+ 1/2 1/2)"), "1") << "after " << c.expression;
  }
}

// These texts go through read, so nothing is evaluated. The reader must answer with an error that
// quotes the whole token, prefixes included. The same malformed text is no error for
// string->number: the value table expects #f there for #e+inf.0 and #x1.5.
TEST_F(NumbersTest, BadNumberSyntaxIsAReaderError) {
  for (const char *text : {"#e+inf.0", "#x1.5", "#e#e1", "#x#o1", "#b2", "#i1/0", "#e1e100000000"}) {
    errors().clear();
    EXPECT_TRUE(isFalse(read(text))) << text;
    ASSERT_EQ(errors().size(), 1u) << text << "\n" << errorText();
    EXPECT_EQ(errors()[0], std::string("<string>:1: bad number ") + text);
  }
}

// The fast algorithms (Karatsuba, the transforms, Barrett division, radix
// conversion in the radix's own arithmetic) against plain schoolbook ones,
// on random numbers of both signs, all-ones numbers (the most carries) and
// powers of two, with sizes on each side of the thresholds and well above.
namespace reference {

using Limbs = std::vector<uint32_t>;  // a magnitude, least significant first

// Brings a magnitude to its one canonical form: no zero limb at the top, and zero as the empty
// vector. Comparing two magnitudes with == and the size test in less both depend on this form.
void trim(Limbs &a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// Schoolbook product, one row for each limb of a, with time proportional to the product of the two
// sizes. An empty operand, which is zero, leaves nothing but zero limbs, and trimming turns them
// into the empty vector.
Limbs multiply(const Limbs &a, const Limbs &b) {
  Limbs r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      // The sum cannot overflow 64 bits. At worst it is (2^32 - 1)^2 for the product plus 2^32 - 1
      // for the old limb and the same for the carry, which makes exactly 2^64 - 1.
      carry += uint64_t(a[i]) * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    // Plain assignment is enough, since the earlier rows reached no further than the limb below
    // this one.
    r[i + b.size()] = static_cast<uint32_t>(carry);
  }
  trim(r);
  return r;
}

// The result has one limb more than the longer operand to take the last carry, and trimming drops
// it when it stays zero. Positions past the end of the shorter operand count as zero.
Limbs add(const Limbs &a, const Limbs &b) {
  Limbs r(std::max(a.size(), b.size()) + 1, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    carry += uint64_t(i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  trim(r);
  return r;
}

// Both operands must be trimmed, because a longer magnitude is taken to be the greater one without
// looking at its limbs. For equal sizes the highest differing limb decides, and equal numbers give
// false.
bool less(const Limbs &a, const Limbs &b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

// The digits, by repeated division by the largest power of radix in a limb.
std::string text(Limbs a, bool negative, int radix) {
  // After the loop chunk is radix to the power perChunk, the largest such power that fits in 32
  // bits: 10^9 with 9 digits for radix 10, but 16^7 with 7 digits for radix 16, as 16^8 is already
  // 2^32. The radix must be at least 2, or the loop would not end, and at most 36, the number of
  // digit characters.
  uint32_t chunk = 1;
  int perChunk = 0;
  while (uint64_t(chunk) * radix <= 0xffffffffu) {
    chunk *= radix;
    ++perChunk;
  }
  std::string reversed;
  while (!a.empty()) {
    // Divides the number by chunk in place, from the top limb down. Since rest stays below chunk,
    // each partial quotient is below 2^32 and fits its limb. What is left in rest at the end is
    // the value of the next perChunk digits, lowest first.
    uint64_t rest = 0;
    for (size_t i = a.size(); i-- > 0;) {
      uint64_t cur = (rest << 32) | a[i];
      a[i] = static_cast<uint32_t>(cur / chunk);
      rest = cur % chunk;
    }
    trim(a);
    // While limbs remain, a chunk gives its full count of digits, zeros included; the topmost
    // chunk stops when rest runs out, so no leading zeros appear. For 10^9 in radix 10 the first
    // pass leaves rest 0 and the limb 1, which gives nine zeros, and the second gives a single 1.
    for (int k = 0; k < perChunk && (rest || !a.empty()); ++k, rest /= radix)
      reversed += "0123456789abcdefghijklmnopqrstuvwxyz"[rest % radix];
  }
  // Zero never enters the loop and gets its digit here. The sign is appended last because the text
  // is still back to front.
  if (reversed.empty()) reversed = "0";
  if (negative) reversed += '-';
  return std::string(reversed.rbegin(), reversed.rend());
}

// Reads unsigned hexadecimal with lower-case letters, so a caller strips the minus sign first.
// Eight digits fill a limb, counted from the end of the text: in "100000000" the leading 1 has k =
// 8 and lands in the lowest bits of the second limb. The text "0" becomes the empty vector.
Limbs fromHex(const std::string &s) {
  Limbs r((s.size() + 7) / 8, 0);
  for (size_t k = 0; k < s.size(); ++k) {
    char ch = s[s.size() - 1 - k];
    uint32_t digit = ch <= '9' ? uint32_t(ch - '0') : uint32_t(ch - 'a' + 10);
    r[k / 8] |= digit << (4 * (k % 8));
  }
  trim(r);
  return r;
}

}  // namespace reference

// Runs the long-number tests once for each transform setting, given as the test parameter. The
// setting is made by a function that takes no context, so TearDown puts it back to 0 itself and
// does not count on the context's end to undo it.
class LongArithmeticTest : public NumbersTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    NumbersTest::SetUp();
    lumo::useTransforms(GetParam());
  }
  void TearDown() override {
    lumo::useTransforms(0);
    NumbersTest::TearDown();
  }
};

// With each kind of transform the host has: the 64-bit ones, the 32-bit
// ones that i686 and wasm32 run, and those with AVX2 (on a 32-bit host all
// three are the 32-bit ones).
INSTANTIATE_TEST_SUITE_P(Transforms, LongArithmeticTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                           // The returned text becomes the last part of the test's name, and names
                           // within a suite must be unique. Values other than 1 and 2 come out as
                           // "Vectors", so a fourth value in the list needs a name of its own
                           // here.
                           return info.param == 1 ? "Wide" : info.param == 2 ? "Narrow" : "Vectors";
                         });

// The interpreter multiplies, prints, reads back and divides, and the reference code judges the
// results. The product is compared digit for digit with the schoolbook one. The quotient and
// remainder have no reference division; they are checked by the properties that determine them: a
// = q b + r, the size of r, and the signs.
TEST_P(LongArithmeticTest, AgreesWithSchoolbook) {
  using reference::Limbs;
  // With a fixed seed this generator gives the same sequence on each run, so a failure can be
  // repeated and each transform setting gets the same operands. Adding or reordering draws changes
  // the operands that come after.
  std::mt19937 random(20240601);
  // Makes a magnitude of exactly the given number of limbs, which must be at least 1. Shape 0 is
  // random, 1 is all ones, and 2 is a one in the top limb over zeros, so 2^32 for two limbs. The
  // top limb is never zero, so the result is already trimmed and can serve as a divisor.
  auto number = [&](size_t limbs, int shape) {
    Limbs a(limbs);
    for (uint32_t &limb : a) limb = shape == 0 ? static_cast<uint32_t>(random()) : shape == 1 ? 0xffffffffu : 0;
    if (shape == 2) a.back() = 1;   // a power of two
    if (a.back() == 0) a.back() = 1;
    return a;
  };
  // Sizes in limbs around Karatsuba's (40), Barrett's (60), the leaves and
  // products of radix conversion (13 to 15 limbs and twice that, 40 limbs
  // of the radix), the transforms' (120 on 64-bit hosts, 300 elsewhere)
  // and the 64-bit ones' cache-sized blocks (8192), and beyond.
  const size_t sizes[] = {1, 2, 13, 15, 28, 31, 39, 40, 41, 59, 61, 119, 121, 299, 301, 1000, 2100, 4500, 8300};
  // The round number modulo 6 picks the entry, so that divisor has to follow the length of this
  // list.
  const int radixes[] = {10, 16, 2, 8, 7, 36};
  int round = 0;
  for (size_t na : sizes) {
    // Each size meets an operand of its own size, for balanced products, and one size drawn at
    // random, for uneven ones. The 19 sizes make 38 rounds.
    for (size_t nb : {na, sizes[random() % (sizeof sizes / sizeof sizes[0])]}) {
      ++round;
      // The bound still admits 2100 by 4500 limbs. For 4500 by 4500, or 8300 by 2100, the second
      // operand is cut to 130 limbs while the first keeps its full size.
      if (na * nb > 2100 * 4500) nb = 130;  // the reference is quadratic
      // The shape of a changes each round and that of b each three rounds, so the three shapes of
      // a meet both random and all-ones values of b. Rounds 3 to 5, for instance, pair a random
      // number, all ones and a power of two with an all-ones b.
      Limbs a = number(na, round % 3), b = number(nb, (round / 3) % 3 == 1 ? 1 : 0);
      // Odd rounds make a negative and each fifth round makes b negative; in round 5 both are, and
      // the product is positive.
      bool negA = round % 2, negB = round % 5 == 0;
      int radix = radixes[round % 6];
      // The operands are written in hexadecimal whatever the radix of the round, so that radix is
      // used just for the product's text and its way back. A minus sign follows the #x prefix, as
      // in #x-1f.
      std::string ta = reference::text(a, negA, 16), tb = reference::text(b, negB, 16);
      std::string expression = "(let* ((a #x" + ta + ") (b #x" + tb + ") (p (* a b)) (text (number->string p " +
                               std::to_string(radix) + ")))"
                               " (list text (= p (string->number text " + std::to_string(radix) + "))"
                               " (number->string (quotient a b) 16) (number->string (remainder a b) 16)))";
      Limbs product = reference::multiply(a, b);
      std::string printed = run(expression);
      // Stops before the printed text is cut up below, which relies on a complete result list.
      ASSERT_TRUE(errors().empty()) << errorText();
      // The expected beginning of the list runs through the opening quote of the quotient, so its
      // length is also the position where the quotient's digits start.
      std::string expected = "(\"" + reference::text(product, negA != negB, radix) + "\" #t \"";
      ASSERT_EQ(printed.compare(0, expected.size(), expected), 0)
          << na << " by " << nb << " limbs, radix " << radix << ": " << printed.substr(0, 200);
      // a = q b + r, |r| < |b|, q of the sign of a b and r of a's.
      size_t qEnd = printed.find('"', expected.size());
      std::string q = printed.substr(expected.size(), qEnd - expected.size());
      // From the closing quote of the quotient, three characters on is the first digit of the
      // remainder, and the text ends with a quote and a parenthesis. If the rest is `" "1f")`,
      // seven characters from qEnd = 0, this takes two characters from position 3, which is 1f.
      std::string r = printed.substr(qEnd + 3, printed.size() - qEnd - 5);
      bool negQ = q[0] == '-', negR = r[0] == '-';
      Limbs qm = reference::fromHex(negQ ? q.substr(1) : q), rm = reference::fromHex(negR ? r.substr(1) : r);
      // The identity holds for the magnitudes alone because division truncates and r has the sign
      // of a: -7 by 2 gives -3 and -1, and 7 = 3 * 2 + 1. Both sides are trimmed, so == compares
      // the numbers.
      EXPECT_EQ(reference::add(reference::multiply(qm, b), rm), a) << na << " by " << nb << " limbs";
      // Without this bound a quotient that is too small with a remainder that is too large would
      // still satisfy the identity.
      EXPECT_TRUE(reference::less(rm, b)) << na << " by " << nb << " limbs";
      // Zero is printed without a sign, so signs are compared just for nonzero results. A quotient
      // is zero whenever a is the smaller magnitude, and an exact division leaves a zero
      // remainder.
      if (!qm.empty()) {
        EXPECT_EQ(negQ, negA != negB);
      }
      if (!rm.empty()) {
        EXPECT_EQ(negR, negA);
      }
    }
  }
}

// The expected digits follow from the radix alone, with no reference arithmetic: radix^d is a one
// and d zeros, and 1 - radix^d is a minus sign and d times the highest digit. For radix 10 and d =
// 1 the list is ("10" "-9" #t #t). The two last items read the power and the number just below it
// back.
TEST_P(LongArithmeticTest, PowersOfTheRadixPrintAndReadAsOneAndZeros) {
  // digits: on each side of a leaf, of a limb's chunk, and of the products'
  // thresholds, in each radix's own arithmetic.
  for (int radix : {10, 2, 16, 8, 7, 36, 3}) {
    // Several lengths come in pairs about a boundary: 10^9 and 2^31 are the largest powers of 10
    // and 2 below 2^32, hence 9 and 10, 31 and 32.
    for (int digits : {1, 9, 10, 31, 32, 144, 145, 300, 307, 2000, 9600, 9700, 40000}) {
      std::string r = std::to_string(radix), d = std::to_string(digits);
      std::string expression = "(let ((p (expt " + r + " " + d + ")))"
                               " (list (number->string p " + r + ") (number->string (- 1 p) " + r + ")"
                               " (= p (string->number (number->string p " + r + ") " + r + "))"
                               " (= (- p 1) (string->number (number->string (- p 1) " + r + ") " + r + "))))";
      // The digit of value radix - 1, such as 9 for radix 10 and z for radix 36.
      char top = "0123456789abcdefghijklmnopqrstuvwxyz"[radix - 1];
      std::string expected = "(\"1" + std::string(digits, '0') + "\" \"-" + std::string(digits, top) + "\" #t #t)";
      EXPECT_EQ(run(expression), expected) << radix << "^" << digits;
      EXPECT_TRUE(errors().empty()) << errorText();
      errors().clear();
    }
  }
}

// No reference product is computed at this size. The residues of p and q are compared with
// products of residues, which are below 10^18 and so need no long multiplication. A residue misses
// an error that is a multiple of its modulus; the last check, a(a + 1) - a^2 = a, covers the whole
// length of both products.
TEST_P(LongArithmeticTest, ProductsBeyondTheKeptRootTablesAgreeWithResidues) {
  // A square of 2.9 million digits needs more transform points than the
  // tables kept between products hold.
  EXPECT_EQ(run("(let* ((a (- (expt 3 2900000) 1)) (p (* a a)) (q (* a (+ a 1))))"
                " (list (= (modulo p 1000003) (modulo (square (modulo a 1000003)) 1000003))"
                "       (= (modulo q 999999937) (modulo (* (modulo a 999999937) (modulo (+ a 1) 999999937)) 999999937))"
                "       (= (- q p) a)))"),
            "(#t #t #t)");
  EXPECT_TRUE(errors().empty()) << errorText();
}

// The result would have about 28 million bits, below the 67108864 at which a number is refused as
// too large, so the step limit is what ends this call. It shows that the work inside one call to a
// built-in procedure counts as steps.
TEST_F(NumbersTest, ALongMultiplicationStopsAtTheStepLimit) {
  lumo::testing::setStepLimit(ctx, 20000);
  EXPECT_TRUE(isFalse(eval("(expt 7 10000000)")));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: step limit reached");
}

// Both inputs are built before the limit is set, so that their preparation is not what gets
// stopped. The number has about 845000 decimal digits and the string a million. The limit is set
// anew for each conversion, and the second runs in the context the first was stopped in.
TEST_F(NumbersTest, ALongRadixConversionStopsAtTheStepLimit) {
  eval("(define n (expt 7 1000000))");
  eval("(define digits (make-string 1000000 #\\7))");
  ASSERT_TRUE(errors().empty()) << errorText();
  for (const char *conversion : {"(number->string n)", "(string->number digits)"}) {
    errors().clear();
    lumo::testing::setStepLimit(ctx, 2000);
    EXPECT_TRUE(isFalse(eval(conversion))) << conversion;
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_EQ(errors()[0], "<string>:1: step limit reached") << conversion;
  }
}

// The same program runs first normally and then with a collection at each allocation, and the two
// texts must agree; a number freed while still in use would show as a difference. Its terms cover
// bignums, ratios, inexact and complex numbers, and acc as the last element keeps the results of
// earlier rounds reachable through nested lists. At i = 7 the factor (- 7 i) also turns a bignum
// product into 0.
TEST_F(NumbersTest, BoxedNumbersSurviveACollectionAtEveryAllocation) {
  const char *program =
      "(let loop ((i 0) (acc '()))"
      "  (if (= i 40) acc"
      "      (loop (+ i 1) (list (+ (/ (expt 3 i) (+ i 2)) (* i 0.5)) (exact->inexact (/ i 7))"
      "                          (string->number (number->string (expt -5 i))) (sqrt (* i i 1/4))"
      "                          (* (expt 3 (+ i 40)) (- 7 i))"
      "                          (* (make-rectangular (expt 3 i) 1/3) (make-rectangular 1 (- i 20)))"
      "                          (sqrt (make-rectangular (- (* i i) 1) (* 2 i))) (exact->inexact (make-rectangular i 2))"
      "                          (/ (make-rectangular (expt 3 i) 1) (make-rectangular 2 (+ i 1))) acc))))";
  std::string expected = run(program);
  // The first run must be free of errors, or two runs that fail alike would pass as agreement.
  ASSERT_TRUE(errors().empty()) << errorText();
  lumo::testing::setGcStress(ctx, true);
  EXPECT_EQ(run(program), expected);
  EXPECT_TRUE(errors().empty()) << errorText();
}

}  // namespace
