// Internal: the numeric tower. Fixnums are the unboxed integers of Value;
// beyond them exact integers are bignums, exact non-integers ratnums (always
// in lowest terms with a denominator above 1), and inexact reals flonums
// (IEEE doubles). Every operation returns the smallest representation: an
// integer that fits a fixnum is never a bignum, a ratio of denominator 1
// never a ratnum.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace lumo {

// aux: the number of 32-bit limbs (least significant first) and, in the top
// bit, the sign. Never zero limbs, never a leading zero limb.
struct Bignum : Obj {
  uint32_t *limbs() { return reinterpret_cast<uint32_t *>(this + 1); }
  uint32_t size() const { return aux & 0x7fffffffu; }
  bool negative() const { return (aux >> 31) != 0; }
};
struct Ratnum : Obj { Value num, den; };
struct Flonum : Obj { double d; };
// A complex number, rectangular: both parts real numbers of the same
// exactness, and the imaginary part never exact zero (that number is its
// real part). An inexact one keeps an imaginary 0.0.
struct Compnum : Obj { Value re, im; };

inline double floVal(Value v) { return static_cast<Flonum *>(obj(v))->d; }
inline bool isFlonum(Value v) { return is(v, T_FLONUM); }
inline bool isExactInteger(Value v) { return isFix(v) || is(v, T_BIGNUM); }
inline bool isReal(Value v) { return isFix(v) || is(v, T_BIGNUM) || is(v, T_RATNUM) || is(v, T_FLONUM); }
inline bool isNumber(Value v) { return isReal(v) || is(v, T_COMPNUM); }

Value makeFlonum(Ctx &c, double d);
Value makeInteger(Ctx &c, int64_t i);
// re + im i for real re and im: re itself when im is exact zero; an exact
// part beside an inexact one becomes inexact.
Value makeRectangular(Ctx &c, Value re, Value im);
// magnitude * e^(angle i), inexact unless the angle is exact zero; with
// exact, its parts made exact (kFalse if they are not finite).
Value polarNumber(Ctx &c, Value magnitude, Value angle, bool exact);
// eqv? of two numbers: same exactness and the same value (false if either
// is not a number).
bool numEqv(Value a, Value b);
// The text number->string gives; v must be a number. With c, writing a
// long bignum counts steps, so the call's budget can stop it.
std::string numberText(Value v, int radix = 10, Ctx *c = nullptr);
// The number the text stands for (with its #x, #e ... prefixes), or kFalse.
Value parseNumber(Ctx &c, const char *s, size_t n, int radix = 10);
// An exact integer within int64: its value in *out.
bool smallIndex(Value v, int64_t *out);

// numbers.cpp: the numeric procedures, for defineBuiltins.
void defineNumbers(Ctx &c);

// ---- magnitudes, for the bignum code ---------------------------------------
// An exact integer while it is being computed: a sign and the limbs of its
// magnitude, least significant first, without leading zeros.
struct Big {
  bool neg = false;
  std::vector<uint32_t> mag;
  bool zero() const { return mag.empty(); }
};

// Counts a step of the call's budget per 1024 units of work (limb products,
// butterflies), so a huge product stops at the budget as a long loop does.
// Without a context (text for an error message) nothing is counted.
struct Work {
  Ctx *c;
  uint64_t pending = 0;
  void add(uint64_t units) {
    pending += units;
    for (; pending >= 1024; pending -= 1024)
      if (c) c->step();
  }
};

// num/den as an exact number in lowest terms (an integer where den divides
// num); den is not zero.
Value makeRatio(Ctx &c, Big num, Big den);
Big toBig(Value v);                // a fixnum or a bignum
Big bigOf(int64_t i);
Value fromBig(Ctx &c, Big b);      // a fixnum where it fits
int bigCompare(const Big &a, const Big &b);
Big bigAdd(const Big &a, const Big &b);
Big bigSub(const Big &a, const Big &b);
Big bigMul(Ctx &c, const Big &a, const Big &b);
// A bignum times a fixnum of magnitude 2 to 2^32 - 1, straight into the heap.
Value bigTimesSmall(Ctx &c, Value big, int64_t small);
// Truncating division; b must not be zero.
void bigDivMod(Ctx &c, const Big &a, const Big &b, Big *q, Big *r);
Big bigGcd(Ctx &c, Big a, Big b);
Big bigPower(Ctx &c, Big base, uint64_t e);  // by squaring; counts a step per bit of e
Big bigShiftLeft(const Big &a, uint64_t bits);
size_t bigBitLength(const Big &a);
bool bigOdd(const Big &a);
// The nearest double to num/den (round half to even); den positive.
double ratioToDouble(Ctx &c, const Big &num, const Big &den);
double bigToDouble(const Big &a);
// The exact value of a finite double as num/den, den a power of two.
void doubleToRatio(double d, Big *num, Big *den);
std::string bigText(Ctx *c, const Big &a, int radix);
// The magnitude digits (of radix, each one valid) stand for.
Big bigFromDigits(Ctx &c, const char *digits, size_t n, int radix);
// bigmul.cpp: out[0, na + nb) = a * b, for long factors; with c, counts
// steps. The limbs are in base 2^32, or in base when it is not 0 (a power
// of a radix above 2^27, for radix conversion).
void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *out,
                       uint32_t base = 0);
// The transforms' residues: 32-bit words modulo primes below 2^31, each
// point a limb (everywhere; with AVX2 on x86-64), or on 64-bit hosts
// (LUMO_WIDE_TRANSFORM) 64-bit words modulo primes near 2^62, each point two
// limbs.
#if defined(__SIZEOF_INT128__) && UINTPTR_MAX > 0xffffffffu
#define LUMO_WIDE_TRANSFORM 1
#endif
// A factor transformed once, for many products with it (a divisor and its
// reciprocal, a power of the radix): products of up to `products` limbs.
struct TransformedFactor {
  size_t limbs = 0;
  size_t products = 0;
  uint32_t base = 0;
  std::vector<uint32_t> narrow[3];
  std::vector<uint64_t> wide[3];
};
#ifdef LUMO_TEST_HOOKS
// For the tests of each kind of transform: 0 the host's choice, 1 the
// 64-bit ones, 2 the 32-bit ones without vectors, 3 the 32-bit ones with
// AVX2 (each where the host has it, the 32-bit ones otherwise).
void useTransforms(int kind);
#endif
void transformFactor(Ctx *c, const uint32_t *b, size_t nb, size_t productLimbs, TransformedFactor *out,
                     uint32_t base = 0);
void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const TransformedFactor &b, uint32_t *out);
// A division of two words by one, d fixed, by a product with d's
// reciprocal (Moller and Granlund's algorithm on a normalized divisor), for
// words W of half a Wide.
template <class W, class Wide>
struct ReciprocalDivider {
  static constexpr int kBits = 8 * sizeof(W);
  W d;    // the divisor shifted until its top bit is set ...
  int shift;  // ... by this much
  W v;    // floor((2^(2 kBits) - 1) / d) - 2^kBits
  explicit ReciprocalDivider(W divisor)
      : shift(kBits == 32 ? __builtin_clz(static_cast<uint32_t>(divisor)) : __builtin_clzll(divisor)) {
    d = divisor << shift;
    v = static_cast<W>(((Wide(static_cast<W>(~d)) << kBits) | static_cast<W>(~W(0))) / d);
  }
  // (high, low) / d, both already shifted, with high < d: the quotient, and
  // the shifted remainder in *r.
  W divideShifted(W high, W low, W *r) const {
    Wide q = Wide(v) * high + ((Wide(high) << kBits) | low);
    W q1 = static_cast<W>(q >> kBits) + 1, q0 = static_cast<W>(q);
    W rest = low - q1 * d;
    if (rest > q0) {
      --q1;
      rest += d;
    }
    if (rest >= d) {
      ++q1;
      rest -= d;
    }
    *r = rest;
    return q1;
  }
};

// x / d for x < d 2^32: radix conversion's divisions by a power of the radix.
struct LimbDivider : ReciprocalDivider<uint32_t, uint64_t> {
  explicit LimbDivider(uint32_t divisor) : ReciprocalDivider(divisor) {}
  uint32_t divide(uint64_t x, uint32_t *remainder) const {
    x <<= shift;
    uint32_t rest, q = divideShifted(static_cast<uint32_t>(x >> 32), static_cast<uint32_t>(x), &rest);
    *remainder = rest >> shift;
    return q;
  }
};

#ifdef LUMO_WIDE_TRANSFORM
// (high, low) / d with high < d, the words as given (callers shift them).
struct WordDivider : ReciprocalDivider<uint64_t, unsigned __int128> {
  explicit WordDivider(uint64_t divisor) : ReciprocalDivider(divisor) {}
  uint64_t divide(uint64_t high, uint64_t low, uint64_t *r) const { return divideShifted(high, low, r); }
};
#endif

Big bigIsqrt(Ctx &c, const Big &a);
// The most limbs a number may have: a larger result is an error, so one
// operation cannot take the heap or the time of the call.
constexpr size_t kMaxLimbs = size_t(1) << 21;
void checkSize(Ctx &c, size_t limbs);

}  // namespace lumo
