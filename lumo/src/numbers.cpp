// The numeric procedures over the whole tower. Each arithmetic primitive
// first tries fixnums inline and leaves for the general path only when an
// argument is not one or a result leaves their range. The general path
// computes exact values as Big numbers in C++ and allocates the result last,
// so nothing it reads can move under it.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <complex>
#include <cstring>

#include "numbers.h"

namespace lumo {

namespace {

// Plain enum values matter here: arith tests ka + kb == K_FIX + K_BIG, which picks out one fixnum
// and one bignum only because K_FIX is 0 and K_BIG is 1. Reordering the kinds would break that
// test.
enum Kind { K_FIX, K_BIG, K_RAT, K_FLO, K_CPX };

std::string who(const char *name) { return std::string(name) + ": "; }

// Kept out of line and marked cold so that the inline kind checks calling it don't carry the
// string building with them.
[[noreturn]] __attribute__((noinline, cold)) void notNumber(Ctx &c, const char *name, Value v) {
  c.fail(who(name) + "not a number: " + show(c, v));
}

[[noreturn]] __attribute__((noinline, cold)) void notReal(Ctx &c, const char *name, Value v) {
  c.fail(who(name) + "not a real number: " + show(c, v));
}

// The kind of any number, complex ones too.
inline Kind anyKind(Ctx &c, const char *name, Value v) {
  if (isFix(v)) return K_FIX;
  if (isPtr(v)) {
    switch (typeOf(obj(v))) {
      case T_BIGNUM: return K_BIG;
      case T_RATNUM: return K_RAT;
      case T_FLONUM: return K_FLO;
      case T_COMPNUM: return K_CPX;
      default: break;
    }
  }
  notNumber(c, name, v);
}

// The kind of a real number: a complex one is an error.
inline Kind kindOf(Ctx &c, const char *name, Value v) {
  Kind k = anyKind(c, name, v);
  if (k == K_CPX) notReal(c, name, v);
  return k;
}

// Neither this nor imagOf checks its argument: anything that is not a Compnum counts as its own
// real part with the imaginary part exact 0. Callers run anyKind or kindOf first to refuse
// non-numbers.
Value realOf(Value v) { return is(v, T_COMPNUM) ? static_cast<Compnum *>(obj(v))->re : v; }
Value imagOf(Value v) { return is(v, T_COMPNUM) ? static_cast<Compnum *>(obj(v))->im : mkFix(0); }
// Looking at the real part is enough because makeRectangular makes both parts flonums as soon as
// one of them is.
bool inexactNumber(Value v) { return isFlonum(realOf(v)); }

bool isExact(Value v) { return !isFlonum(v); }

// An exact number as a ratio; integers have the denominator 1.
struct Rat {
  // The sign belongs on num. compareNumbers cross-multiplies without looking at den's sign, so a
  // negative den would turn its answer round.
  Big num, den;
};
Rat toRat(Value v) {
  if (is(v, T_RATNUM)) {
    auto *r = static_cast<Ratnum *>(obj(v));
    return {toBig(r->num), toBig(r->den)};
  }
  return {toBig(v), bigOf(1)};
}

Value ratioOf(Ctx &c, Rat r) { return makeRatio(c, std::move(r.num), std::move(r.den)); }

__attribute__((noinline)) double exactToDouble(Ctx &c, Value v) {
  if (is(v, T_BIGNUM)) return bigToDouble(toBig(v));
  if (is(v, T_RATNUM)) {
    // Both terms exact as doubles: their quotient is rounded once, as the
    // exact ratio would be.
    auto *q = static_cast<Ratnum *>(obj(v));
    // Up to 2^53 in magnitude an integer converts to double without rounding, so the division
    // below is the single rounding step. Larger terms would be rounded once on conversion and
    // again by the quotient, so they go to ratioToDouble.
    constexpr int64_t kExact = INT64_C(1) << 53;
    if (isFix(q->num) && isFix(q->den) && std::llabs(fixVal(q->num)) <= kExact && fixVal(q->den) <= kExact)
      return static_cast<double>(fixVal(q->num)) / static_cast<double>(fixVal(q->den));
  }
  Rat r = toRat(v);
  return ratioToDouble(c, r.num, r.den);
}

// Expects a real number whose kind is already checked. Flonums and fixnums are settled inline;
// bignums and ratios take the out-of-line call.
inline double toDouble(Ctx &c, Value v) {
  if (isFlonum(v)) return floVal(v);
  if (isFix(v)) return static_cast<double>(fixVal(v));
  return exactToDouble(c, v);
}

// The exact value of a finite flonum.
Rat exactOf(double d) {
  Rat r;
  doubleToRatio(d, &r.num, &r.den);
  return r;
}

// Exact numbers come back unchanged. NaN and the infinities have no exact counterpart and raise an
// error under the caller's name.
Value exactValue(Ctx &c, const char *name, Value v) {
  if (!isFlonum(v)) return v;
  double d = floVal(v);
  if (!std::isfinite(d)) c.fail(who(name) + "no exact number for " + numberText(v));
  // A whole double below 4.0e18 in magnitude fits int64_t, whose limit is about 9.2e18, so the
  // cast is defined and no ratio is needed. 3.0 takes this way; 0.5 and 1e300 go through exactOf.
  if (d == std::floor(d) && std::fabs(d) < 4.0e18) return makeInteger(c, static_cast<int64_t>(d));
  return ratioOf(c, exactOf(d));
}

// True for exact 0 and for both 0.0 and -0.0. The fixnum compare works on the Value itself, so no
// other exact number can match.
bool isZero(Value v) { return v == mkFix(0) || (isFlonum(v) && floVal(v) == 0.0); }

// ---- the four operations --------------------------------------------------------

enum Op { ADD, SUB, MUL, DIV };  // in this order: fold names them

inline Value floatArith(Ctx &c, Op op, double x, double y) {
  return makeFlonum(c, op == ADD ? x + y : op == SUB ? x - y : op == MUL ? x * y : x / y);
}

// Declared early because the two call each other: arith hands complex operands over, and
// complexArith calls arith on their parts. The parts are real, so the recursion stops after that
// one step.
Value complexArith(Ctx &c, Op op, const char *name, Value a, Value b);

// Combines two numbers, trying the cheapest representation first: two flonums, complex, one
// flonum, two fixnums, bignum by small fixnum, integers, and last ratios. Each later branch relies
// on the earlier ones having taken their cases away; toBig, for example, is reached only with
// exact integers.
Value arith(Ctx &c, Op op, const char *name, Value a, Value b) {
  if (isFlonum(a) && isFlonum(b)) return floatArith(c, op, floVal(a), floVal(b));
  Kind ka = anyKind(c, name, a), kb = anyKind(c, name, b);
  if (ka == K_CPX || kb == K_CPX) return complexArith(c, op, name, a, b);
  if (ka == K_FLO || kb == K_FLO) {
    // Only an exact zero divisor is an error. A divisor of 0.0 goes on to floating division and
    // gives an infinity or a NaN.
    if (op == DIV && b == mkFix(0)) c.fail(who(name) + "division by zero");
    return floatArith(c, op, toDouble(c, a), toDouble(c, b));
  }
  if (op == DIV && b == mkFix(0)) c.fail(who(name) + "division by zero");
  if (ka == K_FIX && kb == K_FIX) {
    int64_t x = fixVal(a), y = fixVal(b), r = 0;
    // For division o means "no whole quotient": 6/3 stores r = 2 and leaves o false, while 6/4
    // sets o and leaves r unused. For the other operations o is int64 overflow; the narrower
    // fixnum range is tested separately on the next line.
    bool o = op == ADD ? __builtin_add_overflow(x, y, &r) : op == SUB ? __builtin_sub_overflow(x, y, &r)
             : op == MUL ? __builtin_mul_overflow(x, y, &r) : (y == 0 || x % y != 0 || (r = x / y, false));
    if (!o && r >= kFixMin && r <= kFixMax) return mkFix(r);
    // g stays 0 for the other operations, which leaves n and d at 0. For 6 / -4 it is 2, giving n
    // = 3 and d = -2, and the sign flip below turns that into -3 over 2.
    int64_t g = op == DIV ? std::gcd(x, y) : 0;
    int64_t n = g ? x / g : 0, d = g ? y / g : 0;
    if (d < 0) {
      n = -n;
      d = -d;
    }
    if (op == DIV && n <= kFixMax) {
      // A ratio of fixnums in lowest terms, without the bignum machinery
      // (unless the numerator's sign leaves the range).
      auto *q = static_cast<Ratnum *>(c.alloc(T_RATNUM, 2));
      // The numerator and denominator were plain C++ integers until the allocation, so nothing had
      // to be rooted across it.
      q->num = mkFix(n);
      q->den = mkFix(d);
      return val(q);
    }
  }
  if (op == MUL && ka + kb == K_FIX + K_BIG) {
    // The factor's magnitude must fit 32 bits, the width of a limb. Factors 0, 1 and -1 take the
    // general path: times 0 is a fixnum, and times -1 can bring a bignum just past the range back
    // to one. Any other factor at least doubles the magnitude, so the product stays a bignum.
    int64_t f = fixVal(ka == K_FIX ? a : b);
    if (f >= -INT64_C(0xffffffff) && f <= INT64_C(0xffffffff) && f != 0 && f != 1 && f != -1)
      return bigTimesSmall(c, ka == K_BIG ? a : b, f);
  }
  if (ka != K_RAT && kb != K_RAT && op != DIV) {
    // Two fixnums land here when their sum, difference or product left the fixnum range; the
    // operation is done again on Big copies.
    Big x = toBig(a), y = toBig(b);
    return fromBig(c, op == ADD ? bigAdd(x, y) : op == SUB ? bigSub(x, y) : bigMul(c, x, y));
  }
  // Ratios, and the quotients the fixnum path did not settle. An integer joins in with denominator
  // 1, and makeRatio reduces the result.
  Rat x = toRat(a), y = toRat(b);
  switch (op) {
    case ADD:
    case SUB: {
      // Cross-multiplication: 1/2 + 1/3 has l = 3 and r = 2 over 6, giving 5/6. The product of the
      // denominators need not be the least common one, since makeRatio reduces afterwards.
      Big l = bigMul(c, x.num, y.den), r = bigMul(c, y.num, x.den);
      return makeRatio(c, op == ADD ? bigAdd(l, r) : bigSub(l, r), bigMul(c, x.den, y.den));
    }
    case MUL:
      return makeRatio(c, bigMul(c, x.num, y.num), bigMul(c, x.den, y.den));
    default:
      // Multiplies by the reciprocal. y.num is not zero, as an exact zero divisor was refused
      // above, but it may be negative; makeRatio then moves the sign to the numerator.
      return makeRatio(c, bigMul(c, x.num, y.den), bigMul(c, x.den, y.num));
  }
}

// Serves all four operations, not just addition, and works left to right, so (- 10 3 2) is (10 -
// 3) - 2. acc goes straight from one arith call into the next without other work between them.
__attribute__((noinline)) Value addRest(Ctx &c, int argc, Value *argv, int from, Value acc, Op op, const char *name) {
  for (int i = from; i < argc; ++i) acc = arith(c, op, name, acc, argv[i]);
  return acc;
}

// acc combined with the fixnums from argv[from] inline; the general path
// takes over at the first argument that is not one or whose result leaves
// the range.
template <Op O>
inline Value fold(Ctx &c, int argc, Value *argv, int from, int64_t acc) {
  // Indexed by O, which is why Op must begin with ADD, SUB, MUL. Division has no entry and never
  // goes through fold.
  static const char *const names[] = {"+", "-", "*"};
  for (int i = from; i < argc; ++i) {
    int64_t r;
    // Tested in this order so that fixVal is used only on a fixnum, and r is compared only when
    // the operation did not overflow int64. On failure acc is still the value before argv[i], so
    // addRest starts again at that same argument and nothing is lost or counted twice.
    if (!isFix(argv[i]) ||
        (O == ADD ? __builtin_add_overflow(acc, fixVal(argv[i]), &r)
         : O == SUB ? __builtin_sub_overflow(acc, fixVal(argv[i]), &r) : __builtin_mul_overflow(acc, fixVal(argv[i]), &r)) ||
        r > kFixMax || r < kFixMin)
      return addRest(c, argc, argv, i, mkFix(acc), O, names[O]);
    acc = r;
  }
  return mkFix(acc);
}

// The starting value is also the answer for no arguments: (+) is 0, and (*) below is 1.
Value add(Ctx &c, int argc, Value *argv) { return fold<ADD>(c, argc, argv, 0, 0); }
Value mul(Ctx &c, int argc, Value *argv) { return fold<MUL>(c, argc, argv, 0, 1); }

Value sub(Ctx &c, int argc, Value *argv) {
  if (argc == 1) {
    // The negation of kFixMin is outside the fixnum range, so it is left to arith, which makes it
    // a bignum.
    if (isFix(argv[0]) && fixVal(argv[0]) != kFixMin) return mkFix(-fixVal(argv[0]));
    // Negated directly and not as 0 - x: subtracting 0.0 from 0 would give 0.0, while negation
    // gives -0.0.
    if (isFlonum(argv[0])) return makeFlonum(c, -floVal(argv[0]));
    return arith(c, SUB, "-", mkFix(0), argv[0]);
  }
  // The first argument becomes the accumulator and folding starts at index 1. The table's minimum
  // of one argument is what makes reading argv[0] valid here.
  if (isFix(argv[0])) return fold<SUB>(c, argc, argv, 1, fixVal(argv[0]));
  return addRest(c, argc, argv, 1, argv[0], SUB, "-");
}

Value divide(Ctx &c, int argc, Value *argv) {
  // One argument means the reciprocal, so (/ 4) is 1/4 and (/ 0) is the division error from arith.
  if (argc == 1) return arith(c, DIV, "/", mkFix(1), argv[0]);
  return addRest(c, argc, argv, 1, argv[0], DIV, "/");
}

// ---- comparison -----------------------------------------------------------------

// -1, 0 or 1; 2 when a NaN makes the two unordered.
int compareNumbers(Ctx &c, const char *name, Value a, Value b) {
  Kind ka = kindOf(c, name, a), kb = kindOf(c, name, b);
  // The last comparison yields 0 or 1 as an int, so the expression gives -1, 0 or 1.
  if (ka == K_FIX && kb == K_FIX) return fixVal(a) < fixVal(b) ? -1 : fixVal(a) > fixVal(b);
  if (ka == K_FLO || kb == K_FLO) {
    if (ka == K_FLO && kb == K_FLO) {
      double x = floVal(a), y = floVal(b);
      return std::isnan(x) || std::isnan(y) ? 2 : x < y ? -1 : x > y;
    }
    // With one flonum and one exact number the code below always compares the flonum f against the
    // exact e. flip records that the flonum was the second argument, so the sign is turned back at
    // the end; the unordered 2 returns earlier and is never negated.
    bool flip = kb == K_FLO;
    double f = floVal(flip ? b : a);
    Value e = flip ? a : b;
    int r;
    if (std::isnan(f)) return 2;
    if (std::isinf(f)) {
      r = f > 0 ? 1 : -1;
    } else if (isFix(e) && std::llabs(fixVal(e)) <= (INT64_C(1) << 53)) {
      double x = static_cast<double>(fixVal(e));
      r = f < x ? -1 : f > x;
    } else {
      // Outside 2^53, and for bignums and ratios, converting e to double could round it onto f. So
      // f is made exact instead: 2^53 + 1 stays greater than the flonum 2^53, and 1/3 is never
      // equal to a flonum.
      Rat x = exactOf(f), y = toRat(e);
      r = bigCompare(bigMul(c, x.num, y.den), bigMul(c, y.num, x.den));
    }
    return flip ? -r : r;
  }
  if (ka != K_RAT && kb != K_RAT) return bigCompare(toBig(a), toBig(b));
  Rat x = toRat(a), y = toRat(b);
  // a/b against c/d is decided as a*d against c*b, which keeps the order because denominators are
  // positive.
  return bigCompare(bigMul(c, x.num, y.den), bigMul(c, y.num, x.den));
}

template <int Op>
bool holds(int r) {
  // Unordered operands fail all five comparisons, including <= and >=, just as the C++ operators
  // in compare do on NaN.
  return r != 2 && (Op == 0 ? r == 0 : Op == 1 ? r < 0 : Op == 2 ? r > 0 : Op == 3 ? r <= 0 : r >= 0);
}

const char *const kCompareNames[] = {"=", "<", ">", "<=", ">="};

// = of numbers either of which may be complex: both parts equal.
bool numbersEqual(Ctx &c, Value a, Value b) {
  // Real numbers have the imaginary part exact 0, so this also compares a real with a complex
  // number: 2 equals 2.0+0.0i.
  return compareNumbers(c, "=", realOf(a), realOf(b)) == 0 && compareNumbers(c, "=", imagOf(a), imagOf(b)) == 0;
}

template <int Op>
__attribute__((noinline)) Value compareRest(Ctx &c, int argc, Value *argv) {
  const char *name = kCompareNames[Op];
  bool complex = false;
  // Kinds are checked for all arguments before anything is compared, so (< 2 1 'x) is an error
  // rather than false. The old value of complex stands on the right of || so that it cannot
  // short-circuit a later check. Only = admits complex numbers.
  for (int i = 0; i < argc; ++i) complex = (Op == 0 ? anyKind(c, name, argv[i]) : kindOf(c, name, argv[i])) == K_CPX || complex;
  bool result = true;
  for (int i = 0; i + 1 < argc && result; ++i)
    result = complex ? numbersEqual(c, argv[i], argv[i + 1]) : holds<Op>(compareNumbers(c, name, argv[i], argv[i + 1]));
  return mkBool(result);
}

template <int Op>
Value compare(Ctx &c, int argc, Value *argv) {
  // Two fixnums or two flonums are answered without the kind checks; everything else, including a
  // single argument, goes to compareRest.
  if (argc == 2 && isFix(argv[0]) && isFix(argv[1])) {
    int64_t x = fixVal(argv[0]), y = fixVal(argv[1]);
    return mkBool(Op == 0 ? x == y : Op == 1 ? x < y : Op == 2 ? x > y : Op == 3 ? x <= y : x >= y);
  }
  if (argc == 2 && isFlonum(argv[0]) && isFlonum(argv[1])) {
    double x = floVal(argv[0]), y = floVal(argv[1]);
    return mkBool(Op == 0 ? x == y : Op == 1 ? x < y : Op == 2 ? x > y : Op == 3 ? x <= y : x >= y);
  }
  return compareRest<Op>(c, argc, argv);
}

template <bool Max>
Value extremum(Ctx &c, int argc, Value *argv) {
  const char *name = Max ? "max" : "min";
  Value best = argv[0];
  bool inexact = kindOf(c, name, best) == K_FLO;
  for (int i = 1; i < argc; ++i) {
    // The kind check is skipped once a flonum has been seen, but compareNumbers checks argv[i]
    // again, so a bad argument is still reported.
    inexact = inexact || kindOf(c, name, argv[i]) == K_FLO;
    int r = compareNumbers(c, name, argv[i], best);
    if (r == 2) {
      // Unordered means that one side is NaN. If best is not, argv[i] must be, and it takes over;
      // once best is NaN it stays, so a NaN anywhere decides the result.
      if (!std::isnan(toDouble(c, best))) best = argv[i];
    } else if (Max ? r > 0 : r < 0) {
      best = argv[i];
    }
  }
  // One inexact argument makes the result inexact even when an exact one wins: (max 1 2.0 3) gives
  // 3.0. Conversion waits until here so that the comparisons use exact values.
  return inexact && !isFlonum(best) ? makeFlonum(c, toDouble(c, best)) : best;
}

// ---- predicates -----------------------------------------------------------------

Value numberP(Ctx &, int, Value *argv) { return mkBool(isNumber(argv[0])); }
Value realP(Ctx &, int, Value *argv) { return mkBool(isReal(argv[0])); }
Value exactIntegerP(Ctx &, int, Value *argv) { return mkBool(isExactInteger(argv[0])); }
Value rationalP(Ctx &, int, Value *argv) {
  return mkBool(isReal(argv[0]) && (!isFlonum(argv[0]) || std::isfinite(floVal(argv[0]))));
}
bool integral(Value v) {
  if (isExactInteger(v)) return true;
  if (!isFlonum(v)) return false;
  double d = floVal(v);
  return std::isfinite(d) && d == std::floor(d);
}
Value integerP(Ctx &, int, Value *argv) { return mkBool(integral(argv[0])); }
Value exactP(Ctx &c, int, Value *argv) {
  // Called only for its error on a non-number, since inexactNumber would take one for exact.
  anyKind(c, "exact?", argv[0]);
  return mkBool(!inexactNumber(argv[0]));
}
Value inexactP(Ctx &c, int, Value *argv) {
  anyKind(c, "inexact?", argv[0]);
  return mkBool(inexactNumber(argv[0]));
}

// The number picks the test: 0 nan?, 1 infinite?, 2 finite?. Exact numbers, complex ones included,
// are finite and nothing else. For an inexact complex number one NaN or infinite part is enough,
// but finite? needs both parts finite.
template <int Op>  // nan? infinite? finite?
Value floatClass(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"nan?", "infinite?", "finite?"};
  Kind k = anyKind(c, names[Op], argv[0]);
  if (k == K_CPX) {
    if (!inexactNumber(argv[0])) return mkBool(Op == 2);
    double x = floVal(realOf(argv[0])), y = floVal(imagOf(argv[0]));
    return mkBool(Op == 0   ? std::isnan(x) || std::isnan(y)
                  : Op == 1 ? std::isinf(x) || std::isinf(y)
                            : std::isfinite(x) && std::isfinite(y));
  }
  if (k != K_FLO) return mkBool(Op == 2);
  double d = floVal(argv[0]);
  return mkBool(Op == 0 ? std::isnan(d) : Op == 1 ? std::isinf(d) : std::isfinite(d));
}

// Gives -1, 0 or 1, and 2 for NaN, so callers must compare with a definite value: a test for "not
// negative" would let NaN through. Complex numbers are refused by kindOf.
int signOf(Ctx &c, const char *name, Value v) {
  switch (kindOf(c, name, v)) {
    case K_FIX: return fixVal(v) < 0 ? -1 : fixVal(v) > 0;
    // No case for zero is needed as long as integers in the fixnum range, 0 among them, are held
    // as fixnums. A ratio takes the sign of its numerator.
    case K_BIG: return static_cast<Bignum *>(obj(v))->negative() ? -1 : 1;
    case K_RAT: return signOf(c, name, static_cast<Ratnum *>(obj(v))->num);
    default: {
      double d = floVal(v);
      return std::isnan(d) ? 2 : d < 0 ? -1 : d > 0;
    }
  }
}

template <int Op>  // zero? positive? negative?
Value signTest(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"zero?", "positive?", "negative?"};
  if (isFix(argv[0])) {
    int64_t a = fixVal(argv[0]);
    return mkBool(Op == 0 ? a == 0 : Op == 1 ? a > 0 : a < 0);
  }
  // Only zero? accepts complex numbers; for positive? and negative? the signOf call below reports
  // them as not real.
  if (Op == 0 && is(argv[0], T_COMPNUM))  // an inexact one may be 0.0+0.0i
    return mkBool(signOf(c, names[Op], realOf(argv[0])) == 0 && signOf(c, names[Op], imagOf(argv[0])) == 0);
  int s = signOf(c, names[Op], argv[0]);
  return mkBool(Op == 0 ? s == 0 : Op == 1 ? s == 1 : s == -1);
}

// An integer argument: exact, or a flonum without a fraction.
Kind integerKind(Ctx &c, const char *name, Value v) {
  Kind k = anyKind(c, name, v);
  if (k == K_RAT || k == K_CPX || (k == K_FLO && !integral(v))) c.fail(who(name) + "not an integer: " + show(c, v));
  return k;
}

template <bool Odd>
Value parity(Ctx &c, int, Value *argv) {
  const char *name = Odd ? "odd?" : "even?";
  Value v = argv[0];
  Kind k = integerKind(c, name, v);
  // Negative numbers work in each form: the low bit of -3 is 1 in two's complement, and fmod(-3.0,
  // 2.0) is -1.0, which differs from zero.
  bool odd = k == K_FIX ? (fixVal(v) & 1) != 0 : k == K_BIG ? bigOdd(toBig(v)) : std::fmod(floVal(v), 2.0) != 0.0;
  return mkBool(odd == Odd);
}

// ---- integer division -------------------------------------------------------------

enum DivOp { QUOTIENT, REMAINDER, MODULO, FLOOR_QUOTIENT };
const char *const kDivNames[] = {"quotient", "remainder", "modulo", "floor-quotient"};

// Computes a quotient truncated toward zero and a remainder with the dividend's sign, then adjusts
// for the flooring operations. -7 by 2 gives q = -3 and r = -1; the signs of r and the divisor
// differ, so MODULO returns -1 + 2 = 1 and FLOOR_QUOTIENT returns -4.
Value integerDivision(Ctx &c, DivOp op, const char *name, Value a, Value b) {
  Kind ka = integerKind(c, name, a), kb = integerKind(c, name, b);
  // An inexact zero is refused here too, unlike in arith, where dividing by 0.0 is allowed.
  if (isZero(b)) c.fail(who(name) + "division by zero");
  if (ka == K_FLO || kb == K_FLO) {
    double x = toDouble(c, a), y = toDouble(c, b);
    double r = std::fmod(x, y);
    bool adjust = r != 0 && ((r < 0) != (y < 0));
    if (op == REMAINDER) return makeFlonum(c, r);
    if (op == MODULO) return makeFlonum(c, adjust ? r + y : r);
    // x - r is mathematically a multiple of y; round removes what rounding error the subtraction
    // and division leave.
    double q = std::round((x - r) / y);
    return makeFlonum(c, op == FLOOR_QUOTIENT && adjust ? q - 1 : q);
  }
  if (ka == K_FIX && kb == K_FIX) {
    int64_t x = fixVal(a), y = fixVal(b);
    int64_t q = x / y, r = x % y;  // no overflow: fixnums are narrower than int64
    bool adjust = r != 0 && ((r < 0) != (y < 0));
    if (op == REMAINDER) return mkFix(r);
    if (op == MODULO) return mkFix(adjust ? r + y : r);
    // makeInteger and not mkFix, because kFixMin divided by -1 is one of the quotients that leave
    // the fixnum range.
    return makeInteger(c, op == FLOOR_QUOTIENT && adjust ? q - 1 : q);
  }
  Big x = toBig(a), y = toBig(b), q, r;
  bigDivMod(c, x, y, &q, &r);
  bool adjust = !r.zero() && r.neg != y.neg;
  if (op == REMAINDER) return fromBig(c, std::move(r));
  if (op == MODULO) return fromBig(c, adjust ? bigAdd(r, y) : std::move(r));
  return fromBig(c, op == FLOOR_QUOTIENT && adjust ? bigSub(q, bigOf(1)) : std::move(q));
}

template <DivOp Op>
Value division(Ctx &c, int, Value *argv) { return integerDivision(c, Op, kDivNames[Op], argv[0], argv[1]); }

// Two results, as values returns them: one object holding their list.
Value twoValues(Ctx &c, Value a, Value b) {
  // a has to outlive the allocations below, so it is rooted first, while b goes directly into the
  // first cons. The list is built from its tail, giving (a b).
  Root first(c, a);
  Root l(c, cons(c, b, kNil));
  l.set(cons(c, first, l));
  Obj *v = c.alloc(T_VALUES, 1);
  slots(v)[0] = l;
  return val(v);
}

template <bool Floor>
Value divisionPair(Ctx &c, int, Value *argv) {
  const char *name = Floor ? "floor/" : "truncate/";
  // The division is run once for each result. The quotient may be a heap object, so it is rooted
  // while the second run allocates.
  Root q(c, integerDivision(c, Floor ? FLOOR_QUOTIENT : QUOTIENT, name, argv[0], argv[1]));
  Value r = integerDivision(c, Floor ? MODULO : REMAINDER, name, argv[0], argv[1]);
  return twoValues(c, q, r);
}

template <bool Lcm>
Value gcdLcm(Ctx &c, int argc, Value *argv) {
  const char *name = Lcm ? "lcm" : "gcd";
  bool inexact = false;
  // A first pass checks all arguments, so a bad one is reported before any work and one flonum
  // anywhere makes the result a flonum.
  for (int i = 0; i < argc; ++i) inexact = integerKind(c, name, argv[i]) == K_FLO || inexact;
  // The neutral elements, and so the results for no arguments: (gcd) is 0 and (lcm) is 1.
  Big acc = bigOf(Lcm ? 1 : 0);
  for (int i = 0; i < argc; ++i) {
    // integerKind has ensured that a flonum here has no fraction, so its numerator is the whole
    // value.
    Big x = isFlonum(argv[i]) ? exactOf(floVal(argv[i])).num : toBig(argv[i]);
    x.neg = false;
    if (!Lcm) {
      acc = bigGcd(c, acc, x);
    } else if (x.zero() || acc.zero()) {
      // A zero argument makes the lcm zero, and it stays zero from then on. Handling it apart also
      // keeps the division below from meeting a zero gcd.
      acc = Big();
    } else {
      // Dividing by the gcd before multiplying keeps the intermediate small: for 4 and 6, g = 2, q
      // = 3 and acc becomes 12.
      Big g = bigGcd(c, acc, x), q;
      bigDivMod(c, x, g, &q, nullptr);
      acc = bigMul(c, acc, q);
    }
  }
  if (inexact) return makeFlonum(c, bigToDouble(acc));
  return fromBig(c, std::move(acc));
}

// ---- parts of a number -----------------------------------------------------------

Value absP(Ctx &c, int, Value *argv) {
  Value v = argv[0];
  if (isFix(v) && fixVal(v) >= 0) return v;
  if (isFlonum(v)) return makeFlonum(c, std::fabs(floVal(v)));
  // signOf also rejects non-numbers and complex numbers here. Subtracting from 0 through arith
  // copes with kFixMin, whose absolute value is a bignum.
  return signOf(c, "abs", v) < 0 ? arith(c, SUB, "abs", mkFix(0), v) : v;
}

template <bool Numerator>
Value ratioPart(Ctx &c, int, Value *argv) {
  const char *name = Numerator ? "numerator" : "denominator";
  Value v = argv[0];
  Kind k = kindOf(c, name, v);
  if (k == K_FLO) {
    if (!std::isfinite(floVal(v))) c.fail(who(name) + "not a rational number: " + show(c, v));
    Rat r = exactOf(floVal(v));
    return makeFlonum(c, bigToDouble(Numerator ? r.num : r.den));
  }
  if (k == K_RAT) return Numerator ? static_cast<Ratnum *>(obj(v))->num : static_cast<Ratnum *>(obj(v))->den;
  // Exact integers are their own numerator over the denominator 1.
  return Numerator ? v : mkFix(1);
}

enum RoundOp { FLOOR, CEILING, TRUNCATE, ROUND };

double roundDouble(RoundOp op, double d) {
  switch (op) {
    case FLOOR: return std::floor(d);
    case CEILING: return std::ceil(d);
    case TRUNCATE: return std::trunc(d);
    default: {
      double r = std::round(d);  // halves away from zero: make them even
      // Tests for an exact half. 2.5 becomes 2 * round(1.25) = 2 and 3.5 becomes 2 * round(1.75) =
      // 4, so ties go to the even neighbour.
      if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::round(d / 2.0);
      return r;
    }
  }
}

template <RoundOp Op>
Value rounding(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"floor", "ceiling", "truncate", "round"};
  Value v = argv[0];
  Kind k = kindOf(c, names[Op], v);
  if (k == K_FLO) return makeFlonum(c, roundDouble(Op, floVal(v)));
  // Exact integers are already rounded. What remains is a ratio in lowest terms that is not whole,
  // and the corrections below depend on that.
  if (k != K_RAT) return v;
  Rat r = toRat(v);
  Big q, rem;
  if (Op == ROUND && !(r.den.mag.size() == 1 && r.den.mag[0] == 2)) {
    // the nearest integer is floor(n/d + 1/2); with d > 2 there are no ties
    r.num = bigAdd(bigShiftLeft(r.num, 1), r.den);
    r.den = bigShiftLeft(r.den, 1);
  }
  bigDivMod(c, r.num, r.den, &q, &rem);  // truncates toward zero
  bool negative = r.num.neg;
  if (Op == CEILING && !negative) q = bigAdd(q, bigOf(1));
  // Subtracting one without looking at the remainder is right because the division never comes out
  // even: the ratio is not whole, and the shifted one could be whole only for a denominator of 2.
  // The same holds for adding one in CEILING.
  if ((Op == FLOOR || Op == ROUND) && negative) q = bigSub(q, bigOf(1));
  // a half (d == 2): q is now the floor; the even one of q and q + 1
  if (Op == ROUND && r.den.mag.size() == 1 && r.den.mag[0] == 2 && bigOdd(q)) q = bigAdd(q, bigOf(1));
  // The tie step with numbers: 7/2 has floor 3, which is odd, so 4 results; -5/2 has floor -3, so
  // -2; 5/2 keeps its floor 2.
  return fromBig(c, std::move(q));
}

// ---- exactness --------------------------------------------------------------------

Value exactP2(Ctx &c, int, Value *argv) {
  if (anyKind(c, "exact", argv[0]) == K_CPX) {
    // The imaginary part is rooted before the real part is converted, since that conversion can
    // allocate.
    Root im(c, imagOf(argv[0]));
    Root re(c, exactValue(c, "exact", realOf(argv[0])));
    Value imag = exactValue(c, "exact", im);
    // An imaginary part that turns into exact 0 is dropped by makeRectangular, so the exact form
    // of 2.0+0.0i is the real number 2.
    return makeRectangular(c, re, imag);
  }
  return exactValue(c, "exact", argv[0]);
}
Value inexactP2(Ctx &c, int, Value *argv) {
  Kind k = anyKind(c, "inexact", argv[0]);
  if (k == K_FLO || (k == K_CPX && inexactNumber(argv[0]))) return argv[0];
  if (k == K_CPX) {
    Root im(c, imagOf(argv[0]));
    // exactToDouble, makeFlonum and the like run between reading the two parts, so im is read back
    // through its root on the next line.
    Root re(c, makeFlonum(c, toDouble(c, realOf(argv[0]))));
    Value imag = makeFlonum(c, toDouble(c, im));
    return makeRectangular(c, re, imag);
  }
  return makeFlonum(c, toDouble(c, argv[0]));
}

// ---- complex numbers ---------------------------------------------------------------

using Complex = std::complex<double>;

Complex toComplex(Ctx &c, Value v) { return Complex(toDouble(c, realOf(v)), toDouble(c, imagOf(v))); }

// An inexact complex result: its imaginary part stays, even when 0.0.
Value complexValue(Ctx &c, Complex z) {
  Root re(c, makeFlonum(c, z.real()));
  Value im = makeFlonum(c, z.imag());
  return makeRectangular(c, re, im);
}

// Exact parts are combined exactly, inexact ones as doubles.
__attribute__((noinline)) Value complexArith(Ctx &c, Op op, const char *name, Value a, Value b) {
  // Only exact zero can be a zero divisor on the exact path below: an exact complex number has a
  // non-zero imaginary part, which makes c^2 + d^2 positive.
  if (op == DIV && b == mkFix(0)) c.fail(who(name) + "division by zero");
  if (inexactNumber(a) || inexactNumber(b)) {
    Complex x = toComplex(c, a), y = toComplex(c, b);
    return complexValue(c, op == ADD ? x + y : op == SUB ? x - y : op == MUL ? x * y : x / y);
  }
  // Every exact step may allocate, so the four parts and the partial results live in roots. A real
  // operand simply brings the imaginary part 0.
  Root ar(c, realOf(a)), ai(c, imagOf(a)), br(c, realOf(b)), bi(c, imagOf(b));
  auto f = [&](Op o, Value x, Value y) { return arith(c, o, name, x, y); };
  if (op == ADD || op == SUB) {
    Root re(c, f(op, ar, br));
    Value im = f(op, ai, bi);
    return makeRectangular(c, re, im);
  }
  // One line serves two formulas. For MUL, p and q are the products ac and bd; for DIV the first
  // factors are swapped for the divisor's parts, and they are c^2 and d^2.
  Root p(c, f(MUL, op == MUL ? ar : br, br)), q(c, f(MUL, op == MUL ? ai : bi, bi));
  if (op == MUL) {
    Root re(c, f(SUB, p, q));
    p.set(f(MUL, ar, bi));
    q.set(f(MUL, ai, br));
    Value im = f(ADD, p, q);
    return makeRectangular(c, re, im);
  }
  // (a + bi) / (c + di) = ((ac + bd) + (bc - ad) i) / (c^2 + d^2)
  Root den(c, f(ADD, p, q));
  // For (1+2i) / (3+4i) den is 25, the real sum is 3 + 8 = 11 and the imaginary difference is 6 -
  // 4 = 2, giving 11/25 + 2/25 i.
  p.set(f(MUL, ar, br));
  q.set(f(MUL, ai, bi));
  Root re(c, f(ADD, p, q));
  p.set(f(MUL, ai, br));
  q.set(f(MUL, ar, bi));
  Root im(c, f(SUB, p, q));
  re.set(f(DIV, re, den));
  Value imag = f(DIV, im, den);
  return makeRectangular(c, re, imag);
}

// R7RS's definitions, which also fix the side of each branch cut.
Complex complexAsin(Complex z) {
  const Complex i(0.0, 1.0);
  return -i * std::log(i * z + std::sqrt(Complex(1.0, 0.0) - z * z));
}
// acos(-1) is pi, so this is pi/2 - asin(z).
Complex complexAcos(Complex z) { return Complex(std::acos(-1.0) / 2, 0.0) - complexAsin(z); }
Complex complexAtan(Complex z) {
  const Complex i(0.0, 1.0);
  return (std::log(Complex(1.0, 0.0) + i * z) - std::log(Complex(1.0, 0.0) - i * z)) / (2.0 * i);
}

// ---- powers, roots and the transcendental functions -----------------------------

double realArg(Ctx &c, const char *name, Value v) {
  kindOf(c, name, v);
  return toDouble(c, v);
}

template <int Op>
Value transcendental(Ctx &c, int, Value *argv) {
  // The Op numbers, this array, the chain of conditions for complex arguments and fns below must
  // keep the same order.
  static const char *const names[] = {"exp", "sin", "cos", "tan", "asin", "acos"};
  if (anyKind(c, names[Op], argv[0]) == K_CPX) {
    Complex z = toComplex(c, argv[0]);
    Complex r = Op == 0 ? std::exp(z) : Op == 1 ? std::sin(z) : Op == 2 ? std::cos(z) : Op == 3 ? std::tan(z)
                : Op == 4 ? complexAsin(z) : complexAcos(z);
    return complexValue(c, r);
  }
  double x = toDouble(c, argv[0]);
  // Outside [-1, 1] the real asin and acos have no value, so the complex formulas take over and
  // the result is complex. NaN fails both comparisons and goes to the real function.
  if ((Op == 4 || Op == 5) && (x < -1.0 || x > 1.0))
    return complexValue(c, Op == 4 ? complexAsin(Complex(x, 0.0)) : complexAcos(Complex(x, 0.0)));
  static double (*const fns[])(double) = {std::exp, std::sin, std::cos, std::tan, std::asin, std::acos};
  // Exact 0 has exact results for exp, sin, tan and asin. cos and acos do not get this treatment,
  // so (cos 0) is the flonum 1.0.
  if (Op == 0 && argv[0] == mkFix(0)) return mkFix(1);
  if ((Op == 1 || Op == 3 || Op == 4) && argv[0] == mkFix(0)) return mkFix(0);
  return makeFlonum(c, fns[Op](x));
}

// NaN has sign 2 and -0.0 has sign 0, so neither counts as negative.
bool negativeReal(Ctx &c, const char *name, Value v) { return anyKind(c, name, v) != K_CPX && signOf(c, name, v) == -1; }

Value logP(Ctx &c, int argc, Value *argv) {
  bool complex = anyKind(c, "log", argv[0]) == K_CPX || negativeReal(c, "log", argv[0]);
  // The old value of complex comes last in the || chain so that the second argument's kind is
  // checked whatever the first one was.
  if (argc == 2) complex = anyKind(c, "log", argv[1]) == K_CPX || negativeReal(c, "log", argv[1]) || complex;
  if (complex) {
    // A negative real is taken with imaginary part +0: its logarithm's
    // imaginary part is pi.
    Complex z = std::log(toComplex(c, argv[0]));
    if (argc == 2) z /= std::log(toComplex(c, argv[1]));
    return complexValue(c, z);
  }
  double x = realArg(c, "log", argv[0]);
  if (argv[0] == mkFix(1) && argc == 1) return mkFix(0);
  if (argc == 1) {
    // beyond the range of doubles the logarithm still has a value
    if (std::isinf(x) && is(argv[0], T_BIGNUM)) {
      Big b = toBig(argv[0]);
      // Keeps the 64 leading bits: b is about top * 2^drop, so log b = log top + drop * log 2. The
      // subtraction cannot wrap, because a bignum that converts to infinity has over a thousand
      // bits.
      size_t drop = bigBitLength(b) - 64;
      Big top;
      bigDivMod(c, b, bigShiftLeft(bigOf(1), drop), &top, nullptr);
      return makeFlonum(c, std::log(bigToDouble(top)) + static_cast<double>(drop) * std::log(2.0));
    }
    return makeFlonum(c, std::log(x));
  }
  double base = realArg(c, "log", argv[1]);
  return makeFlonum(c, std::log(x) / std::log(base));
}

Value atanP(Ctx &c, int argc, Value *argv) {
  if (argc == 1 && anyKind(c, "atan", argv[0]) == K_CPX) return complexValue(c, complexAtan(toComplex(c, argv[0])));
  double y = realArg(c, "atan", argv[0]);
  if (argc == 1) return argv[0] == mkFix(0) ? mkFix(0) : makeFlonum(c, std::atan(y));
  double x = realArg(c, "atan", argv[1]);
  // With y exact 0 and x exact and positive the angle is exactly 0. For a negative x it is pi,
  // which has no exact form, so atan2 answers.
  if (isExact(argv[0]) && isExact(argv[1]) && argv[0] == mkFix(0) && signOf(c, "atan", argv[1]) > 0) return mkFix(0);
  return makeFlonum(c, std::atan2(y, x));
}

Value squareP(Ctx &c, int, Value *argv) { return arith(c, MUL, "square", argv[0], argv[0]); }

// The exact root of an exact non-negative integer, or false.
bool exactRoot(Ctx &c, const Big &n, Big *root) {
  *root = bigIsqrt(c, n);
  // On a false result *root still holds the integer root, rounded down; sqrtP makes use of that
  // for very large bignums.
  return bigCompare(bigMul(c, *root, *root), n) == 0;
}

// The exact root of a non-negative exact real, or kFalse.
Value exactSqrt(Ctx &c, Value v) {
  if (isExactInteger(v)) {
    Big r;
    return exactRoot(c, toBig(v), &r) ? fromBig(c, std::move(r)) : kFalse;
  }
  Rat q = toRat(v), r;
  // For a ratio in lowest terms the root is rational just when numerator and denominator are both
  // squares: 4/9 gives 2/3, while 2/9 gives kFalse.
  if (exactRoot(c, q.num, &r.num) && exactRoot(c, q.den, &r.den)) return ratioOf(c, std::move(r));
  return kFalse;
}

// The root of an exact complex number is exact when |z| and the roots of
// (|z| + re) / 2 and (|z| - re) / 2 are.
Value complexSqrt(Ctx &c, Value v) {
  // Held for the inexact fallback at the end, which needs the number again after the exact attempt
  // has allocated.
  Root held(c, v);
  if (!inexactNumber(v)) {
    Root re(c, realOf(v)), im(c, imagOf(v));
    Root t(c, arith(c, MUL, "sqrt", re, re));
    Value u = arith(c, MUL, "sqrt", im, im);
    t.set(arith(c, ADD, "sqrt", t, u));
    Root m(c, exactSqrt(c, t));
    if (m != kFalse) {
      // For 3+4i, t was 25 and m is 5, so x is the root of (5 + 3) / 2 = 4 and y the root of (5 -
      // 3) / 2 = 1, giving 2+i. Since |z| is at least |re|, neither half is negative, as exactSqrt
      // requires.
      t.set(arith(c, DIV, "sqrt", arith(c, ADD, "sqrt", m, re), mkFix(2)));
      Root x(c, exactSqrt(c, t));
      t.set(arith(c, DIV, "sqrt", arith(c, SUB, "sqrt", m, re), mkFix(2)));
      Root y(c, exactSqrt(c, t));
      if (x != kFalse && y != kFalse) {
        // The roots come out non-negative, so y has to take the sign of im: 3-4i gives 2-i.
        if (signOf(c, "sqrt", im) < 0) y.set(arith(c, SUB, "sqrt", mkFix(0), y));
        return makeRectangular(c, x, y);
      }
    }
  }
  return complexValue(c, std::sqrt(toComplex(c, held)));
}

Value sqrtP(Ctx &c, int, Value *argv) {
  Value v = argv[0];
  Kind k = anyKind(c, "sqrt", v);
  if (k == K_CPX) return complexSqrt(c, v);
  // NaN has sign 2 and passes on to std::sqrt below; -0.0 has sign 0 and does the same.
  if (signOf(c, "sqrt", v) == -1) {
    // an exact negative number with an exact root has an exact one: +2i
    if (k != K_FLO) {
      Root root(c, exactSqrt(c, arith(c, SUB, "sqrt", mkFix(0), v)));
      if (root != kFalse) return makeRectangular(c, mkFix(0), root);
    }
    // Reads argv[0] again instead of v, because the exact attempt above allocated.
    return complexValue(c, std::sqrt(Complex(toDouble(c, argv[0]), 0.0)));
  }
  if (k == K_FIX || k == K_BIG) {
    Big r;
    if (exactRoot(c, toBig(v), &r)) return fromBig(c, std::move(r));
    // beyond the doubles the integer root is as near as a double gets
    if (k == K_BIG && std::isinf(toDouble(c, v))) return makeFlonum(c, bigToDouble(r));
  } else if (k == K_RAT) {
    Value r = exactSqrt(c, v);
    if (r != kFalse) return r;
  }
  return makeFlonum(c, std::sqrt(toDouble(c, v)));
}

Value isqrtP(Ctx &c, int, Value *argv) {
  Value v = argv[0];
  if (!isExactInteger(v) || signOf(c, "exact-integer-sqrt", v) < 0)
    c.fail("exact-integer-sqrt: not an exact non-negative integer: " + show(c, v));
  Big n = toBig(v), s = bigIsqrt(c, n);
  // The two results satisfy n = s * s + rest. For 17 they are 4 and 1.
  Big rest = bigSub(n, bigMul(c, s, s));
  Root root(c, fromBig(c, std::move(s)));
  Value r = fromBig(c, std::move(rest));
  return twoValues(c, root, r);
}

// b^e = e^(e log b), for a complex result.
Value complexPower(Ctx &c, Value b, Value e) {
  // Exact 0 has no logarithm and is answered apart: the exponent's real part must be positive, and
  // the result is 0.0 or 0 as the exponent is inexact or exact.
  if (b == mkFix(0)) {
    if (signOf(c, "expt", realOf(e)) != 1) c.fail("expt: division by zero");
    return inexactNumber(e) ? makeFlonum(c, 0.0) : mkFix(0);
  }
  return complexValue(c, std::exp(toComplex(c, e) * std::log(toComplex(c, b))));
}

// A complex base to an integer power: by squaring, exactly for an exact base.
Value complexIntegerPower(Ctx &c, Value b, Value e) {
  // A bignum exponent is not multiplied out; it takes the logarithm formula, so its result is
  // inexact even for an exact base.
  if (!isFix(e)) return complexPower(c, b, e);
  int64_t n = fixVal(e);
  // Negating after the cast to unsigned is defined for any int64_t.
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (inexactNumber(b)) {
    Complex z = toComplex(c, b), r(1.0, 0.0);
    for (; u; u >>= 1, z *= z)
      if (u & 1) r *= z;
    return complexValue(c, n < 0 ? Complex(1.0, 0.0) / r : r);
  }
  Root base(c, b), result(c, mkFix(1));
  while (u) {
    c.step();
    // Reads the exponent bit by bit from the low end. For 5, binary 101, result takes base at the
    // first bit and base^4 at the third.
    if (u & 1) result.set(arith(c, MUL, "expt", result, base));
    u >>= 1;
    // After the last bit the square would go unused, and it would be the largest of them, so it is
    // not computed.
    if (u) base.set(arith(c, MUL, "expt", base, base));
  }
  return n < 0 ? arith(c, DIV, "expt", mkFix(1), result) : result.get();
}

Value exptP(Ctx &c, int, Value *argv) {
  Value b = argv[0], e = argv[1];
  Kind kb = anyKind(c, "expt", b), ke = anyKind(c, "expt", e);
  if (kb == K_CPX && (ke == K_FIX || ke == K_BIG)) return complexIntegerPower(c, b, e);
  if (kb == K_CPX || ke == K_CPX) return complexPower(c, b, e);
  if (ke == K_FIX || ke == K_BIG) {
    // A flonum base with an exact integer exponent stays real, even when the base is negative.
    if (kb == K_FLO) return makeFlonum(c, std::pow(floVal(b), toDouble(c, e)));
    // The bases 0, 1 and -1 and the exponent 0 are settled before the size checks below, so they
    // work with exponents of any length.
    if (e == mkFix(0)) return mkFix(1);
    bool negative = signOf(c, "expt", e) < 0;
    if (b == mkFix(0)) {
      if (negative) c.fail("expt: division by zero");
      return mkFix(0);
    }
    if (b == mkFix(1)) return b;
    // The lowest bit of the exponent decides between -1 and 1. e is not zero here, so it has a
    // limb to read.
    if (b == mkFix(-1)) return toBig(e).mag[0] & 1 ? b : mkFix(1);
    Rat r = toRat(b);
    Big n = toBig(e);
    // Any other base at least doubles in size with each power of two.
    if (n.mag.size() > 1) checkSize(c, kMaxLimbs + 1);
    uint64_t power = n.mag[0];
    // Estimates the result in 32-bit limbs, as bits of the larger term times the exponent over 32,
    // and checks that before the powers are computed.
    checkSize(c, (std::max(bigBitLength(r.num), bigBitLength(r.den)) * power) / 32);
    Big num = bigPower(c, r.num, power), den = bigPower(c, r.den, power);
    // A negative exponent swaps the terms: (-2)^-3 has num = -8 and den = 1, and makeRatio turns
    // 1/-8 into -1/8.
    return negative ? makeRatio(c, std::move(den), std::move(num)) : makeRatio(c, std::move(num), std::move(den));
  }
  double x = toDouble(c, b), y = toDouble(c, e);
  // A negative base with a fractional exponent has no real value in general, so it goes through
  // the complex logarithm.
  if (x < 0 && y != std::floor(y)) return complexPower(c, b, e);
  if (x == 0 && isExact(b) && y > 0) return mkFix(0);
  return makeFlonum(c, std::pow(x, y));
}

// ---- (scheme complex) ------------------------------------------------------------------

Value realPart(Ctx &c, int, Value *argv) {
  anyKind(c, "real-part", argv[0]);
  return realOf(argv[0]);
}
Value imagPart(Ctx &c, int, Value *argv) {
  anyKind(c, "imag-part", argv[0]);
  return imagOf(argv[0]);
}

Value magnitudeP(Ctx &c, int argc, Value *argv) {
  Value v = argv[0];
  if (anyKind(c, "magnitude", v) != K_CPX) return absP(c, argc, argv);
  if (inexactNumber(v)) return makeFlonum(c, std::hypot(toDouble(c, realOf(v)), toDouble(c, imagOf(v))));
  // Both parts are rooted because hypot still needs them if the exact root fails. For 3+4i the sum
  // is 25 and the result is exact 5.
  Root re(c, realOf(v)), im(c, imagOf(v));
  Root sum(c, arith(c, MUL, "magnitude", re, re));
  Value squared = arith(c, MUL, "magnitude", im, im);
  sum.set(arith(c, ADD, "magnitude", sum, squared));
  Value exact = exactSqrt(c, sum);
  return exact != kFalse ? exact : makeFlonum(c, std::hypot(toDouble(c, re), toDouble(c, im)));
}

Value angleP(Ctx &c, int, Value *argv) {
  if (anyKind(c, "angle", argv[0]) == K_CPX)
    return makeFlonum(c, std::atan2(toDouble(c, imagOf(argv[0])), toDouble(c, realOf(argv[0]))));
  int s = signOf(c, "angle", argv[0]);
  if (s == 2) return argv[0];
  // signbit catches -0.0, which signOf reports as 0; its angle is pi like that of the negative
  // numbers. acos(-1) is pi.
  if (s < 0 || (isFlonum(argv[0]) && std::signbit(floVal(argv[0])))) return makeFlonum(c, std::acos(-1.0));
  return isFlonum(argv[0]) ? makeFlonum(c, 0.0) : mkFix(0);
}

template <bool Polar>
Value makeComplex(Ctx &c, int, Value *argv) {
  const char *name = Polar ? "make-polar" : "make-rectangular";
  kindOf(c, name, argv[0]);
  kindOf(c, name, argv[1]);
  return Polar ? polarNumber(c, argv[0], argv[1], false) : makeRectangular(c, argv[0], argv[1]);
}

// ---- text ----------------------------------------------------------------------------

int radixArg(Ctx &c, const char *name, int argc, Value *argv, int at) {
  // at is the index of the optional radix argument; without it the radix is 10.
  if (argc <= at) return 10;
  Value r = argv[at];
  if (!isFix(r) || fixVal(r) < 2 || fixVal(r) > 36) c.fail(who(name) + "bad radix " + show(c, r));
  return static_cast<int>(fixVal(r));
}

Value numberToString(Ctx &c, int argc, Value *argv) {
  anyKind(c, "number->string", argv[0]);
  int radix = radixArg(c, "number->string", argc, argv, 1);
  if (radix != 10 && inexactNumber(argv[0])) c.fail("number->string: an inexact number is written in radix 10 only");
  std::string text = numberText(argv[0], radix, &c);
  return makeString(c, text.data(), text.size());
}

Value stringToNumber(Ctx &c, int argc, Value *argv) {
  if (!is(argv[0], T_STRING)) c.fail("string->number: not a string: " + show(c, argv[0]));
  int radix = radixArg(c, "string->number", argc, argv, 1);
  std::string text = stringUtf8(argv[0]);  // parsing allocates: the string may move
  return parseNumber(c, text.data(), text.size(), radix);
}

constexpr int16_t kAny = -1;
// min and max bound the argument count, and the procedures read argv up to min without checking
// argc. kAny stands for no upper bound. Several names share one function, so an error in
// truncate-quotient is reported under "quotient".
const Prim kTable[] = {
#define PRIM(name, fn, min, max) {{T_PRIM | kStatic, 0}, name, fn, min, max, P_PLAIN}
    PRIM("number?", numberP, 1, 1), PRIM("complex?", numberP, 1, 1), PRIM("real?", realP, 1, 1),
    PRIM("rational?", rationalP, 1, 1), PRIM("integer?", integerP, 1, 1),
    PRIM("exact?", exactP, 1, 1), PRIM("inexact?", inexactP, 1, 1), PRIM("exact-integer?", exactIntegerP, 1, 1),
    PRIM("nan?", floatClass<0>, 1, 1), PRIM("infinite?", floatClass<1>, 1, 1), PRIM("finite?", floatClass<2>, 1, 1),
    PRIM("=", compare<0>, 1, kAny), PRIM("<", compare<1>, 1, kAny), PRIM(">", compare<2>, 1, kAny),
    PRIM("<=", compare<3>, 1, kAny), PRIM(">=", compare<4>, 1, kAny),
    PRIM("zero?", signTest<0>, 1, 1), PRIM("positive?", signTest<1>, 1, 1), PRIM("negative?", signTest<2>, 1, 1),
    PRIM("odd?", parity<true>, 1, 1), PRIM("even?", parity<false>, 1, 1),
    PRIM("max", extremum<true>, 1, kAny), PRIM("min", extremum<false>, 1, kAny),
    PRIM("+", add, 0, kAny), PRIM("*", mul, 0, kAny), PRIM("-", sub, 1, kAny), PRIM("/", divide, 1, kAny),
    PRIM("abs", absP, 1, 1), PRIM("magnitude", magnitudeP, 1, 1),
    PRIM("quotient", division<QUOTIENT>, 2, 2), PRIM("remainder", division<REMAINDER>, 2, 2),
    PRIM("modulo", division<MODULO>, 2, 2),
    PRIM("truncate-quotient", division<QUOTIENT>, 2, 2), PRIM("truncate-remainder", division<REMAINDER>, 2, 2),
    PRIM("floor-quotient", division<FLOOR_QUOTIENT>, 2, 2), PRIM("floor-remainder", division<MODULO>, 2, 2),
    PRIM("floor/", divisionPair<true>, 2, 2), PRIM("truncate/", divisionPair<false>, 2, 2),
    PRIM("gcd", gcdLcm<false>, 0, kAny), PRIM("lcm", gcdLcm<true>, 0, kAny),
    PRIM("numerator", ratioPart<true>, 1, 1), PRIM("denominator", ratioPart<false>, 1, 1),
    PRIM("floor", rounding<FLOOR>, 1, 1), PRIM("ceiling", rounding<CEILING>, 1, 1),
    PRIM("truncate", rounding<TRUNCATE>, 1, 1), PRIM("round", rounding<ROUND>, 1, 1),
    PRIM("exp", transcendental<0>, 1, 1), PRIM("log", logP, 1, 2),
    PRIM("sin", transcendental<1>, 1, 1), PRIM("cos", transcendental<2>, 1, 1), PRIM("tan", transcendental<3>, 1, 1),
    PRIM("asin", transcendental<4>, 1, 1), PRIM("acos", transcendental<5>, 1, 1), PRIM("atan", atanP, 1, 2),
    PRIM("square", squareP, 1, 1), PRIM("sqrt", sqrtP, 1, 1), PRIM("exact-integer-sqrt", isqrtP, 1, 1),
    PRIM("expt", exptP, 2, 2),
    PRIM("exact", exactP2, 1, 1), PRIM("inexact", inexactP2, 1, 1),
    PRIM("inexact->exact", exactP2, 1, 1), PRIM("exact->inexact", inexactP2, 1, 1),
    PRIM("real-part", realPart, 1, 1), PRIM("imag-part", imagPart, 1, 1), PRIM("angle", angleP, 1, 1),
    PRIM("make-rectangular", makeComplex<false>, 2, 2), PRIM("make-polar", makeComplex<true>, 2, 2),
    PRIM("number->string", numberToString, 1, 2), PRIM("string->number", stringToNumber, 1, 2),
#undef PRIM
};


}  // namespace

static bool isOne(const Big &b) { return !b.neg && b.mag.size() == 1 && b.mag[0] == 1; }

// num/den in lowest terms, the sign on the numerator; den is not zero.
Value makeRatio(Ctx &c, Big num, Big den) {
  if (den.neg) {
    // Zero must not be given a sign, so num is flipped only when it is not zero.
    den.neg = false;
    if (!num.zero()) num.neg = !num.neg;
  }
  if (!isOne(den)) {
    // For a zero num the gcd is den itself, which brings den down to 1 and the result to the
    // integer 0. Quotients are written back over their own inputs.
    Big g = bigGcd(c, num, den);
    if (!isOne(g)) {
      bigDivMod(c, num, g, &num, nullptr);
      bigDivMod(c, den, g, &den, nullptr);
    }
  }
  if (isOne(den)) return fromBig(c, std::move(num));
  // From here on objects are allocated, so the numerator is rooted while the denominator is made,
  // and both while the Ratnum is.
  Root n(c, fromBig(c, std::move(num)));
  Root d(c, fromBig(c, std::move(den)));
  auto *r = static_cast<Ratnum *>(c.alloc(T_RATNUM, 2));
  r->num = n;
  r->den = d;
  return val(r);
}
Value makeFlonum(Ctx &c, double d) {
  auto *f = static_cast<Flonum *>(c.alloc(T_FLONUM, 1));
  f->d = d;
  return val(f);
}

Value makeRectangular(Ctx &c, Value re, Value im) {
  // Only exact 0 collapses to a real number; 0.0 keeps the result complex. No Compnum made here
  // therefore has an exact zero imaginary part.
  if (im == mkFix(0)) return re;
  bool inexact = isFlonum(re) || isFlonum(im);
  Root r(c, re), i(c, im);
  // Both parts must end up equally exact, which inexactNumber relies on: 1 and 2.5 become 1.0 and
  // 2.5.
  if (inexact && !isFlonum(r)) r.set(makeFlonum(c, toDouble(c, r)));
  if (inexact && !isFlonum(i)) i.set(makeFlonum(c, toDouble(c, i)));
  auto *z = static_cast<Compnum *>(c.alloc(T_COMPNUM, 2));
  z->re = r;
  z->im = i;
  return val(z);
}

Value polarNumber(Ctx &c, Value magnitude, Value angle, bool exact) {
  // An exact zero angle returns the magnitude untouched, so it keeps its exactness and skips the
  // trigonometry.
  if (angle == mkFix(0)) return magnitude;
  double m = toDouble(c, magnitude), t = toDouble(c, angle);
  Complex z(m * std::cos(t), m * std::sin(t));
  if (!exact) return complexValue(c, z);
  // With exact set, the caller gets kFalse rather than an error when a part is infinite or NaN, so
  // it has to test for that.
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return kFalse;
  Root re(c, ratioOf(c, exactOf(z.real())));
  Value im = ratioOf(c, exactOf(z.imag()));
  return makeRectangular(c, re, im);
}

Value makeInteger(Ctx &c, int64_t i) {
  if (i >= kFixMin && i <= kFixMax) return mkFix(i);
  return fromBig(c, bigOf(i));
}

bool smallIndex(Value v, int64_t *out) {
  // On false *out is left as it was. A bignum or a flonum such as 2.0 does not count.
  if (!isFix(v)) return false;
  *out = fixVal(v);
  return true;
}

bool numEqv(Value a, Value b) {
  // Identical values that are not pointers give false here, so a caller has to compare the Values
  // themselves first, as the case for two-part numbers does. Different types never match, so 2 and
  // 2.0 differ.
  if (!isPtr(a) || !isPtr(b) || typeOf(obj(a)) != typeOf(obj(b))) return false;
  switch (typeOf(obj(a))) {
    case T_FLONUM: {
      double x = floVal(a), y = floVal(b);
      // Comparing the bytes keeps 0.0 and -0.0 apart. NaNs with different bit patterns still count
      // as the same.
      return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    case T_BIGNUM: {
      auto *x = static_cast<Bignum *>(obj(a)), *y = static_cast<Bignum *>(obj(b));
      // aux is compared first, so the limbs are read only when the headers agree.
      return x->aux == y->aux && std::memcmp(x->limbs(), y->limbs(), x->size() * sizeof(uint32_t)) == 0;
    }
    case T_RATNUM:
    case T_COMPNUM: {  // both of two parts
      Value *x = slots(obj(a)), *y = slots(obj(b));
      return (x[0] == y[0] || numEqv(x[0], y[0])) && (x[1] == y[1] || numEqv(x[1], y[1]));
    }
    default:
      return false;
  }
}

void defineNumbers(Ctx &c) {
  // Each primitive is bound twice, under its own name and with a leading "%". The two are separate
  // globals, so assigning to one does not change the other.
  for (const Prim &p : kTable) {
    Value v = val(&p);
    setGlobal(c, c.global(c.intern(p.name)), v);
    setGlobal(c, c.global(c.intern(std::string("%") + p.name)), v);
  }
}

}  // namespace lumo
