// Numbers as text: the shortest digits that read back for a double, any
// radix for exact numbers, and the reader's numeric syntax (radix and
// exactness prefixes, ratios, decimals with exponents, infinities and NaN).
// Decimal text becomes the double nearest its exact value: a fast path for
// short mantissas and small exponents, exact rational arithmetic beyond.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numbers.h"

namespace lumo {

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace {
// The web toolchain's standard library has no to_chars for doubles: the
// same text (the fewest digits that read back, fixed or scientific, whichever
// is shorter, fixed on a tie) from printf's digits.
struct ShortestChars {
  char *ptr;
};
ShortestChars shortestChars(char *buf, double d) {
  char sci[40];
  for (int precision = 0; precision <= 17; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, d);
    if (std::strtod(sci, nullptr) == d) break;
  }
  // sci is [-]D[.DDD]e±XX: its digits and exponent.
  const char *p = sci;
  std::string sign = *p == '-' ? (++p, "-") : "", digits;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= n - 1) {
    // A whole number in fixed form is the double's exact value.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(d));
    fixed = whole;
  } else if (exponent >= 0)
    fixed = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  else
    fixed = "0." + std::string(-exponent - 1, '0') + digits;
  char exp[8];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  std::string scientific = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + exp;
  const std::string &text = sign + (scientific.size() < fixed.size() ? scientific : fixed);
  std::memcpy(buf, text.data(), text.size());
  return {buf + text.size()};
}
}  // namespace
#define LUMO_SHORTEST_CHARS(buf, size, d) shortestChars(buf, d)
#else
#define LUMO_SHORTEST_CHARS(buf, size, d) std::to_chars(buf, buf + size, d)
#endif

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
    default: break;
  }
  double d = floVal(v);
  if (std::isnan(d)) return "+nan.0";
  if (std::isinf(d)) return d > 0 ? "+inf.0" : "-inf.0";
  // The shortest digits that read back as the same double.
  char buf[64];
  auto res = LUMO_SHORTEST_CHARS(buf, sizeof buf, d);
  std::string s(buf, res.ptr);
  size_t e = s.find('e');
  if (e == std::string::npos) {
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  bool negative = exponent[0] == '-';
  size_t digits = exponent.find_first_not_of("+-0");
  return mantissa + "e" + (negative ? "-" : "") + (digits == std::string::npos ? "0" : exponent.substr(digits));
}

namespace {

int digitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') return (ch | 0x20) - 'a' + 10;
  return 99;
}

// The digits of radix at s[*i..n) into *out; how many there were.
size_t readDigits(Ctx &c, const char *s, size_t *i, size_t n, int radix, Big *out) {
  size_t count = 0;
  uint64_t chunk = 0, scale = 1;
  auto flush = [&] {
    if (scale == 1) return;
    if (out->mag.size() > 64) c.step();
    *out = bigAdd(out->zero() ? Big() : bigMul(c, *out, bigOf(static_cast<int64_t>(scale))), bigOf(static_cast<int64_t>(chunk)));
    chunk = 0;
    scale = 1;
  };
  while (*i < n && digitValue(s[*i]) < radix) {
    chunk = chunk * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digitValue(s[*i]));
    scale *= static_cast<uint64_t>(radix);
    ++*i;
    ++count;
    if (scale > (uint64_t(1) << 26)) flush();
  }
  flush();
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

}  // namespace lumo
