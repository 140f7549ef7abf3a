// Numbers as text: the shortest digits that read back for a double, any
// radix for exact numbers, and the reader's numeric syntax (radix and
// exactness prefixes, ratios, decimals with exponents, infinities and NaN,
// complex numbers in rectangular and polar form).
// Decimal text becomes the double nearest its exact value: a fast path for
// short mantissas and small exponents, exact rational arithmetic beyond.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numbers.h"

namespace lumo {

namespace {

// The fewest digits that read back as d, in the exponent form ("1.5e-07").
// The web toolchain's standard library has no to_chars for doubles: there
// they come from printf, at the first precision that reads back (the same
// digits, as printf rounds correctly).
std::string shortestScientific(char *buf, size_t size, double d) {
#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
  for (int precision = 0;; ++precision) {
    std::snprintf(buf, size, "%.*e", precision, d);
    if (precision >= 17 || std::strtod(buf, nullptr) == d) return buf;
  }
#else
  auto res = std::to_chars(buf, buf + size, d, std::chars_format::scientific);
  return std::string(buf, res.ptr);
#endif
}

}  // namespace

std::string numberText(Value v, int radix, Ctx *c) {
  if (isFix(v)) {
    if (radix == 10) return std::to_string(fixVal(v));
    return bigText(nullptr, bigOf(fixVal(v)), radix);
  }
  switch (typeOf(obj(v))) {
    case T_BIGNUM: return bigText(c, toBig(v), radix);
    case T_RATNUM: {
      auto *r = static_cast<Ratnum *>(obj(v));
      return numberText(r->num, radix, c) + "/" + numberText(r->den, radix, c);
    }
    case T_COMPNUM: {
      // An exact zero real part is left out (+2i), an imaginary part of
      // exact one is its sign alone (1-i).
      auto *z = static_cast<Compnum *>(obj(v));
      std::string real = z->re == mkFix(0) ? "" : numberText(z->re, radix, c);
      if (z->im == mkFix(1) || z->im == mkFix(-1)) return real + (z->im == mkFix(1) ? "+i" : "-i");
      std::string imag = numberText(z->im, radix, c);
      if (imag[0] != '-' && imag[0] != '+') imag = "+" + imag;
      return real + imag + "i";
    }
    default: break;
  }
  double d = floVal(v);
  if (std::isnan(d)) return "+nan.0";
  if (std::isinf(d)) return d > 0 ? "+inf.0" : "-inf.0";
  // The shortest digits that read back as the same double, laid out in
  // positional notation unless the exponent form is shorter. A large
  // integer keeps its shortest digits: 12345678901234567000.0, not the
  // double's exact value.
  char buf[64];
  std::string sci = shortestScientific(buf, sizeof buf, d);
  size_t e = sci.find('e');
  bool minus = sci[0] == '-';
  std::string digits;
  for (size_t i = minus ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exponent = std::atoi(sci.c_str() + e + 1);
  int point = exponent + 1;  // digits before the decimal point
  int count = static_cast<int>(digits.size());
  std::string fixed = minus ? "-" : "";
  if (point <= 0) {
    fixed += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= count) {
    fixed += digits + std::string(static_cast<size_t>(point - count), '0');
  } else {
    fixed += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  if (fixed.size() <= sci.size()) {
    if (point >= count) fixed += ".0";
    return fixed;
  }
  return sci.substr(0, e) + "e" + std::to_string(exponent);
}

namespace {

int digitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') return (ch | 0x20) - 'a' + 10;
  return 99;
}

// The digits of radix at s[*i..n) appended to *out; how many there were.
size_t readDigits(Ctx &c, const char *s, size_t *i, size_t n, int radix, Big *out) {
  size_t start = *i;
  while (*i < n && digitValue(s[*i]) < radix) ++*i;
  size_t count = *i - start;
  if (!count) return 0;
  Big digits = bigFromDigits(c, s + start, count, radix);
  if (out->zero()) {
    *out = std::move(digits);
  } else {
    *out = bigAdd(bigMul(c, *out, bigPower(c, bigOf(radix), count)), digits);
  }
  return count;
}

Big powerOfTen(Ctx &c, uint64_t e) { return bigPower(c, bigOf(10), e); }

// m * 10^e10 to the nearest double.
double decimalToDouble(Ctx &c, const Big &m, int64_t e10) {
  if (m.zero()) return 0.0;
  size_t bits = bigBitLength(m);
  static const double exact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (bits <= 53 && e10 >= -22 && e10 <= 22) {
    double x = bigToDouble(m);
    return e10 >= 0 ? x * exact[e10] : x / exact[-e10];
  }
  // Beyond the range of doubles whatever the digits are.
  double magnitude = static_cast<double>(e10) + static_cast<double>(bits) * 0.30103;
  if (magnitude > 330) return HUGE_VAL;
  if (magnitude < -345) return 0.0;
  if (e10 >= 0) return bigToDouble(bigMul(c, m, powerOfTen(c, static_cast<uint64_t>(e10))));
  return ratioToDouble(c, m, powerOfTen(c, static_cast<uint64_t>(-e10)));
}

}  // namespace

// The text after the prefixes: a real, rectangular (1-2i, +i) or polar (1@2).
Value parseComplex(Ctx &c, const char *s, size_t n, int radix, char exactness);

Value parseNumber(Ctx &c, const char *s, size_t n, int radix) {
  // Most words the reader asks about are symbols, which start with no digit.
  if (n == 0 || (digitValue(s[0]) >= radix && !std::strchr("#+-.", s[0]))) return kFalse;
  size_t i = 0;
  char exactness = 0;
  bool radixGiven = false;
  while (i + 1 < n && s[i] == '#') {
    char p = static_cast<char>(s[i + 1] | 0x20);
    if (p == 'e' || p == 'i') {
      if (exactness) return kFalse;
      exactness = p;
    } else if (p == 'x' || p == 'o' || p == 'b' || p == 'd') {
      if (radixGiven) return kFalse;
      radixGiven = true;
      radix = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    } else {
      return kFalse;
    }
    i += 2;
  }
  return parseComplex(c, s + i, n - i, radix, exactness);
}

namespace {

// A real number's text, its prefixes read already (exactness 'e', 'i' or 0).
Value parseReal(Ctx &c, const char *s, size_t n, int radix, char exactness) {
  size_t i = 0;
  bool negative = false, sign = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    sign = true;
    ++i;
  }
  if (sign && n - i == 5) {
    std::string rest(s + i, 5);
    for (char &ch : rest) ch = static_cast<char>(ch | 0x20);
    if (rest == "inf.0" || rest == "nan.0") {
      if (exactness == 'e') return kFalse;
      double d = rest[0] == 'i' ? HUGE_VAL : std::nan("");
      return makeFlonum(c, negative && rest[0] == 'i' ? -d : d);
    }
  }
  Big num;
  size_t digits = readDigits(c, s, &i, n, radix, &num);
  if (i < n && s[i] == '/') {
    ++i;
    Big den;
    if (!digits || !readDigits(c, s, &i, n, radix, &den) || i != n || den.zero()) return kFalse;
    num.neg = negative && !num.zero();
    if (exactness == 'i') return makeFlonum(c, ratioToDouble(c, num, den));
    return makeRatio(c, std::move(num), std::move(den));
  }
  int64_t e10 = 0;
  bool decimal = false;
  if (radix == 10 && i < n && s[i] == '.') {
    ++i;
    size_t fraction = readDigits(c, s, &i, n, radix, &num);  // after the whole digits
    digits += fraction;
    e10 = -static_cast<int64_t>(fraction);
    decimal = true;
  }
  if (!digits) return kFalse;
  if (radix == 10 && i < n && (s[i] | 0x20) == 'e') {
    ++i;
    bool down = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) down = s[i++] == '-';
    int64_t e = 0;
    size_t start = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) e = std::min<int64_t>(e * 10 + (s[i] - '0'), INT64_C(1) << 40);
    if (i == start) return kFalse;
    e10 += down ? -e : e;
    decimal = true;
  }
  if (i != n) return kFalse;
  num.neg = negative && !num.zero();
  if (exactness == 'i' || (decimal && exactness != 'e')) {
    double d = decimalToDouble(c, num, e10);
    return makeFlonum(c, negative ? -std::fabs(d) : d);
  }
  if (e10 >= 0) {
    if (e10 == 0) return fromBig(c, std::move(num));
    if (num.zero()) return mkFix(0);
    if (static_cast<uint64_t>(e10) / 9 > kMaxLimbs) return kFalse;  // beyond any exact number
    return fromBig(c, bigMul(c, num, powerOfTen(c, static_cast<uint64_t>(e10))));
  }
  if (static_cast<uint64_t>(-e10) / 9 > kMaxLimbs) return kFalse;
  return makeRatio(c, std::move(num), powerOfTen(c, static_cast<uint64_t>(-e10)));
}

}  // namespace

Value parseComplex(Ctx &c, const char *s, size_t n, int radix, char exactness) {
  if (n == 0) return kFalse;
  const void *at = std::memchr(s, '@', n);
  if (at) {
    size_t k = static_cast<size_t>(static_cast<const char *>(at) - s);
    Value magnitude = parseReal(c, s, k, radix, exactness);
    if (magnitude == kFalse) return kFalse;
    Root held(c, magnitude);
    Value angle = parseReal(c, s + k + 1, n - k - 1, radix, exactness);
    if (angle == kFalse) return kFalse;
    return polarNumber(c, held, angle, exactness == 'e');
  }
  if ((s[n - 1] | 0x20) != 'i') return parseReal(c, s, n, radix, exactness);
  // From radix 19 on, i is a digit too.
  if (radix > 18) {
    Value real = parseReal(c, s, n, radix, exactness);
    if (real != kFalse) return real;
  }
  // The imaginary part starts at the last sign that is not an exponent's.
  size_t k = n - 1;
  while (k-- > 0) {
    if (s[k] != '+' && s[k] != '-') continue;
    if (k > 0 && radix == 10 && (s[k - 1] | 0x20) == 'e' && k > 1 && std::strchr("0123456789.", s[k - 2])) continue;
    break;
  }
  if (k == size_t(-1)) return kFalse;
  Value real = k == 0 ? mkFix(0) : parseReal(c, s, k, radix, exactness);
  if (real == kFalse) return kFalse;
  Root held(c, real);
  size_t imagLength = n - 1 - k;
  Value imag = imagLength == 1 ? mkFix(s[k] == '-' ? -1 : 1) : parseReal(c, s + k, imagLength, radix, exactness);
  if (imag == kFalse) return kFalse;
  if (imagLength == 1 && exactness == 'i') imag = makeFlonum(c, s[k] == '-' ? -1.0 : 1.0);
  return makeRectangular(c, held, imag);
}

}  // namespace lumo
