// Exact integers beyond the fixnums, on 32-bit limbs with 64-bit
// intermediates. Products are schoolbook for short factors, Karatsuba's for
// middling ones and transforms (bigmul.cpp) for long ones; division is
// Knuth's Algorithm D, or for long divisors Barrett's with a reciprocal from
// Newton's iteration; radix conversion divides and conquers. All of it
// counts steps in proportion to its work, so a call's budget stops a huge
// computation as it stops a long loop.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "numbers.h"

namespace lumo {

namespace {

using Mag = std::vector<uint32_t>;

void trim(Mag &m) {
  while (!m.empty() && m.back() == 0) m.pop_back();
}

int compareMag(const Mag &a, const Mag &b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Mag addMag(const Mag &a, const Mag &b) {
  const Mag &l = a.size() >= b.size() ? a : b, &s = a.size() >= b.size() ? b : a;
  Mag r(l.size() + 1);
  uint64_t carry = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    carry += uint64_t(l[i]) + (i < s.size() ? s[i] : 0);
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  r[l.size()] = static_cast<uint32_t>(carry);
  trim(r);
  return r;
}

// a - b with a >= b
Mag subMag(const Mag &a, const Mag &b) {
  Mag r(a.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t d = int64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
    borrow = d < 0;
    r[i] = static_cast<uint32_t>(d + (borrow << 32));
  }
  trim(r);
  return r;
}

constexpr size_t kKaratsuba = 40;     // limbs of the shorter factor, from which halving pays
#ifdef LUMO_WIDE_TRANSFORM
constexpr size_t kTransform = 120;    // ... and from which the transform does
#else
constexpr size_t kTransform = 300;
#endif

// r[0, na + nb) = a * b, schoolbook.
void mulSchool(Work &w, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *r) {
  std::fill(r, r + na + nb, 0u);
  for (size_t i = 0; i < na; ++i) {
    uint64_t carry = 0, x = a[i];
    for (size_t j = 0; j < nb; ++j) {
      carry += x * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    r[i + nb] = static_cast<uint32_t>(carry);
  }
  w.add(uint64_t(na) * nb);
}

// r[0, rn) += a[0, an), an <= rn; the carry out of r is dropped (callers
// know the sum fits).
void addInto(uint32_t *r, size_t rn, const uint32_t *a, size_t an) {
  uint64_t carry = 0;
  size_t i = 0;
  for (; i < an; ++i) {
    carry += uint64_t(r[i]) + a[i];
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  for (; carry && i < rn; ++i) {
    carry += r[i];
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
}

// r[0, rn) -= a[0, an), r >= a.
void subInto(uint32_t *r, size_t rn, const uint32_t *a, size_t an) {
  int64_t borrow = 0;
  size_t i = 0;
  for (; i < an; ++i) {
    int64_t d = int64_t(r[i]) - a[i] - borrow;
    borrow = d < 0;
    r[i] = static_cast<uint32_t>(d);
  }
  for (; borrow && i < rn; ++i) {
    borrow = r[i] == 0;
    --r[i];
  }
}

void mulInto(Work &w, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *r);

// Karatsuba: three half-size products in place of four; na >= nb > na / 2.
void mulHalves(Work &w, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *r) {
  size_t m = na / 2;
  mulInto(w, a, m, b, m, r);                        // low halves, r[0, 2m)
  mulInto(w, a + m, na - m, b + m, nb - m, r + 2 * m);  // high halves, r[2m, na + nb)
  Mag sa(na - m + 1, 0), sb(na - m + 1, 0);
  std::copy(a + m, a + na, sa.begin());
  addInto(sa.data(), sa.size(), a, m);
  std::copy(b + m, b + nb, sb.begin());
  addInto(sb.data(), sb.size(), b, m);
  Mag mid(2 * sa.size());
  mulInto(w, sa.data(), sa.size(), sb.data(), sb.size(), mid.data());
  subInto(mid.data(), mid.size(), r, 2 * m);
  subInto(mid.data(), mid.size(), r + 2 * m, na + nb - 2 * m);
  size_t used = mid.size();
  while (used && mid[used - 1] == 0) --used;
  addInto(r + m, na + nb - m, mid.data(), used);
}

// r[0, na + nb) = a * b.
void mulInto(Work &w, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *r) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (nb < kKaratsuba) return mulSchool(w, a, na, b, nb, r);
  if (nb >= kTransform) {
    transformMultiply(w.c, a, na, b, nb, r);
    return;
  }
  if (na < 2 * nb) return mulHalves(w, a, na, b, nb, r);
  // A long factor by a short one: in pieces the size of the short one.
  std::fill(r, r + na + nb, 0u);
  Mag part(2 * nb);
  for (size_t at = 0; at < na; at += nb) {
    size_t len = std::min(nb, na - at);
    mulInto(w, a + at, len, b, nb, part.data());
    addInto(r + at, na + nb - at, part.data(), len + nb);
  }
}

Mag mulMag(Work &w, const Mag &a, const Mag &b) {
  if (a.empty() || b.empty()) return {};
  // A division's reciprocal and its products by it are up to twice as long
  // as its operands, which may be as long as a number may be; its results,
  // like every result, are checked where they become numbers.
  if (w.c && a.size() + b.size() - 1 > 2 * kMaxLimbs + 4) checkSize(*w.c, a.size() + b.size() - 1);
  Mag r(a.size() + b.size());
  mulInto(w, a.data(), a.size(), b.data(), b.size(), r.data());
  trim(r);
  return r;
}

Mag mulMag(Ctx &c, const Mag &a, const Mag &b) {
  Work w{&c};
  return mulMag(w, a, b);
}

// a / d for one limb d; the remainder returned.
uint32_t divSmall(Mag &a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) {
    uint64_t cur = (rem << 32) | a[i];
    a[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  trim(a);
  return static_cast<uint32_t>(rem);
}

Mag shiftLeft(const Mag &a, uint64_t bits) {
  if (a.empty()) return {};
  size_t words = static_cast<size_t>(bits / 32);
  unsigned s = bits % 32;
  Mag r(a.size() + words + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t v = uint64_t(a[i]) << s;
    r[i + words] |= static_cast<uint32_t>(v);
    r[i + words + 1] |= static_cast<uint32_t>(v >> 32);
  }
  trim(r);
  return r;
}

Mag shiftRight(const Mag &a, uint64_t bits) {
  size_t words = static_cast<size_t>(bits / 32);
  if (words >= a.size()) return {};
  unsigned s = bits % 32;
  Mag r(a.size() - words);
  for (size_t i = 0; i < r.size(); ++i) {
    uint64_t v = a[i + words];
    if (i + words + 1 < a.size()) v |= uint64_t(a[i + words + 1]) << 32;
    r[i] = static_cast<uint32_t>(v >> s);
  }
  trim(r);
  return r;
}

size_t bitLength(const Mag &a) {
  if (a.empty()) return 0;
  return (a.size() - 1) * 32 + (32 - static_cast<size_t>(__builtin_clz(a.back())));
}

bool anyBitBelow(const Mag &a, size_t bit) {
  for (size_t i = 0; i < a.size() && i * 32 < bit; ++i) {
    uint32_t w = a[i];
    if (bit < (i + 1) * 32) w &= (uint32_t(1) << (bit - i * 32)) - 1;
    if (w) return true;
  }
  return false;
}

// Knuth's Algorithm D: q = a / b, r = a % b.
void divKnuth(Work &w, const Mag &a, const Mag &b, Mag *q, Mag *r) {
  if (compareMag(a, b) < 0) {
    *q = {};
    *r = a;
    return;
  }
  if (b.size() == 1) {
    *q = a;
    uint32_t rem = divSmall(*q, b[0]);
    *r = rem ? Mag{rem} : Mag{};
    return;
  }
  unsigned s = static_cast<unsigned>(__builtin_clz(b.back()));
  Mag v = shiftLeft(b, s), u = shiftLeft(a, s);
  u.resize(a.size() + 1);  // a digit above the dividend's
  size_t n = v.size(), m = a.size() - n;
  Mag quot(m + 1, 0);
  uint64_t vTop = v[n - 1], vNext = v[n - 2];
  for (size_t j = m + 1; j-- > 0;) {
    w.add(n);
    uint64_t num = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
    uint64_t qhat = num / vTop, rhat = num % vTop;
    while (qhat >= (uint64_t(1) << 32) || qhat * vNext > ((rhat << 32) | u[j + n - 2])) {
      --qhat;
      rhat += vTop;
      if (rhat >= (uint64_t(1) << 32)) break;
    }
    // u[j .. j+n] -= qhat * v
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = qhat * v[i] + carry;
      carry = p >> 32;
      int64_t t = int64_t(u[i + j]) - borrow - static_cast<int64_t>(p & 0xffffffffu);
      u[i + j] = static_cast<uint32_t>(t);
      borrow = t < 0 ? 1 : 0;
    }
    int64_t t = int64_t(u[j + n]) - borrow - static_cast<int64_t>(carry);
    u[j + n] = static_cast<uint32_t>(t);
    if (t < 0) {
      // qhat was one too large: add v back
      --qhat;
      uint64_t k = 0;
      for (size_t i = 0; i < n; ++i) {
        k += uint64_t(u[i + j]) + v[i];
        u[i + j] = static_cast<uint32_t>(k);
        k >>= 32;
      }
      u[j + n] = static_cast<uint32_t>(u[j + n] + k);
    }
    quot[j] = static_cast<uint32_t>(qhat);
  }
  trim(quot);
  u.resize(n);
  trim(u);
  *q = std::move(quot);
  *r = shiftRight(u, s);
}

Mag limbsUp(const Mag &a, size_t limbs) {  // a * B^limbs
  if (a.empty()) return {};
  Mag r(limbs, 0);
  r.insert(r.end(), a.begin(), a.end());
  return r;
}

Mag limbsDown(const Mag &a, size_t limbs) {  // a / B^limbs
  if (limbs >= a.size()) return {};
  return Mag(a.begin() + static_cast<std::ptrdiff_t>(limbs), a.end());
}

Mag unitPower(size_t limbs) {  // B^limbs
  Mag r(limbs + 1, 0);
  r[limbs] = 1;
  return r;
}

// Division by a long divisor is two products by its reciprocal (Barrett),
// the reciprocal found by Newton's iteration, doubling its precision each
// round: all of it as fast as multiplication.
constexpr size_t kBarrett = 60;

// floor(B^(2n) / d), d of n limbs whose top bit is set, from x, an
// estimate off by a few units.
Mag exactReciprocal(Work &w, const Mag &d, Mag x) {
  Mag whole = unitPower(2 * d.size());
  Mag dx = mulMag(w, d, x);
  while (compareMag(dx, whole) > 0) {
    x = subMag(x, Mag{1});
    dx = subMag(dx, d);
  }
  Mag rest = subMag(whole, dx);
  while (compareMag(rest, d) >= 0) {
    x = addMag(x, Mag{1});
    rest = subMag(rest, d);
  }
  return x;
}

// floor(B^(2n) / d) for d of n limbs whose top bit is set.
// The same within a few units: from r, the reciprocal of d's top h limbs,
// one Newton step x + x (B^2n - d x) / B^2n with x = r B^(n-h). Since x
// ends in zero limbs, d x is d r shifted; and the correction needs only
// the top limbs of B^2n - d x, so both products are about half size.
Mag nearReciprocal(Work &w, const Mag &d) {
  size_t n = d.size();
  if (n <= kBarrett) {
    Mag q, r;
    divKnuth(w, unitPower(2 * n), d, &q, &r);
    return q;
  }
  size_t h = (n + 1) / 2;
  Mag r = nearReciprocal(w, Mag(d.end() - static_cast<std::ptrdiff_t>(h), d.end()));
  // B^2n - d x = (B^(n+h) - d r) B^(n-h), and the correction is
  // r (B^(n+h) - d r) / B^2h, of which the limbs below B^k (k < h - 1)
  // change less than a unit.
  Mag dr = mulMag(w, d, r), whole = unitPower(n + h);
  bool below = compareMag(dr, whole) <= 0;
  Mag error = below ? subMag(whole, dr) : subMag(dr, whole);
  size_t k = h > 3 ? h - 3 : 0;
  Mag correction = limbsDown(mulMag(w, r, limbsDown(error, k)), 2 * h - k);
  Mag x = limbsUp(r, n - h);
  return below ? addMag(x, correction) : subMag(x, correction);
}

Mag reciprocal(Work &w, const Mag &d) { return exactReciprocal(w, d, nearReciprocal(w, d)); }

// A divisor made ready for dividing by it again and again.
struct Divisor {
  Mag d;             // shifted left until its top bit is set
  unsigned shift = 0;
  Mag inverse;       // reciprocal(d); empty for a short divisor
  // For a long one, both transformed for the products of each division.
  TransformedFactor dT, inverseT;
};

// a * the transformed factor, when it is one.
Mag mulBy(Work &w, const Mag &a, const Mag &b, const TransformedFactor &t) {
  if (t.limbs == 0 || a.size() < kTransform || a.size() + t.limbs > t.products) return mulMag(w, a, b);
  if (a.empty()) return {};
  Mag r(a.size() + t.limbs);
  transformMultiply(w.c, a.data(), a.size(), t, r.data());
  trim(r);
  return r;
}

void transformDivisor(Work &w, Divisor &v) {
  if (v.d.size() >= kTransform) {
    size_t products = 2 * v.d.size() + 3;
    transformFactor(w.c, v.d.data(), v.d.size(), products, &v.dT);
    transformFactor(w.c, v.inverse.data(), v.inverse.size(), products, &v.inverseT);
  }
}

Divisor prepare(Work &w, const Mag &b) {
  Divisor v;
  v.shift = static_cast<unsigned>(__builtin_clz(b.back()));
  v.d = shiftLeft(b, v.shift);
  if (v.d.size() >= kBarrett) v.inverse = reciprocal(w, v.d);
  transformDivisor(w, v);
  return v;
}

// u / d and u % d for u < B^2n (Barrett, as in the Handbook of Applied
// Cryptography, 14.42): the estimate falls short by at most two.
void divBlock(Work &w, const Divisor &v, const Mag &u, Mag *q, Mag *r) {
  size_t n = v.d.size();
  Mag est = limbsDown(mulBy(w, limbsDown(u, n - 1), v.inverse, v.inverseT), n + 1);
  Mag rest = subMag(u, mulBy(w, est, v.d, v.dT));
  while (compareMag(rest, v.d) >= 0) {
    rest = subMag(rest, v.d);
    est = addMag(est, Mag{1});
  }
  *q = std::move(est);
  *r = std::move(rest);
}

void divPrepared(Work &w, const Divisor &v, const Mag &a, Mag *q, Mag *r) {
  size_t n = v.d.size();
  Mag u = shiftLeft(a, v.shift);
  if (v.inverse.empty() || u.size() < n + kBarrett) {
    divKnuth(w, u, v.d, q, r);
  } else if (u.size() <= 2 * n) {
    divBlock(w, v, u, q, r);
  } else {
    // Long division whose digits are blocks of n limbs.
    size_t blocks = (u.size() + n - 1) / n;
    Mag quot(blocks * n + 1, 0), rest;
    for (size_t b = blocks; b-- > 0;) {
      size_t from = b * n, to = std::min(u.size(), from + n);
      Mag cur = limbsUp(rest, n);
      if (cur.size() < n) cur.resize(n, 0);
      std::copy(u.begin() + static_cast<std::ptrdiff_t>(from), u.begin() + static_cast<std::ptrdiff_t>(to),
                cur.begin());
      trim(cur);
      Mag part;
      divBlock(w, v, cur, &part, &rest);
      addInto(quot.data() + from, quot.size() - from, part.data(), part.size());
    }
    trim(quot);
    *q = std::move(quot);
    *r = std::move(rest);
  }
  *r = shiftRight(*r, v.shift);
}

void divMag(Work &w, const Mag &a, const Mag &b, Mag *q, Mag *r) {
  if (b.size() >= kBarrett && a.size() >= b.size() + kBarrett) {
    divPrepared(w, prepare(w, b), a, q, r);
  } else {
    divKnuth(w, a, b, q, r);
  }
}

void divMag(Ctx &c, const Mag &a, const Mag &b, Mag *q, Mag *r) {
  Work w{&c};
  divMag(w, a, b, q, r);
}

}  // namespace

void checkSize(Ctx &c, size_t limbs) {
  if (limbs > kMaxLimbs) c.fail("number too large: more than " + std::to_string(kMaxLimbs * 32) + " bits");
}

Big bigOf(int64_t i) {
  Big b;
  b.neg = i < 0;
  uint64_t u = b.neg ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  while (u) {
    b.mag.push_back(static_cast<uint32_t>(u));
    u >>= 32;
  }
  return b;
}

Big toBig(Value v) {
  if (isFix(v)) return bigOf(fixVal(v));
  auto *n = static_cast<Bignum *>(obj(v));
  Big b;
  b.neg = n->negative();
  b.mag.assign(n->limbs(), n->limbs() + n->size());
  return b;
}

Value fromBig(Ctx &c, Big b) {
  trim(b.mag);
  if (b.mag.size() <= 2) {
    uint64_t u = b.mag.empty() ? 0 : b.mag[0] | (b.mag.size() > 1 ? uint64_t(b.mag[1]) << 32 : 0);
    if (!b.neg && u <= static_cast<uint64_t>(kFixMax)) return mkFix(static_cast<int64_t>(u));
    if (b.neg && u <= static_cast<uint64_t>(kFixMax) + 1) return mkFix(static_cast<int64_t>(0 - u));
  }
  checkSize(c, b.mag.size());
  auto *o = static_cast<Bignum *>(c.alloc(T_BIGNUM, static_cast<uint32_t>((b.mag.size() + 1) / 2)));
  o->aux = static_cast<uint32_t>(b.mag.size()) | (b.neg ? 0x80000000u : 0);
  std::memcpy(o->limbs(), b.mag.data(), b.mag.size() * sizeof(uint32_t));
  if (b.mag.size() % 2) o->limbs()[b.mag.size()] = 0;
  return val(o);
}

int bigCompare(const Big &a, const Big &b) {
  if (a.neg != b.neg) return a.neg ? -1 : 1;
  int m = compareMag(a.mag, b.mag);
  return a.neg ? -m : m;
}

Big bigAdd(const Big &a, const Big &b) {
  Big r;
  if (a.neg == b.neg) {
    r.mag = addMag(a.mag, b.mag);
    r.neg = a.neg;
  } else if (compareMag(a.mag, b.mag) >= 0) {
    r.mag = subMag(a.mag, b.mag);
    r.neg = a.neg;
  } else {
    r.mag = subMag(b.mag, a.mag);
    r.neg = b.neg;
  }
  if (r.mag.empty()) r.neg = false;
  return r;
}

Big bigSub(const Big &a, const Big &b) {
  Big nb = b;
  if (!nb.zero()) nb.neg = !nb.neg;
  return bigAdd(a, nb);
}

Big bigMul(Ctx &c, const Big &a, const Big &b) {
  Big r;
  r.mag = mulMag(c, a.mag, b.mag);
  r.neg = !r.mag.empty() && a.neg != b.neg;
  return r;
}

Value bigTimesSmall(Ctx &c, Value big, int64_t small) {
  uint32_t n = static_cast<Bignum *>(obj(big))->size();
  checkSize(c, size_t(n) + 1);
  Root held(c, big);
  auto *r = static_cast<Bignum *>(c.alloc(T_BIGNUM, (n + 2) / 2));
  auto *a = static_cast<Bignum *>(obj(held));
  uint64_t m = static_cast<uint64_t>(small < 0 ? -small : small), carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    carry += a->limbs()[i] * m;
    r->limbs()[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  r->limbs()[n] = static_cast<uint32_t>(carry);
  uint32_t size = carry ? n + 1 : n;
  if (size % 2) r->limbs()[size] = 0;
  r->aux = size | ((a->negative() != (small < 0)) ? 0x80000000u : 0);
  return val(r);
}

void bigDivMod(Ctx &c, const Big &a, const Big &b, Big *q, Big *r) {
  Big quot, rem;
  divMag(c, a.mag, b.mag, &quot.mag, &rem.mag);
  quot.neg = !quot.mag.empty() && a.neg != b.neg;
  rem.neg = !rem.mag.empty() && a.neg;
  if (q) *q = std::move(quot);
  if (r) *r = std::move(rem);
}

Big bigGcd(Ctx &c, Big a, Big b) {
  a.neg = b.neg = false;
  while (!b.zero()) {
    c.step();
    Big r;
    bigDivMod(c, a, b, nullptr, &r);
    a = std::move(b);
    b = std::move(r);
  }
  return a;
}

// From the exponent's top bit down: each step a square, and a product by
// the base itself where the bit is set, so that the long products are
// squares (one transform less) and the others are by a short factor.
Big bigPower(Ctx &c, Big base, uint64_t e) {
  if (e == 0) return bigOf(1);
  int top = 63 - __builtin_clzll(e);
  Big result = base;
  for (int bit = top - 1; bit >= 0; --bit) {
    c.step();
    result = bigMul(c, result, result);
    if ((e >> bit) & 1) result = bigMul(c, result, base);
  }
  return result;
}

Big bigShiftLeft(const Big &a, uint64_t bits) {
  Big r;
  r.neg = a.neg;
  r.mag = shiftLeft(a.mag, bits);
  return r;
}

size_t bigBitLength(const Big &a) { return bitLength(a.mag); }
bool bigOdd(const Big &a) { return !a.mag.empty() && (a.mag[0] & 1); }

namespace {

// m * 2^exp2 to the nearest double; sticky: bits below m were dropped
// already, so a tie is above the halfway point.
double roundScaled(const Mag &m, int64_t exp2, bool sticky) {
  int64_t bits = static_cast<int64_t>(bitLength(m));
  if (bits == 0) return 0.0;
  int64_t top = bits - 1 + exp2;  // the exponent of the leading bit
  if (top > 1024) return HUGE_VAL;
  // The lowest bit a double can hold at this magnitude.
  int64_t lowest = std::max<int64_t>(top - 52, -1074);
  int64_t keep = top - lowest + 1;
  if (keep < 0) return 0.0;
  int64_t drop = bits - keep;
  uint64_t t = 0;
  if (drop <= 0) {
    for (size_t i = std::min<size_t>(m.size(), 2); i-- > 0;) t = (t << 32) | m[i];
    t <<= -drop;
  } else {
    Mag shifted = shiftRight(m, static_cast<uint64_t>(drop));
    for (size_t i = std::min<size_t>(shifted.size(), 2); i-- > 0;) t = (t << 32) | shifted[i];
    bool half = (m[static_cast<size_t>((drop - 1) / 32)] >> ((drop - 1) % 32)) & 1;
    bool below = sticky || anyBitBelow(m, static_cast<size_t>(drop - 1));
    if (half && (below || (t & 1))) ++t;
  }
  return std::ldexp(static_cast<double>(t), static_cast<int>(lowest));
}

}  // namespace

double bigToDouble(const Big &a) {
  double d = roundScaled(a.mag, 0, false);
  return a.neg ? -d : d;
}

double ratioToDouble(Ctx &c, const Big &num, const Big &den) {
  if (num.zero()) return 0.0;
  // Scale so the quotient has at least 55 bits: its bits, and whether a
  // remainder was left, decide the rounding exactly.
  int64_t shift = 55 - (static_cast<int64_t>(bitLength(num.mag)) - static_cast<int64_t>(bitLength(den.mag)));
  Mag n = shift > 0 ? shiftLeft(num.mag, static_cast<uint64_t>(shift)) : num.mag;
  Mag d = shift < 0 ? shiftLeft(den.mag, static_cast<uint64_t>(-shift)) : den.mag;
  Mag q, r;
  divMag(c, n, d, &q, &r);
  double x = roundScaled(q, -shift, !r.empty());
  return num.neg ? -x : x;
}

void doubleToRatio(double d, Big *num, Big *den) {
  int e = 0;
  double m = std::frexp(std::fabs(d), &e);
  auto mant = static_cast<int64_t>(std::ldexp(m, 53));
  e -= 53;
  while (mant && !(mant & 1)) {
    mant >>= 1;
    ++e;
  }
  *num = bigOf(d < 0 ? -mant : mant);
  *den = bigOf(1);
  if (e > 0) {
    *num = bigShiftLeft(*num, static_cast<uint64_t>(e));
  } else if (e < 0) {
    *den = bigShiftLeft(*den, static_cast<uint64_t>(-e));
  }
}

namespace {

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The digits of radix, in chunks: the largest power of radix in a limb, and
// its number of digits.
struct Chunk {
  uint32_t radix, chunk = 1;
  size_t perChunk = 0;
  explicit Chunk(int r) : radix(static_cast<uint32_t>(r)) {
    while (uint64_t(chunk) * radix <= 0xffffffffu) {
      chunk *= radix;
      ++perChunk;
    }
  }
};

// string->number divides and conquers: the digits' value is the high
// half's times radix^(leaf 2^i) plus the low half's, and the powers
// radix^(leaf 2^i) are made once per conversion, each the square of the
// one before.
struct RadixPowers : Chunk {
  Work &w;
  size_t leaf;  // digits at the leaves: a few chunks
  std::vector<Mag> power;
  std::vector<std::unique_ptr<TransformedFactor>> transformedPower;

  RadixPowers(Work &work, int r) : Chunk(r), w(work), leaf(perChunk * 16) {}
  size_t digitsAt(size_t i) const { return leaf << i; }
  const Mag &at(size_t i) {
    while (power.size() <= i) {
      if (power.empty()) {
        Mag p{1};
        for (size_t k = 0; k < 16; ++k) p = mulMag(w, p, Mag{chunk});
        power.push_back(std::move(p));
      } else {
        power.push_back(mulMag(w, power.back(), power.back()));
      }
    }
    return power[i];
  }
  // x * at(i), x at most a limb longer than at(i); every node of a level
  // multiplies by the same power, transformed once.
  Mag times(const Mag &x, size_t i) {
    const Mag &p = at(i);
    if (x.size() < kTransform || p.size() < kTransform) return mulMag(w, x, p);
    if (transformedPower.size() <= i) transformedPower.resize(i + 1);
    if (!transformedPower[i]) {
      transformedPower[i].reset(new TransformedFactor);
      transformFactor(w.c, p.data(), p.size(), 2 * p.size() + 2, transformedPower[i].get());
    }
    return mulBy(w, x, p, *transformedPower[i]);
  }
};

uint32_t digitOf(char ch) { return ch <= '9' ? uint32_t(ch - '0') : uint32_t((ch | 0x20) - 'a' + 10); }

Mag numberOf(RadixPowers &p, const char *s, size_t n) {
  if (n <= 2 * p.leaf) {
    Mag m;
    for (size_t at = 0; at < n;) {
      uint32_t part = 0, scale = 1;
      for (size_t k = 0; k < p.perChunk && at < n; ++k, ++at) {
        part = part * p.radix + digitOf(s[at]);
        scale *= p.radix;
      }
      // m = m * scale + part
      uint64_t carry = part;
      for (uint32_t &limb : m) {
        carry += uint64_t(limb) * scale;
        limb = static_cast<uint32_t>(carry);
        carry >>= 32;
      }
      if (carry) m.push_back(static_cast<uint32_t>(carry));
    }
    p.w.add(n);
    trim(m);
    return m;
  }
  size_t i = 0;
  while (p.digitsAt(i + 1) < n) ++i;
  size_t low = p.digitsAt(i);
  Mag high = p.times(numberOf(p, s, n - low), i);
  return addMag(high, numberOf(p, s + n - low, low));
}

// A radix that is a power of two: each digit a few bits, in linear time.
unsigned bitsPerDigit(int radix) {
  unsigned bits = 0;
  while ((1 << bits) < radix) ++bits;
  return (1 << bits) == radix ? bits : 0;
}

std::string textOfBits(Work &w, const Mag &a, unsigned bits) {
  size_t count = (bitLength(a) + bits - 1) / bits;
  std::string out(count, '0');
  for (size_t k = 0; k < count; ++k) {
    size_t bit = k * bits, limb = bit / 32;
    uint64_t v = a[limb] >> (bit % 32);
    if (bit % 32 + bits > 32 && limb + 1 < a.size()) v |= uint64_t(a[limb + 1]) << (32 - bit % 32);
    out[count - 1 - k] = kDigits[v & ((1u << bits) - 1)];
  }
  w.add(count);
  return out;
}

Mag numberOfBits(Work &w, const char *s, size_t n, unsigned bits) {
  Mag m((n * bits + 31) / 32 + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    size_t bit = k * bits;
    uint64_t v = uint64_t(digitOf(s[n - 1 - k])) << (bit % 32);
    m[bit / 32] |= static_cast<uint32_t>(v);
    if (v >> 32) m[bit / 32 + 1] |= static_cast<uint32_t>(v >> 32);
  }
  w.add(n);
  trim(m);
  return m;
}

// number->string works in the radix's own arithmetic: limbs in base beta,
// the largest power of the radix in a limb. A binary number's halves are
// converted, and the high one's value is multiplied by B^(leaf 2^i) in base
// beta and the low one's added: no division but by beta at the leaves, so
// converting costs what reading does, a product per node.

struct InBase : Chunk {
  Work &w;
  LimbDivider div;
#ifdef LUMO_WIDE_TRANSFORM
  WordDivider wordDiv;  // by beta^2
#endif
  // Binary limbs at the leaves: as many as keep the products' lengths in
  // base beta just below powers of two, the transforms' lengths (a limb of
  // base 10^9 holds 0.93 of a binary one's bits: 16 binary limbs would be
  // 17.1 limbs of base beta, and every transform twice the length).
  size_t leafLimbs;
  std::vector<Mag> power;  // B^(leafLimbs 2^i) in base beta
  std::vector<std::unique_ptr<TransformedFactor>> transformedPower;

  InBase(Work &work, int r)
      : Chunk(r),
        w(work),
        div(chunk),
#ifdef LUMO_WIDE_TRANSFORM
        wordDiv(uint64_t(chunk) * chunk),
#endif
        leafLimbs(static_cast<size_t>(15.9 * std::log2(double(chunk)) / 32)) {}

  // The limbs of x[0, n) in base beta, by repeated division: on 64-bit
  // hosts of 64-bit words by beta^2, half the divisions.
  Mag leaf(const uint32_t *x, size_t n) {
    w.add(uint64_t(n) * n);
    Mag out;
#ifdef LUMO_WIDE_TRANSFORM
    std::vector<uint64_t> rest((n + 1) / 2);
    for (size_t i = 0; i < rest.size(); ++i) rest[i] = x[2 * i] | (2 * i + 1 < n ? uint64_t(x[2 * i + 1]) << 32 : 0);
    const int s = wordDiv.shift;
    for (;;) {
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
      if (rest.empty()) break;
      uint64_t r = 0;  // below beta^2, so below the divisor when shifted as it is
      for (size_t i = rest.size(); i-- > 0;) {
        uint64_t high = (r << s) | (s ? rest[i] >> (64 - s) : 0);
        rest[i] = wordDiv.divide(high, rest[i] << s, &r);
        r >>= s;
      }
      uint32_t low = 0, high = div.divide(r, &low);  // r < beta^2 <= beta 2^32
      out.push_back(low);
      out.push_back(high);
    }
    trim(out);
#else
    Mag rest(x, x + n);
    trim(rest);
    while (!rest.empty()) {
      uint32_t r = 0;
      for (size_t i = rest.size(); i-- > 0;) rest[i] = div.divide((uint64_t(r) << 32) | rest[i], &r);
      out.push_back(r);
      trim(rest);
    }
#endif
    return out;
  }
  // r[0, na + nb) = a * b in base beta.
  void multiply(const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *r) {
    if (std::min(na, nb) >= kTransformInBase) {
      transformMultiply(w.c, a, na, b, nb, r, chunk);
      return;
    }
    // Column by column: each column's products summed in 96 bits, then one
    // division by beta, whose quotient is the next column's carry.
    uint64_t carry = 0;
    for (size_t k = 0; k + 1 < na + nb; ++k) {
      uint64_t low = carry;
      uint32_t high = 0;
      for (size_t i = k >= nb ? k - nb + 1 : 0; i < na && i <= k; ++i) {
        uint64_t product = uint64_t(a[i]) * b[k - i];
        low += product;
        high += low < product;
      }
      uint32_t rest = 0;
      uint64_t q1 = div.divide((uint64_t(high) << 32) | (low >> 32), &rest);  // high < beta
      uint64_t q0 = div.divide((uint64_t(rest) << 32) | (low & 0xffffffffu), &rest);
      r[k] = rest;
      carry = (q1 << 32) | q0;
    }
    r[na + nb - 1] = static_cast<uint32_t>(carry);  // the product is below beta^(na + nb)
    w.add(uint64_t(na) * nb);
  }
  static constexpr size_t kTransformInBase = 60;
  const Mag &at(size_t i) {
    while (power.size() <= i) {
      if (power.empty()) {
        Mag one = unitPower(leafLimbs);
        power.push_back(leaf(one.data(), one.size()));
      } else {
        // Below B^n for the number's n limbs: no longer than the number is
        // in base beta.
        const Mag &p = power.back();
        Mag square(2 * p.size());
        multiply(p.data(), p.size(), p.data(), p.size(), square.data());
        trim(square);
        power.push_back(std::move(square));
      }
    }
    return power[i];
  }
  Mag convert(const uint32_t *x, size_t n) {
    while (n && x[n - 1] == 0) --n;
    if (n <= leafLimbs) return leaf(x, n);
    size_t i = 0;
    while ((leafLimbs << (i + 1)) < n) ++i;
    size_t k = leafLimbs << i;
    Mag high = convert(x + k, n - k), low = convert(x, k);
    const Mag &p = at(i);
    if (high.empty()) return low;
    Mag r(high.size() + p.size() + 1, 0);
    // Every node of a level but the most significant multiplies by the same
    // power, with a high part as long as it: the power is transformed once
    // for them all.
    if (std::min(high.size(), p.size()) >= kTransformInBase && 4 * high.size() >= 3 * p.size()) {
      if (transformedPower.size() <= i) transformedPower.resize(i + 1);
      if (!transformedPower[i]) {
        transformedPower[i].reset(new TransformedFactor);
        transformFactor(w.c, p.data(), p.size(), 2 * p.size() + 2, transformedPower[i].get(), chunk);
      }
      transformMultiply(w.c, high.data(), high.size(), *transformedPower[i], r.data());
    } else {
      multiply(high.data(), high.size(), p.data(), p.size(), r.data());
    }
    uint32_t carry = 0;
    for (size_t j = 0; j < r.size() && (j < low.size() || carry); ++j) {
      uint64_t t = uint64_t(r[j]) + (j < low.size() ? low[j] : 0) + carry;
      carry = t >= chunk;
      r[j] = static_cast<uint32_t>(carry ? t - chunk : t);
    }
    trim(r);
    return r;
  }
};

}  // namespace

std::string bigText(Ctx *c, const Big &a, int radix) {
  if (a.zero()) return "0";
  Work w{c};
  std::string sign = a.neg ? "-" : "";
  if (unsigned bits = bitsPerDigit(radix)) return sign + textOfBits(w, a.mag, bits);
  InBase p(w, radix);
  Mag limbs = p.convert(a.mag.data(), a.mag.size());
  // Each limb's digits, the top one's without leading zeros; decimal, the
  // usual radix, divides by a constant.
  std::string out(sign.size() + limbs.size() * p.perChunk, '0');
  std::copy(sign.begin(), sign.end(), out.begin());
  char *at = &out[sign.size()];
  size_t top = 0;
  for (uint32_t limb = limbs.back(); limb; limb /= p.radix) ++top;
  for (size_t i = limbs.size(); i-- > 0;) {
    size_t count = i + 1 == limbs.size() ? top : p.perChunk;
    at += count;
    char *digit = at;
    if (p.radix == 10) {
      for (uint32_t limb = limbs[i]; limb; limb /= 10) *--digit = static_cast<char>('0' + limb % 10);
    } else {
      for (uint32_t limb = limbs[i]; limb; limb /= p.radix) *--digit = kDigits[limb % p.radix];
    }
  }
  out.resize(static_cast<size_t>(at - out.data()));
  w.add(out.size());
  return out;
}

Big bigFromDigits(Ctx &c, const char *digits, size_t n, int radix) {
  Work w{&c};
  Big b;
  if (unsigned bits = bitsPerDigit(radix)) {
    b.mag = numberOfBits(w, digits, n, bits);
    return b;
  }
  RadixPowers p(w, radix);
  b.mag = numberOf(p, digits, n);
  return b;
}

Big bigIsqrt(Ctx &c, const Big &a) {
  if (a.zero()) return a;
  // Newton's iteration from a power of two above the root.
  Big x;
  x.mag = shiftLeft(Mag{1}, (bitLength(a.mag) + 1) / 2 + 1);
  for (;;) {
    c.step();
    Big q;
    bigDivMod(c, a, x, &q, nullptr);
    Big y;
    y.mag = shiftRight(bigAdd(x, q).mag, 1);
    if (compareMag(y.mag, x.mag) >= 0) return x;
    x = std::move(y);
  }
}

}  // namespace lumo
