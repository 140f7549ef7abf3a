// Products of long magnitudes by number-theoretic transforms: the factors
// are convolved modulo three primes whose multiplicative groups hold large
// powers of two, and the Chinese remainder theorem gives back each
// coefficient exactly. Two kinds:
// - 32-bit words modulo primes below 2^31, a limb a point (a coefficient is
//   below min(na, nb) 2^64 < 2^85, the primes' product above 2^91), with
//   Montgomery's arithmetic in 32 bits: the 32-bit builds' (i686 Windows,
//   wasm32), and on x86-64 processors with AVX2 eight lanes at a time, the
//   fastest there;
// - on other 64-bit hosts 64-bit words modulo primes near 2^62, two limbs a
//   point (a coefficient below min(na, nb) 2^128 < 2^149, the primes'
//   product near 2^186), with Montgomery's arithmetic on 128-bit products
//   and Harvey's lazy butterflies, whose values stay below 4p and are
//   reduced only where they must be.
// The limbs are in base 2^32, or in a power of a radix for radix conversion,
// which only the carries of the recombination see.
#include <algorithm>
#include <vector>

#include "numbers.h"

// x86-64 processors with AVX2 run the 32-bit transforms eight lanes at a
// time, faster than the 64-bit ones; the vectors are chosen at run time. (Not
// for Windows, whose compilers do not keep the stack aligned for 32-byte
// vectors.)
#if defined(__x86_64__) && !defined(_WIN32) && defined(__GNUC__)
#define LUMO_AVX2_TRANSFORM 1
#include <immintrin.h>
#endif

namespace lumo {

#ifdef LUMO_WIDE_TRANSFORM

namespace wide {

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

struct Prime {
  u64 p, twoP, generator;
  u64 inverse;  // 1/p modulo 2^64
  u64 one;      // 2^64 modulo p: 1 in Montgomery form
  u64 r2;       // 2^128 modulo p, to enter Montgomery form

  Prime(u64 prime, u64 g) : p(prime), twoP(2 * prime), generator(g) {
    u64 inv = p;  // right to 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
    inverse = inv;
    one = static_cast<u64>((u128(1) << 64) % p);
    r2 = static_cast<u64>(u128(one) * one % p);
  }
  // a b / 2^64 modulo p, in [0, 2p), for a b < p 2^64. The low words of
  // a b and m p are equal, so the difference of the high words is exact.
  u64 mulLazy(u64 a, u64 b) const {
    u128 t = u128(a) * b;
    u64 m = static_cast<u64>(t) * inverse;
    u64 mp = static_cast<u64>((u128(m) * p) >> 64);
    return static_cast<u64>(t >> 64) - mp + p;
  }
  u64 reduce2(u64 x) const { return x >= p ? x - p : x; }  // [0, 2p) to [0, p)
  u64 mul(u64 a, u64 b) const { return reduce2(mulLazy(a, b)); }
  u64 enter(u64 a) const { return mul(a % p, r2); }
  u64 leave(u64 a) const { return mul(a, 1); }
  u64 power(u64 base, u64 e) const {  // Montgomery form in and out
    u64 r = one;
    for (; e; e >>= 1, base = mul(base, base))
      if (e & 1) r = mul(r, base);
    return r;
  }
};

// 2^33 and more divide each p - 1; the product is above 2^185.
const Prime kPrimes[3] = {{4611685944339202049u, 3}, {4611685941117976577u, 3}, {4611685917495656449u, 11}};

// The roots for transforms of up to n points, in Montgomery form:
// table[h + j] = w^j, w a primitive (2h)-th root of unity, for each power of
// two h below n. The half below h is every other entry of the half above.
void fillRoots(const Prime &m, std::vector<u64> &table, size_t n) {
  if (table.size() >= n) return;
  table.assign(n, 0);
  table[1] = m.one;
  if (n <= 2) return;
  size_t top = n / 2;
  u64 w = m.power(m.enter(m.generator), (m.p - 1) / (2 * top)), x = m.one;
  for (size_t j = 0; j < top; ++j, x = m.mul(x, w)) table[top + j] = x;
  for (size_t h = top / 2; h >= 1; h /= 2)
    for (size_t j = 0; j < h; ++j) table[h + j] = table[2 * h + 2 * j];
}

// One table per prime serves every size up to a product of about 2.5
// million digits; larger transforms, rare, make their own rather than keep
// megabytes for good.
constexpr size_t kKeptPoints = size_t(1) << 17;

const u64 *rootTable(int which, size_t n, std::vector<u64> &own) {
  thread_local std::vector<u64> tables[3];
  std::vector<u64> &table = n <= kKeptPoints ? tables[which] : own;
  fillRoots(kPrimes[which], table, n <= kKeptPoints ? std::max(n, size_t(2)) : n);
  return table.data();
}

// Transforms of up to this many points stay in the nearest caches; a longer
// one makes its outer stage in one pass over the whole, then transforms its
// halves each on its own, so that only the outer stages stream through
// memory.
constexpr size_t kCachedPoints = size_t(1) << 12;

// Decimation in frequency, natural order in, bit-reversed order out; the
// values below 2p in and out.
void forward(const Prime &m, u64 *a, size_t n, const u64 *roots, Work &budget) {
  const u64 twoP = m.twoP;
  if (n > kCachedPoints) {
    size_t h = n / 2;
    const u64 *w = roots + h;
    u64 *x = a, *y = a + h;
    for (size_t j = 0; j < h; ++j) {
      u64 u = x[j], v = y[j], s = u + v;
      x[j] = s >= twoP ? s - twoP : s;
      y[j] = m.mulLazy(u + twoP - v, w[j]);
    }
    budget.add(h);
    forward(m, a, h, roots, budget);
    forward(m, a + h, h, roots, budget);
    return;
  }
  for (size_t h = n / 2; h >= 2; h /= 2) {
    const u64 *w = roots + h;
    for (size_t i = 0; i < n; i += 2 * h) {
      u64 *x = a + i, *y = a + i + h;
      for (size_t j = 0; j < h; ++j) {
        u64 u = x[j], v = y[j], s = u + v;
        x[j] = s >= twoP ? s - twoP : s;
        y[j] = m.mulLazy(u + twoP - v, w[j]);
      }
    }
    budget.add(n / 2);
  }
  // The last stage's root is 1.
  for (size_t i = 0; i + 1 < n; i += 2) {
    u64 u = a[i], v = a[i + 1], s = u + v, d = u + twoP - v;
    a[i] = s >= twoP ? s - twoP : s;
    a[i + 1] = d >= twoP ? d - twoP : d;
  }
}

// Decimation in time with the forward roots, bit-reversed order in,
// natural order out: n times the coefficients, coefficient k at n - k. The
// values below 4p in and out.
void inverse(const Prime &m, u64 *a, size_t n, const u64 *roots, Work &budget) {
  const u64 twoP = m.twoP;
  if (n > kCachedPoints) {
    size_t h = n / 2;
    inverse(m, a, h, roots, budget);
    inverse(m, a + h, h, roots, budget);
    const u64 *w = roots + h;
    u64 *x = a, *y = a + h;
    for (size_t j = 0; j < h; ++j) {
      u64 u = x[j], t = m.mulLazy(y[j], w[j]);
      u = u >= twoP ? u - twoP : u;
      x[j] = u + t;
      y[j] = u + twoP - t;
    }
    budget.add(h);
    return;
  }
  for (size_t i = 0; i + 1 < n; i += 2) {
    u64 u = a[i], v = a[i + 1];
    u = u >= twoP ? u - twoP : u;
    v = v >= twoP ? v - twoP : v;
    a[i] = u + v;
    a[i + 1] = u + twoP - v;
  }
  for (size_t h = 2; h < n; h *= 2) {
    const u64 *w = roots + h;
    for (size_t i = 0; i < n; i += 2 * h) {
      u64 *x = a + i, *y = a + i + h;
      for (size_t j = 0; j < h; ++j) {
        u64 u = x[j], t = m.mulLazy(y[j], w[j]);
        u = u >= twoP ? u - twoP : u;
        x[j] = u + t;
        y[j] = u + twoP - t;
      }
    }
    budget.add(n / 2);
  }
}

size_t transformPoints(size_t words) {
  size_t n = 2;
  while (n < words) n *= 2;
  return n;
}

// The limbs of a (in base 2^32, or base when it is not 0), two to a point,
// transformed into n points.
std::vector<u64> transformed(int which, const uint32_t *a, size_t na, size_t n, Work &budget, uint32_t base = 0) {
  const Prime &m = kPrimes[which];
  std::vector<u64> f(n, 0);
  for (size_t i = 0; 2 * i < na; ++i) {
    u64 high = 2 * i + 1 < na ? a[2 * i + 1] : 0;
    u64 x = a[2 * i] + (base ? high * base : high << 32);
    // 2^64 < 6p: two subtractions bring any word below 2p.
    x = x >= m.twoP ? x - m.twoP : x;
    f[i] = x >= m.twoP ? x - m.twoP : x;
  }
  std::vector<u64> own;
  forward(m, f.data(), n, rootTable(which, n, own), budget);
  return f;
}

// fa * fb pointwise (a Montgomery product divides by 2^64), then back:
// left unscaled and in reversed order for recombine.
void backward(int which, std::vector<u64> &fa, const std::vector<u64> &fb, Work &budget) {
  const Prime &m = kPrimes[which];
  size_t n = fa.size();
  for (size_t i = 0; i < n; ++i) fa[i] = m.mulLazy(fa[i], fb[i]);
  std::vector<u64> own;
  inverse(m, fa.data(), n, rootTable(which, n, own), budget);
}

struct Garner {
  u64 inv12;   // 1/p1 modulo p2, Montgomery form
  u64 p1mod3;  // p1 modulo p3, Montgomery form
  u64 inv123;  // 1/(p1 p2) modulo p3, Montgomery form
  Garner() {
    const Prime &m2 = kPrimes[1], &m3 = kPrimes[2];
    u64 p1 = kPrimes[0].p;
    inv12 = m2.power(m2.enter(p1), m2.p - 2);
    p1mod3 = m3.enter(p1);
    inv123 = m3.power(m3.mul(p1mod3, m3.enter(m2.p)), m3.p - 2);
  }
};

// Garner's mixed radix turns each coefficient's three residues into its
// value, x = v1 + v2 p1 + v3 p1 p2, and the carries run through: in base
// 2^64, or base^2 when base is not 0 (base above 2^27, so a carry stays
// below 2^97). Each residue is scaled first: by 2^64 / n, undoing the
// pointwise product's division and the inverse transform's factor n.
void recombine(std::vector<u64> (&r)[3], uint32_t *out, size_t limbs, uint32_t base = 0) {
  static const Garner g;
  const Prime &m1 = kPrimes[0], &m2 = kPrimes[1], &m3 = kPrimes[2];
  size_t n = r[0].size();
  u64 scale[3];
  for (int k = 0; k < 3; ++k) {
    const Prime &m = kPrimes[k];
    // In Montgomery form 2^128 / n, so a Montgomery product by it scales by 2^64 / n.
    scale[k] = m.mul(m.r2, m.power(m.enter(n % m.p), m.p - 2));
  }
  const u64 p1 = m1.p;
  const u128 p12 = u128(p1) * m2.p;
  const u64 p12lo = static_cast<u64>(p12), p12hi = static_cast<u64>(p12 >> 64);
  const WordDivider digits(base ? u64(base) * base : 1);
  const LimbDivider limb(base ? base : 1);
  u128 carry = 0;  // below 2^123
  for (size_t i = 0; 2 * i < limbs; ++i) {
    u64 v1 = 0, v2 = 0, v3 = 0;
    if (i < n) {
      size_t at = (n - i) & (n - 1);
      // Each below 4p: one lazy product leaves it below 2p, one subtraction below p.
      u64 a = m1.reduce2(m1.mulLazy(r[0][at], scale[0]));
      u64 b = m2.reduce2(m2.mulLazy(r[1][at], scale[1]));
      u64 c = m3.reduce2(m3.mulLazy(r[2][at], scale[2]));
      v1 = a;
      // p1 > p2 > p3 > p1 / 2: one subtraction takes v1 or v2 below the next prime.
      u64 a2 = m2.reduce2(a);
      u64 x2 = b >= a2 ? b - a2 : b + m2.p - a2;
      v2 = m2.mul(x2, g.inv12);
      u64 a3 = m3.reduce2(a), v2m3 = m3.reduce2(v2);
      u64 t = m3.mul(v2m3, g.p1mod3);
      u64 x3 = c >= a3 ? c - a3 : c + m3.p - a3;
      x3 = x3 >= t ? x3 - t : x3 + m3.p - t;
      v3 = m3.mul(x3, g.inv123);
    }
    u128 low = u128(v2) * p1 + v1, m1lo = u128(v3) * p12lo, m1hi = u128(v3) * p12hi;
    u128 col0 = u128(static_cast<u64>(low)) + static_cast<u64>(m1lo) + static_cast<u64>(carry);
    u128 col1 = (low >> 64) + (m1lo >> 64) + static_cast<u64>(m1hi) + (carry >> 64) + (col0 >> 64);
    u128 col2 = (m1hi >> 64) + (col1 >> 64);
    if (base) {
      // The sum, below 2^151, shifted as the divisor was, has three words.
      int s = digits.shift;
      u64 w0 = static_cast<u64>(col0), w1 = static_cast<u64>(col1), w2 = static_cast<u64>(col2);
      if (s) {
        w2 = (w2 << s) | (w1 >> (64 - s));
        w1 = (w1 << s) | (w0 >> (64 - s));
        w0 <<= s;
      }
      u64 rest = 0;
      u64 q1 = digits.divide(w2, w1, &rest), q0 = digits.divide(rest, w0, &rest);
      rest >>= s;
      uint32_t low = 0, high = limb.divide(rest, &low);  // rest < base^2
      out[2 * i] = low;
      if (2 * i + 1 < limbs) out[2 * i + 1] = high;
      carry = (u128(q1) << 64) | q0;
      continue;
    }
    u64 word = static_cast<u64>(col0);
    out[2 * i] = static_cast<uint32_t>(word);
    if (2 * i + 1 < limbs) out[2 * i + 1] = static_cast<uint32_t>(word >> 32);
    carry = (col2 << 64) | static_cast<u64>(col1);
  }
}

}  // namespace

void transformFactor(Ctx *c, const uint32_t *b, size_t nb, size_t productLimbs, TransformedFactor *out,
                     uint32_t base) {
  Work budget{c};
  size_t points = transformPoints((productLimbs + 1) / 2);
  out->limbs = nb;
  out->products = 2 * points;
  out->base = base;
  for (int k = 0; k < 3; ++k) out->wide[k] = transformed(k, b, nb, points, budget, base);
}

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const TransformedFactor &b, uint32_t *out) {
  Work budget{c};
  size_t n = b.wide[0].size();
  std::vector<u64> r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = transformed(k, a, na, n, budget, b.base);
    backward(k, r[k], b.wide[k], budget);
  }
  recombine(r, out, na + b.limbs, b.base);
}

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *out,
                       uint32_t base) {
  Work budget{c};
  size_t n = transformPoints((na + 1) / 2 + (nb + 1) / 2 - 1);
  // A square takes one forward transform, not two.
  bool square = na == nb && (a == b || std::equal(a, a + na, b));
  std::vector<u64> r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = transformed(k, a, na, n, budget, base);
    if (square) {
      backward(k, r[k], r[k], budget);
    } else {
      backward(k, r[k], transformed(k, b, nb, n, budget, base), budget);
    }
  }
  recombine(r, out, na + nb, base);
}

}  // namespace wide

#endif

namespace narrow {


namespace {

struct Prime {
  uint32_t p, generator;
  uint32_t negInverse = 0;  // -1/p modulo 2^32
  uint32_t r2 = 0;          // 2^64 modulo p, to enter Montgomery form

  Prime(uint32_t prime, uint32_t g) : p(prime), generator(g) {
    uint32_t inv = p;
    for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
    negInverse = 0 - inv;
    uint64_t r = (uint64_t(1) << 32) % p;
    r2 = static_cast<uint32_t>(r * r % p);
  }
  uint32_t reduce(uint64_t t) const {
    uint32_t m = static_cast<uint32_t>(t) * negInverse;
    uint32_t u = static_cast<uint32_t>((t + uint64_t(m) * p) >> 32);
    return u >= p ? u - p : u;
  }
  uint32_t mul(uint32_t a, uint32_t b) const { return reduce(uint64_t(a) * b); }
  // a r2 < p 2^32, so one Montgomery reduction leaves it below 2p.
  uint32_t enter(uint32_t a) const {
    uint32_t x = reduce(uint64_t(a) * r2);
    return x >= p ? x - p : x;
  }
  uint32_t add(uint32_t a, uint32_t b) const {
    uint32_t s = a + b;
    return s >= p ? s - p : s;
  }
  uint32_t sub(uint32_t a, uint32_t b) const { return a >= b ? a - b : a + p - b; }
  uint32_t power(uint32_t base, uint64_t e) const {  // Montgomery form in and out
    uint32_t r = enter(1);
    while (e) {
      if (e & 1) r = mul(r, base);
      base = mul(base, base);
      e >>= 1;
    }
    return r;
  }
};

// The roots for transforms of up to n points: table[h + j] = w^j, w a
// primitive (2h)-th root of unity (or its inverse), for each power of two h
// below n. The half below h is every other entry of the half above.
void fillRoots(const Prime &m, std::vector<uint32_t> &table, size_t n, bool inverse) {
  table.assign(std::max(n, size_t(2)), 0);
  table[1] = m.enter(1);
  size_t top = n / 2;
  if (top < 2) return;
  uint32_t w = m.power(m.enter(m.generator), (m.p - 1) / (2 * top));
  if (inverse) w = m.power(w, 2 * top - 1);
  uint32_t x = m.enter(1);
  for (size_t j = 0; j < top; ++j, x = m.mul(x, w)) table[top + j] = x;
  for (size_t h = top / 2; h >= 1; h /= 2)
    for (size_t j = 0; j < h; ++j) table[h + j] = table[2 * h + 2 * j];
}

// The entries do not depend on n, so one table per prime and direction
// serves every size up to a million-digit product's; larger transforms,
// rare, make their own rather than keep megabytes for good.
constexpr size_t kKeptPoints = size_t(1) << 18;

const std::vector<uint32_t> &rootTable(const Prime &m, int which, size_t n, bool inverse, std::vector<uint32_t> &own) {
  thread_local std::vector<uint32_t> tables[3][2];
  std::vector<uint32_t> &table = n <= kKeptPoints ? tables[which][inverse] : own;
  if (table.size() < n) fillRoots(m, table, n, inverse);
  return table;
}

// Decimation in frequency: natural order in, bit-reversed order out.
void forward(const Prime &m, std::vector<uint32_t> &a, const std::vector<uint32_t> &roots, Work &budget) {
  size_t n = a.size();
  for (size_t h = n / 2; h >= 2; h /= 2) {
    for (size_t i = 0; i < n; i += 2 * h) {
      const uint32_t *w = &roots[h];
      for (size_t j = 0; j < h; ++j) {
        uint32_t u = a[i + j], v = a[i + j + h];
        a[i + j] = m.add(u, v);
        a[i + j + h] = m.mul(m.sub(u, v), w[j]);
      }
    }
    budget.add(n / 2);
  }
  // The last stage's root is 1.
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = a[i], v = a[i + 1];
    a[i] = m.add(u, v);
    a[i + 1] = m.sub(u, v);
  }
}

// Decimation in time: bit-reversed order in, natural order out (unscaled).
void inverse(const Prime &m, std::vector<uint32_t> &a, const std::vector<uint32_t> &roots, Work &budget) {
  size_t n = a.size();
  // The first stage's root is 1.
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = a[i], v = a[i + 1];
    a[i] = m.add(u, v);
    a[i + 1] = m.sub(u, v);
  }
  for (size_t h = 2; h < n; h *= 2) {
    for (size_t i = 0; i < n; i += 2 * h) {
      const uint32_t *w = &roots[h];
      for (size_t j = 0; j < h; ++j) {
        uint32_t u = a[i + j], v = m.mul(a[i + j + h], w[j]);
        a[i + j] = m.add(u, v);
        a[i + j + h] = m.sub(u, v);
      }
    }
    budget.add(n / 2);
  }
}

const Prime kPrimes[3] = {{2013265921u, 31}, {2113929217u, 5}, {754974721u, 11}};

#ifdef LUMO_AVX2_TRANSFORM

#define LUMO_AVX2 __attribute__((target("avx2")))

bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// Each lane's a + b, a - b and Montgomery product a b / 2^32, all modulo p
// below 2^31 and fully reduced: an unsigned minimum with the value less p
// picks the one in [0, p).
LUMO_AVX2 inline __m256i vAdd(__m256i a, __m256i b, __m256i p) {
  __m256i s = _mm256_add_epi32(a, b);
  return _mm256_min_epu32(s, _mm256_sub_epi32(s, p));
}
LUMO_AVX2 inline __m256i vSub(__m256i a, __m256i b, __m256i p) {
  __m256i d = _mm256_sub_epi32(a, b);
  return _mm256_min_epu32(d, _mm256_add_epi32(d, p));
}
// a b < p 2^32: the even lanes' products and the odd lanes', each reduced
// in 64 bits (t + m p < 2^33 p) to below 2p.
LUMO_AVX2 inline __m256i vMul(__m256i a, __m256i b, __m256i p, __m256i negInverse) {
  __m256i even = _mm256_mul_epu32(a, b);
  __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  even = _mm256_add_epi64(even, _mm256_mul_epu32(_mm256_mul_epu32(even, negInverse), p));
  odd = _mm256_add_epi64(odd, _mm256_mul_epu32(_mm256_mul_epu32(odd, negInverse), p));
  __m256i u = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xaa);
  return _mm256_min_epu32(u, _mm256_sub_epi32(u, p));
}
LUMO_AVX2 inline __m256i load8(const uint32_t *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); }
LUMO_AVX2 inline void store8(uint32_t *at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), v); }

// The two butterflies of either direction on vectors of pairs u, v: DIF
// (u + v, (u - v) w), DIT (u + v w, u - v w).
struct Dif {
  LUMO_AVX2 static void step(__m256i &u, __m256i &v, __m256i w, __m256i p, __m256i ni) {
    __m256i s = vAdd(u, v, p);
    v = vMul(vSub(u, v, p), w, p, ni);
    u = s;
  }
};
struct Dit {
  LUMO_AVX2 static void step(__m256i &u, __m256i &v, __m256i w, __m256i p, __m256i ni) {
    __m256i t = vMul(v, w, p, ni);
    v = vSub(u, t, p);
    u = vAdd(u, t, p);
  }
};

// One stage of half-size h (n >= 16): from h = 8 on the pairs are whole
// vectors; below, two vectors of eight are shuffled into pairs and back.
template <class Butterfly>
LUMO_AVX2 void stage(const Prime &m, uint32_t *a, size_t n, size_t h, const uint32_t *roots) {
  const __m256i p = _mm256_set1_epi32(static_cast<int>(m.p)), ni = _mm256_set1_epi32(static_cast<int>(m.negInverse));
  if (h >= 8) {
    const uint32_t *w = roots + h;
    for (size_t i = 0; i < n; i += 2 * h)
      for (size_t j = 0; j < h; j += 8) {
        __m256i u = load8(a + i + j), v = load8(a + i + j + h);
        Butterfly::step(u, v, load8(w + j), p, ni);
        store8(a + i + j, u);
        store8(a + i + j + h, v);
      }
    return;
  }
  if (h == 4) {
    __m256i w = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(roots + 4)));
    for (size_t i = 0; i < n; i += 16) {
      __m256i x = load8(a + i), y = load8(a + i + 8);
      __m256i u = _mm256_permute2x128_si256(x, y, 0x20), v = _mm256_permute2x128_si256(x, y, 0x31);
      Butterfly::step(u, v, w, p, ni);
      store8(a + i, _mm256_permute2x128_si256(u, v, 0x20));
      store8(a + i + 8, _mm256_permute2x128_si256(u, v, 0x31));
    }
    return;
  }
  if (h == 2) {
    __m256i w = _mm256_set1_epi64x(static_cast<long long>(roots[2] | (uint64_t(roots[3]) << 32)));
    for (size_t i = 0; i < n; i += 16) {
      __m256i x = load8(a + i), y = load8(a + i + 8);
      __m256i u = _mm256_unpacklo_epi64(x, y), v = _mm256_unpackhi_epi64(x, y);
      Butterfly::step(u, v, w, p, ni);
      store8(a + i, _mm256_unpacklo_epi64(u, v));
      store8(a + i + 8, _mm256_unpackhi_epi64(u, v));
    }
    return;
  }
  // h = 1, whose root is 1.
  for (size_t i = 0; i < n; i += 16) {
    __m256 x = _mm256_castsi256_ps(load8(a + i)), y = _mm256_castsi256_ps(load8(a + i + 8));
    __m256i u = _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
    __m256i v = _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
    __m256i s = vAdd(u, v, p), d = vSub(u, v, p);
    store8(a + i, _mm256_unpacklo_epi32(s, d));
    store8(a + i + 8, _mm256_unpackhi_epi32(s, d));
  }
}

LUMO_AVX2 void forwardAvx2(const Prime &m, uint32_t *a, size_t n, const uint32_t *roots, Work &budget) {
  for (size_t h = n / 2; h >= 1; h /= 2) {
    stage<Dif>(m, a, n, h, roots);
    budget.add(n / 2);
  }
}

LUMO_AVX2 void inverseAvx2(const Prime &m, uint32_t *a, size_t n, const uint32_t *roots, Work &budget) {
  for (size_t h = 1; h < n; h *= 2) {
    stage<Dit>(m, a, n, h, roots);
    budget.add(n / 2);
  }
}

// a[i] = a[i] b[i] / 2^32 (b a constant when step is 0).
LUMO_AVX2 void productsAvx2(const Prime &m, uint32_t *a, const uint32_t *b, size_t step, size_t n) {
  const __m256i p = _mm256_set1_epi32(static_cast<int>(m.p)), ni = _mm256_set1_epi32(static_cast<int>(m.negInverse));
  __m256i constant = _mm256_set1_epi32(static_cast<int>(b[0]));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) store8(a + i, vMul(load8(a + i), step ? load8(b + i) : constant, p, ni));
  for (; i < n; ++i) a[i] = m.mul(a[i], b[step * i]);
}

// Garner's digits v2 = (r2 - r1) / p1 mod p2 and v3 = (r3 - r1 - v2 p1) /
// (p1 p2) mod p3 of the first count coefficients, eight at a time; how many
// were done (a multiple of 8). The constants are in Montgomery form.
LUMO_AVX2 inline __m256i below(__m256i x, __m256i p) { return _mm256_min_epu32(x, _mm256_sub_epi32(x, p)); }

LUMO_AVX2 size_t garnerAvx2(const uint32_t *r1, const uint32_t *r2, const uint32_t *r3, size_t count, uint32_t inv12,
                            uint32_t p1mod3, uint32_t inv123, uint32_t *v2, uint32_t *v3) {
  const __m256i p2 = _mm256_set1_epi32(static_cast<int>(kPrimes[1].p));
  const __m256i ni2 = _mm256_set1_epi32(static_cast<int>(kPrimes[1].negInverse));
  const __m256i p3 = _mm256_set1_epi32(static_cast<int>(kPrimes[2].p));
  const __m256i ni3 = _mm256_set1_epi32(static_cast<int>(kPrimes[2].negInverse));
  const __m256i c12 = _mm256_set1_epi32(static_cast<int>(inv12)), c1 = _mm256_set1_epi32(static_cast<int>(p1mod3));
  const __m256i c123 = _mm256_set1_epi32(static_cast<int>(inv123));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // r1 < p1 < 2 p2, and below 2^31 < 3 p3, as v2 is.
    __m256i a = load8(r1 + i);
    __m256i x2 = vMul(vSub(load8(r2 + i), below(a, p2), p2), c12, p2, ni2);
    __m256i a3 = below(below(a, p3), p3), x3 = below(below(x2, p3), p3);
    __m256i y = vSub(vSub(load8(r3 + i), a3, p3), vMul(x3, c1, p3, ni3), p3);
    store8(v2 + i, x2);
    store8(v3 + i, vMul(y, c123, p3, ni3));
  }
  return i;
}

bool g_vectors = true;  // AVX2 where the processor has it

bool vectors(size_t n) { return g_vectors && n >= 16 && hasAvx2(); }

#endif

std::vector<uint32_t> transformed(int which, const uint32_t *a, size_t na, size_t n, Work &budget) {
  const Prime &m = kPrimes[which];
  std::vector<uint32_t> f(n, 0);
  std::vector<uint32_t> own;
  const std::vector<uint32_t> &roots = rootTable(m, which, n, false, own);
#ifdef LUMO_AVX2_TRANSFORM
  if (vectors(n)) {
    // a r2 < p 2^32: one Montgomery product enters Montgomery form.
    std::copy(a, a + na, f.begin());
    productsAvx2(m, f.data(), &m.r2, 0, na);
    forwardAvx2(m, f.data(), n, roots.data(), budget);
    return f;
  }
#endif
  for (size_t i = 0; i < na; ++i) f[i] = m.enter(a[i]);
  forward(m, f, roots, budget);
  return f;
}

// fa * fb, both transformed, back to plain residues of the cyclic convolution.
void backward(int which, std::vector<uint32_t> &fa, const std::vector<uint32_t> &fb, Work &budget) {
  const Prime &m = kPrimes[which];
  size_t n = fa.size();
  std::vector<uint32_t> own;
  const std::vector<uint32_t> &roots = rootTable(m, which, n, true, own);
  // 1/n in plain form: a Montgomery product with it leaves plain residues.
  uint32_t invN = m.reduce(m.power(m.enter(static_cast<uint32_t>(n % m.p)), m.p - 2));
#ifdef LUMO_AVX2_TRANSFORM
  if (vectors(n)) {
    productsAvx2(m, fa.data(), fb.data(), 1, n);
    inverseAvx2(m, fa.data(), n, roots.data(), budget);
    productsAvx2(m, fa.data(), &invN, 0, n);
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) fa[i] = m.mul(fa[i], fb[i]);
  inverse(m, fa, roots, budget);
  for (size_t i = 0; i < n; ++i) fa[i] = m.mul(fa[i], invN);
}

uint32_t powMod(uint64_t base, uint64_t e, uint32_t p) {
  uint64_t r = 1;
  base %= p;
  for (; e; e >>= 1, base = base * base % p)
    if (e & 1) r = r * base % p;
  return static_cast<uint32_t>(r);
}

size_t transformPoints(size_t limbs) {
  size_t n = 1;
  while (n < limbs) n *= 2;
  return n;
}

}  // namespace

void transformFactor(Ctx *c, const uint32_t *b, size_t nb, size_t productLimbs, TransformedFactor *out,
                     uint32_t base) {
  Work budget{c};
  size_t points = transformPoints(productLimbs);
  out->limbs = nb;
  out->products = points + 1;
  out->base = base;
  for (int k = 0; k < 3; ++k) out->narrow[k] = transformed(k, b, nb, points, budget);
}

namespace {

// Garner's mixed radix turns each coefficient's three residues into its
// value, x = v1 + v2 p1 + v3 p1 p2, and the carries run through: in base
// 2^32, or in base (below 2^32, above 2^26) when it is not 0.
void recombine(const std::vector<uint32_t> (&r)[3], uint32_t *out, size_t limbs, uint32_t base) {
  const Prime &m2 = kPrimes[1], &m3 = kPrimes[2];
  const uint64_t p1 = kPrimes[0].p, p2 = m2.p, p3 = m3.p;
  // Montgomery forms of 1/p1 mod p2, 1/(p1 p2) mod p3 and p1 mod p3: a
  // Montgomery product with one is the plain product.
  const uint32_t inv12 = m2.enter(powMod(p1, p2 - 2, m2.p));
  const uint32_t inv123 = m3.enter(powMod(p1 * p2 % p3, p3 - 2, m3.p));
  const uint32_t p1mod3 = m3.enter(static_cast<uint32_t>(p1 % p3));
  const uint64_t p12 = p1 * p2, p12lo = p12 & 0xffffffffu, p12hi = p12 >> 32;
  const LimbDivider digits(base ? base : 1);
  auto mod3 = [&](uint32_t x) {  // x < 2^31 < 3 p3
    if (x >= p3) x -= m3.p;
    return x >= p3 ? x - m3.p : x;
  };
  size_t n = r[0].size(), count = std::min(n, limbs);
  // The mixed radix digits v2 and v3 of each coefficient first (v1 is its
  // first residue), apart from the carries, eight at a time where vectors
  // serve.
  std::vector<uint32_t> digit2(count), digit3(count);
  size_t i = 0;
#ifdef LUMO_AVX2_TRANSFORM
  if (vectors(n)) i = garnerAvx2(r[0].data(), r[1].data(), r[2].data(), count, inv12, p1mod3, inv123, digit2.data(),
                                 digit3.data());
#endif
  for (; i < count; ++i) {
    uint32_t a = r[0][i];
    uint32_t x2 = m2.mul(m2.sub(r[1][i], a >= p2 ? a - m2.p : a), inv12);
    uint32_t x3 = m3.sub(m3.sub(r[2][i], mod3(a)), m3.mul(mod3(x2), p1mod3));
    digit2[i] = x2;
    digit3[i] = m3.mul(x3, inv123);
  }
#ifdef LUMO_WIDE_TRANSFORM
  if (base) {
    // Two limbs at a time: x_i + x_(i+1) base plus the carry, below
    // 2^22 base^3 < base^2 2^64 (a coefficient is below 2^21 base^2), over
    // base^2 in one division of two words by one.
    using Wide = unsigned __int128;
    auto value = [&](size_t i) -> Wide {
      if (i >= count) return 0;
      return r[0][i] + Wide(digit2[i]) * p1 + Wide(digit3[i]) * p12;
    };
    const WordDivider pairs(uint64_t(base) * base);
    const int s = pairs.shift;
    uint64_t carry = 0;
    for (i = 0; i < limbs; i += 2) {
      Wide sum = value(i) + value(i + 1) * base + carry;
      uint64_t high = static_cast<uint64_t>(sum >> 64), low = static_cast<uint64_t>(sum), rest = 0;
      if (s) {
        high = (high << s) | (low >> (64 - s));
        low <<= s;
      }
      carry = pairs.divide(high, low, &rest);
      uint32_t digit = 0, next = digits.divide(rest >> s, &digit);  // below base^2 <= base 2^32
      out[i] = digit;
      if (i + 1 < limbs) out[i + 1] = next;
    }
    return;
  }
#endif
  uint64_t carry = 0;  // below 2^61
  for (i = 0; i < limbs; ++i) {
    uint64_t v1 = 0, v2 = 0, v3 = 0;
    if (i < count) {
      v1 = r[0][i];
      v2 = digit2[i];
      v3 = digit3[i];
    }
    uint64_t t = v1 + v2 * p1, m1 = v3 * p12lo, m2 = v3 * p12hi;
    uint64_t col0 = (t & 0xffffffffu) + (carry & 0xffffffffu) + (m1 & 0xffffffffu);
    uint64_t col1 = (t >> 32) + (carry >> 32) + (m1 >> 32) + (m2 & 0xffffffffu) + (col0 >> 32);
    uint64_t col2 = (m2 >> 32) + (col1 >> 32);
    if (base) {
      // The sum is below 2^86, col2 below the base: its quotient is the
      // carry. high < 2^54 < base 2^32, as the divider needs.
      uint64_t high = (col2 << 32) | (col1 & 0xffffffffu);
      uint32_t rest = 0, digit = 0;
      uint64_t q1 = digits.divide(high, &rest);
      uint64_t q0 = digits.divide((uint64_t(rest) << 32) | (col0 & 0xffffffffu), &digit);
      out[i] = digit;
      carry = (q1 << 32) + q0;
      continue;
    }
    out[i] = static_cast<uint32_t>(col0);
    carry = (col1 & 0xffffffffu) | (col2 << 32);
  }
}

}  // namespace

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const TransformedFactor &b, uint32_t *out) {
  Work budget{c};
  size_t n = b.narrow[0].size();
  std::vector<uint32_t> r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = transformed(k, a, na, n, budget);
    backward(k, r[k], b.narrow[k], budget);
  }
  recombine(r, out, na + b.limbs, b.base);
}

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *out,
                       uint32_t base) {
  Work budget{c};
  size_t n = transformPoints(na + nb - 1);
  // A square takes one forward transform, not two.
  bool square = na == nb && (a == b || std::equal(a, a + na, b));
  std::vector<uint32_t> r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = transformed(k, a, na, n, budget);
    if (square) {
      backward(k, r[k], r[k], budget);
    } else {
      backward(k, r[k], transformed(k, b, nb, n, budget), budget);
    }
  }
  recombine(r, out, na + nb, base);
}

}  // namespace narrow

// The 32-bit transforms with AVX2 where the processor has it, else the
// 64-bit ones where the host has them; a test may ask for each kind.
#ifdef LUMO_WIDE_TRANSFORM
namespace {
int g_kind = 0;
bool narrowKind() {
  if (g_kind) return g_kind != 1;
#ifdef LUMO_AVX2_TRANSFORM
  return narrow::hasAvx2();
#else
  return false;
#endif
}
}  // namespace
#define LUMO_NARROW (narrowKind())
#else
#define LUMO_NARROW true
#endif

#ifdef LUMO_TEST_HOOKS
void useTransforms(int kind) {
  (void)kind;  // a 32-bit host has one kind
#ifdef LUMO_WIDE_TRANSFORM
  g_kind = kind;
#endif
#ifdef LUMO_AVX2_TRANSFORM
  narrow::g_vectors = kind != 2;
#endif
}
#endif

void transformFactor(Ctx *c, const uint32_t *b, size_t nb, size_t productLimbs, TransformedFactor *out,
                     uint32_t base) {
#ifdef LUMO_WIDE_TRANSFORM
  if (!LUMO_NARROW) return wide::transformFactor(c, b, nb, productLimbs, out, base);
#endif
  narrow::transformFactor(c, b, nb, productLimbs, out, base);
}

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const TransformedFactor &b, uint32_t *out) {
#ifdef LUMO_WIDE_TRANSFORM
  if (!b.wide[0].empty()) return wide::transformMultiply(c, a, na, b, out);
#endif
  narrow::transformMultiply(c, a, na, b, out);
}

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *out,
                       uint32_t base) {
#ifdef LUMO_WIDE_TRANSFORM
  if (!LUMO_NARROW) return wide::transformMultiply(c, a, na, b, nb, out, base);
#endif
  narrow::transformMultiply(c, a, na, b, nb, out, base);
}

}  // namespace lumo
