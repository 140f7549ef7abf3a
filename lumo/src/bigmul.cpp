// Products of long magnitudes by number-theoretic transforms: the limbs are
// convolved modulo three primes below 2^31 whose multiplicative groups hold
// large powers of two, and the Chinese remainder theorem gives back each
// coefficient exactly (a coefficient is below min(na, nb) * 2^64 < 2^85, the
// primes' product above 2^91). Arithmetic modulo each prime is Montgomery's,
// in 32 bits with 64-bit products, so the 32-bit Windows build runs the
// same code at the same speed per operation.
#include <vector>

#include "numbers.h"

namespace lumo {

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
// primitive (2h)-th root of unity, for each power of two h below n.
void fillRoots(const Prime &m, std::vector<uint32_t> &table, size_t n, bool inverse) {
  size_t from = table.empty() ? 1 : table.size();
  table.resize(n);
  for (size_t h = from; h < n; h *= 2) {
    uint32_t w = m.power(m.enter(m.generator), (m.p - 1) / (2 * h));
    if (inverse) w = m.power(w, 2 * h - 1);
    uint32_t x = m.enter(1);
    for (size_t j = 0; j < h; ++j) {
      table[h + j] = x;
      x = m.mul(x, w);
    }
  }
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

std::vector<uint32_t> transformed(int which, const uint32_t *a, size_t na, size_t n, Work &budget) {
  const Prime &m = kPrimes[which];
  std::vector<uint32_t> f(n, 0);
  for (size_t i = 0; i < na; ++i) f[i] = m.enter(a[i]);
  std::vector<uint32_t> own;
  forward(m, f, rootTable(m, which, n, false, own), budget);
  return f;
}

// fa * fb, both transformed, back to plain residues of the cyclic convolution.
void backward(int which, std::vector<uint32_t> &fa, const std::vector<uint32_t> &fb, Work &budget) {
  const Prime &m = kPrimes[which];
  size_t n = fa.size();
  for (size_t i = 0; i < n; ++i) fa[i] = m.mul(fa[i], fb[i]);
  std::vector<uint32_t> own;
  inverse(m, fa, rootTable(m, which, n, true, own), budget);
  // 1/n in plain form: a Montgomery product with it leaves plain residues.
  uint32_t invN = m.reduce(m.power(m.enter(static_cast<uint32_t>(n % m.p)), m.p - 2));
  for (size_t i = 0; i < n; ++i) fa[i] = m.mul(fa[i], invN);
}

uint32_t powMod(uint64_t base, uint64_t e, uint32_t p) {
  uint64_t r = 1;
  base %= p;
  for (; e; e >>= 1, base = base * base % p)
    if (e & 1) r = r * base % p;
  return static_cast<uint32_t>(r);
}

}  // namespace

size_t transformPoints(size_t limbs) {
  size_t n = 1;
  while (n < limbs) n *= 2;
  return n;
}

void transformFactor(Ctx *c, const uint32_t *b, size_t nb, size_t points, TransformedFactor *out) {
  Work budget{c};
  out->limbs = nb;
  for (int k = 0; k < 3; ++k) out->residues[k] = transformed(k, b, nb, points, budget);
}

namespace {

// Garner's mixed radix turns each coefficient's three residues into its
// value, x = v1 + v2 p1 + v3 p1 p2, and the carries run through.
void recombine(const std::vector<uint32_t> (&r)[3], uint32_t *out, size_t limbs) {
  const Prime &m2 = kPrimes[1], &m3 = kPrimes[2];
  const uint64_t p1 = kPrimes[0].p, p2 = m2.p, p3 = m3.p;
  // Montgomery forms of 1/p1 mod p2, 1/(p1 p2) mod p3 and p1 mod p3: a
  // Montgomery product with one is the plain product.
  const uint32_t inv12 = m2.enter(powMod(p1, p2 - 2, m2.p));
  const uint32_t inv123 = m3.enter(powMod(p1 * p2 % p3, p3 - 2, m3.p));
  const uint32_t p1mod3 = m3.enter(static_cast<uint32_t>(p1 % p3));
  const uint64_t p12 = p1 * p2, p12lo = p12 & 0xffffffffu, p12hi = p12 >> 32;
  auto mod3 = [&](uint32_t x) {  // x < 2^31 < 3 p3
    if (x >= p3) x -= m3.p;
    return x >= p3 ? x - m3.p : x;
  };
  size_t n = r[0].size();
  uint64_t carry = 0;  // below 2^61
  for (size_t i = 0; i < limbs; ++i) {
    uint64_t v1 = 0, v2 = 0, v3 = 0;
    if (i < n) {
      uint32_t a = r[0][i];
      v1 = a;
      uint32_t x2 = m2.mul(m2.sub(r[1][i], a >= p2 ? a - m2.p : a), inv12);
      v2 = x2;
      uint32_t x3 = m3.sub(m3.sub(r[2][i], mod3(a)), m3.mul(mod3(x2), p1mod3));
      v3 = m3.mul(x3, inv123);
    }
    uint64_t t = v1 + v2 * p1, m1 = v3 * p12lo, m2 = v3 * p12hi;
    uint64_t col0 = (t & 0xffffffffu) + (carry & 0xffffffffu) + (m1 & 0xffffffffu);
    uint64_t col1 = (t >> 32) + (carry >> 32) + (m1 >> 32) + (m2 & 0xffffffffu) + (col0 >> 32);
    uint64_t col2 = (m2 >> 32) + (col1 >> 32);
    out[i] = static_cast<uint32_t>(col0);
    carry = (col1 & 0xffffffffu) | (col2 << 32);
  }
}

}  // namespace

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const TransformedFactor &b, uint32_t *out) {
  Work budget{c};
  size_t n = b.residues[0].size();
  std::vector<uint32_t> r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = transformed(k, a, na, n, budget);
    backward(k, r[k], b.residues[k], budget);
  }
  recombine(r, out, na + b.limbs);
}

void transformMultiply(Ctx *c, const uint32_t *a, size_t na, const uint32_t *b, size_t nb, uint32_t *out) {
  Work budget{c};
  size_t n = transformPoints(na + nb - 1);
  bool square = a == b && na == nb;
  std::vector<uint32_t> r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = transformed(k, a, na, n, budget);
    if (square) {
      backward(k, r[k], r[k], budget);
    } else {
      backward(k, r[k], transformed(k, b, nb, n, budget), budget);
    }
  }
  recombine(r, out, na + nb);
}

}  // namespace lumo
