// Exact integers beyond the fixnums: schoolbook arithmetic on 32-bit limbs
// with 64-bit intermediates, division after Knuth (Algorithm D). The loops
// that grow with the square of the size count a step per row, so a call's
// budget stops a huge multiplication as it stops a long loop.
#include <algorithm>
#include <cmath>
#include <cstring>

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

Mag mulMag(Ctx &c, const Mag &a, const Mag &b) {
  if (a.empty() || b.empty()) return {};
  checkSize(c, a.size() + b.size() - 1);
  Mag r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    if (b.size() > 64) c.step();
    uint64_t carry = 0, x = a[i];
    for (size_t j = 0; j < b.size(); ++j) {
      carry += x * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    r[i + b.size()] = static_cast<uint32_t>(carry);
  }
  trim(r);
  return r;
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

// Knuth's Algorithm D: q = a / b, r = a % b, b of two limbs or more.
void divMag(Ctx &c, const Mag &a, const Mag &b, Mag *q, Mag *r) {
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
    if (n > 64) c.step();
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

Big bigPower(Ctx &c, Big base, uint64_t e) {
  Big result = bigOf(1);
  while (e) {
    c.step();
    if (e & 1) result = bigMul(c, result, base);
    e >>= 1;
    if (e) base = bigMul(c, base, base);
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

std::string bigText(Ctx *c, const Big &a, int radix) {
  if (a.zero()) return "0";
  // Peel off as many digits at a time as a limb holds.
  uint32_t chunk = static_cast<uint32_t>(radix);
  int per = 1;
  while (uint64_t(chunk) * static_cast<uint32_t>(radix) <= 0xffffffffu) {
    chunk *= static_cast<uint32_t>(radix);
    ++per;
  }
  Mag m = a.mag;
  std::string out;
  while (!m.empty()) {
    if (c && m.size() > 64) c->step();
    uint32_t part = divSmall(m, chunk);
    for (int i = 0; i < per && (part || !m.empty()); ++i) {
      out += "0123456789abcdefghijklmnopqrstuvwxyz"[part % static_cast<uint32_t>(radix)];
      part /= static_cast<uint32_t>(radix);
    }
  }
  if (a.neg) out += '-';
  return std::string(out.rbegin(), out.rend());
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
