// Characters: Unicode code points, with the properties and simple case
// mappings of the scripts a script author is likely to meet (Latin, Greek,
// Cyrillic, Armenian, the full-width forms, kana and CJK ideographs). The
// tables are ranges, not one entry per character; a code point outside them
// has no case and is neither a letter nor a digit.
#include <algorithm>

#include "data.h"

namespace lumo {

namespace {

// A run of capitals and their small letters: in [first, last], either every
// code point has its small letter at +delta, or (with alternate set) only
// every other one does, from the first.
struct CaseRun {
  uint32_t first, last;
  int32_t delta;
  bool alternate;
};

const CaseRun kCaseRuns[] = {
    {0x0041, 0x005a, 32, false},   {0x00c0, 0x00d6, 32, false},  {0x00d8, 0x00de, 32, false},
    {0x0100, 0x012f, 1, true},     {0x0132, 0x0137, 1, true},    {0x0139, 0x0148, 1, true},
    {0x014a, 0x0177, 1, true},     {0x0179, 0x017e, 1, true},    {0x0182, 0x0185, 1, true},
    {0x01a0, 0x01a5, 1, true},     {0x01cd, 0x01dc, 1, true},    {0x01de, 0x01ef, 1, true},
    {0x01f8, 0x021f, 1, true},     {0x0222, 0x0233, 1, true},    {0x0246, 0x024f, 1, true},
    {0x0386, 0x0386, 38, false},   {0x0388, 0x038a, 37, false},  {0x038c, 0x038c, 64, false},
    {0x038e, 0x038f, 63, false},   {0x0391, 0x03a1, 32, false},  {0x03a3, 0x03ab, 32, false},
    {0x03d8, 0x03ef, 1, true},     {0x0400, 0x040f, 80, false},  {0x0410, 0x042f, 32, false},
    {0x0460, 0x0481, 1, true},     {0x048a, 0x04bf, 1, true},    {0x04c0, 0x04c0, 15, false},
    {0x04c1, 0x04ce, 1, true},     {0x04d0, 0x052f, 1, true},    {0x0531, 0x0556, 48, false},
    {0x1e00, 0x1e95, 1, true},     {0x1ea0, 0x1eff, 1, true},
    // Greek with its diacritics (polytonic), whose small letters come first
    {0x1f08, 0x1f0f, -8, false},   {0x1f18, 0x1f1d, -8, false},  {0x1f28, 0x1f2f, -8, false},
    {0x1f38, 0x1f3f, -8, false},   {0x1f48, 0x1f4d, -8, false},  {0x1f59, 0x1f5f, -8, true},
    {0x1f68, 0x1f6f, -8, false},   {0x1f88, 0x1f8f, -8, false},  {0x1f98, 0x1f9f, -8, false},
    {0x1fa8, 0x1faf, -8, false},   {0x1fb8, 0x1fb9, -8, false},  {0x1fba, 0x1fbb, -74, false},
    {0x1fbc, 0x1fbc, -9, false},   {0x1fc8, 0x1fcb, -86, false}, {0x1fcc, 0x1fcc, -9, false},
    {0x1fd8, 0x1fd9, -8, false},   {0x1fda, 0x1fdb, -100, false}, {0x1fe8, 0x1fe9, -8, false},
    {0x1fea, 0x1feb, -112, false}, {0x1fec, 0x1fec, -7, false},  {0x1ff8, 0x1ff9, -128, false},
    {0x1ffa, 0x1ffb, -126, false}, {0x1ffc, 0x1ffc, -9, false},  {0xff21, 0xff3a, 32, false},
};

bool inRun(const CaseRun &r, uint32_t capital) {
  return capital >= r.first && capital <= r.last && (!r.alternate || ((capital - r.first) & 1) == 0);
}

// Mappings that fit no run: {from, to}.
struct Pair32 {
  uint32_t from, to;
};
const Pair32 kExtraLower[] = {{0x0130, 0x0069}, {0x0178, 0x00ff}, {0x1e9e, 0x00df}};
const Pair32 kExtraUpper[] = {{0x00b5, 0x039c}, {0x00ff, 0x0178}, {0x0131, 0x0049}, {0x017f, 0x0053},
                              {0x03c2, 0x03a3}, {0x1e9b, 0x1e60}, {0x1fbe, 0x0399}};
const Pair32 kExtraFold[] = {{0x00b5, 0x03bc}, {0x017f, 0x0073}, {0x03c2, 0x03c3}, {0x1e9e, 0x00df}, {0x0130, 0x0130},
                             {0x1e9b, 0x1e61}, {0x1fbe, 0x03b9}};

bool lookup(const Pair32 *begin, const Pair32 *end, uint32_t ch, uint32_t *to) {
  for (const Pair32 *p = begin; p != end; ++p)
    if (p->from == ch) {
      *to = p->to;
      return true;
    }
  return false;
}

// Small letters that have no capital in the simple mappings.
const Pair32 kOtherLower[] = {{0x00aa, 0x00aa}, {0x00ba, 0x00ba}, {0x00df, 0x00df}, {0x0138, 0x0138},
                              {0x0149, 0x0149}, {0x0390, 0x0390}, {0x03b0, 0x03b0}, {0x0587, 0x0587}};

// Letters beyond the cased ones: {first, last}.
const Pair32 kOtherLetters[] = {
    {0x01bb, 0x01bb}, {0x01c0, 0x01c3}, {0x0294, 0x0294}, {0x02b0, 0x02c1}, {0x05d0, 0x05ea},
    {0x0620, 0x064a}, {0x0e01, 0x0e30}, {0x3041, 0x3096}, {0x309d, 0x309f}, {0x30a1, 0x30fa},
    {0x30fc, 0x30ff}, {0x3105, 0x312f}, {0x3400, 0x4dbf}, {0x4e00, 0x9fff}, {0xac00, 0xd7a3},
    {0xf900, 0xfaff}, {0xff66, 0xff9f}, {0x20000, 0x2fa1f}};

// The first code point (digit zero) of each run of ten decimal digits.
const uint32_t kDigitZeros[] = {0x0030, 0x0660, 0x06f0, 0x07c0, 0x0966, 0x09e6, 0x0a66, 0x0ae6,
                                0x0b66, 0x0be6, 0x0c66, 0x0ce6, 0x0d66, 0x0e50, 0x0ed0, 0x0f20,
                                0x1040, 0x17e0, 0x1810, 0xff10};

const uint32_t kSpaces[] = {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2000, 0x2001,
                            0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
                            0x2028, 0x2029, 0x202f, 0x205f, 0x3000};

bool upperCase(uint32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z';  // the tables hold nothing else below 0x80
  uint32_t to;
  if (lookup(std::begin(kExtraLower), std::end(kExtraLower), ch, &to)) return true;
  for (const CaseRun &r : kCaseRuns)
    if (inRun(r, ch)) return true;
  return false;
}

bool lowerCase(uint32_t ch) {
  if (ch < 0x80) return ch >= 'a' && ch <= 'z';
  for (const Pair32 &p : kOtherLower)
    if (p.from == ch) return true;
  return charUpcase(ch) != ch;
}

int digitValue(uint32_t ch) {
  for (uint32_t zero : kDigitZeros)
    if (ch >= zero && ch <= zero + 9) return static_cast<int>(ch - zero);
  return -1;
}

bool alphabetic(uint32_t ch) {
  if (ch < 0x80) return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z';
  if (upperCase(ch) || lowerCase(ch)) return true;
  for (const Pair32 &r : kOtherLetters)
    if (ch >= r.from && ch <= r.to) return true;
  return false;
}

bool whitespace(uint32_t ch) { return charWhitespace(ch); }

uint32_t charArg(Ctx &c, const char *name, Value v) {
  if (!isChar(v)) c.fail(std::string(name) + ": not a character: " + show(c, v));
  return static_cast<uint32_t>(charVal(v));
}

bool numericP(uint32_t ch) { return digitValue(ch) >= 0; }

const struct {
  const char *name;
  bool (*test)(uint32_t);
} kTests[] = {{"char-alphabetic?", alphabetic}, {"char-numeric?", numericP}, {"char-whitespace?", whitespace},
              {"char-upper-case?", upperCase}, {"char-lower-case?", lowerCase}};

template <int Which>
Value charTest(Ctx &c, int, Value *argv) { return mkBool(kTests[Which].test(charArg(c, kTests[Which].name, argv[0]))); }

const struct {
  const char *name;
  uint32_t (*map)(uint32_t);
} kMaps[] = {{"char-upcase", charUpcase}, {"char-downcase", charDowncase}, {"char-foldcase", charFoldcase}};

template <int Which>
Value charMap(Ctx &c, int, Value *argv) {
  return mkChar(static_cast<int>(kMaps[Which].map(charArg(c, kMaps[Which].name, argv[0]))));
}

template <int Op, bool Fold>
Value charCompare(Ctx &c, int argc, Value *argv) {
  static const char *const names[2][5] = {{"char=?", "char<?", "char>?", "char<=?", "char>=?"},
                                          {"char-ci=?", "char-ci<?", "char-ci>?", "char-ci<=?", "char-ci>=?"}};
  bool result = true;
  for (int i = 0; i < argc; ++i) charArg(c, names[Fold][Op], argv[i]);
  for (int i = 0; i + 1 < argc; ++i) {
    uint32_t a = charVal(argv[i]), b = charVal(argv[i + 1]);
    if (Fold) a = charFoldcase(a), b = charFoldcase(b);
    bool ok = Op == 0 ? a == b : Op == 1 ? a < b : Op == 2 ? a > b : Op == 3 ? a <= b : a >= b;
    result = result && ok;
  }
  return mkBool(result);
}

Value digitValueP(Ctx &c, int, Value *argv) {
  int d = digitValue(charArg(c, "digit-value", argv[0]));
  return d < 0 ? kFalse : mkFix(d);
}
Value charP(Ctx &, int, Value *argv) { return mkBool(isChar(argv[0])); }
Value charToInteger(Ctx &c, int, Value *argv) { return mkFix(charArg(c, "char->integer", argv[0])); }
Value integerToChar(Ctx &c, int, Value *argv) {
  if (!isFix(argv[0])) c.fail("integer->char: not an integer: " + show(c, argv[0]));
  int64_t n = fixVal(argv[0]);
  if (n < 0 || n > 0x10ffff || (n >= 0xd800 && n <= 0xdfff))
    c.fail("integer->char: not a Unicode scalar value: " + std::to_string(n));
  return mkChar(static_cast<int>(n));
}

}  // namespace

bool charWhitespace(uint32_t ch) { return std::find(std::begin(kSpaces), std::end(kSpaces), ch) != std::end(kSpaces); }

uint32_t charDowncase(uint32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z' ? ch + 0x20 : ch;
  uint32_t to;
  if (lookup(std::begin(kExtraLower), std::end(kExtraLower), ch, &to)) return to;
  for (const CaseRun &r : kCaseRuns)
    if (inRun(r, ch)) return ch + static_cast<uint32_t>(r.delta);
  return ch;
}

uint32_t charUpcase(uint32_t ch) {
  if (ch < 0x80) return ch >= 'a' && ch <= 'z' ? ch - 0x20 : ch;
  uint32_t to;
  if (lookup(std::begin(kExtraUpper), std::end(kExtraUpper), ch, &to)) return to;
  for (const CaseRun &r : kCaseRuns)
    if (int64_t(ch) >= r.delta && inRun(r, ch - static_cast<uint32_t>(r.delta))) return ch - static_cast<uint32_t>(r.delta);
  return ch;
}

uint32_t charFoldcase(uint32_t ch) {
  uint32_t to;
  if (lookup(std::begin(kExtraFold), std::end(kExtraFold), ch, &to)) return to;
  return charDowncase(ch);
}

namespace {

// The full upper-case mappings of the characters whose capitals are more
// than one character (Unicode's special casings that depend on no
// language), by code point.
struct SpecialCase {
  uint32_t from;
  uint32_t to[3];
};
const SpecialCase kSpecialUpper[] = {
    {0x00df, {0x0053, 0x0053}}, {0x0149, {0x02bc, 0x004e}}, {0x01f0, {0x004a, 0x030c}},
    {0x0390, {0x0399, 0x0308, 0x0301}}, {0x03b0, {0x03a5, 0x0308, 0x0301}}, {0x0587, {0x0535, 0x0552}},
    {0x1e96, {0x0048, 0x0331}}, {0x1e97, {0x0054, 0x0308}}, {0x1e98, {0x0057, 0x030a}}, {0x1e99, {0x0059, 0x030a}},
    {0x1e9a, {0x0041, 0x02be}}, {0x1f50, {0x03a5, 0x0313}}, {0x1f52, {0x03a5, 0x0313, 0x0300}},
    {0x1f54, {0x03a5, 0x0313, 0x0301}}, {0x1f56, {0x03a5, 0x0313, 0x0342}}, {0x1f80, {0x1f08, 0x0399}},
    {0x1f81, {0x1f09, 0x0399}}, {0x1f82, {0x1f0a, 0x0399}}, {0x1f83, {0x1f0b, 0x0399}}, {0x1f84, {0x1f0c, 0x0399}},
    {0x1f85, {0x1f0d, 0x0399}}, {0x1f86, {0x1f0e, 0x0399}}, {0x1f87, {0x1f0f, 0x0399}}, {0x1f88, {0x1f08, 0x0399}},
    {0x1f89, {0x1f09, 0x0399}}, {0x1f8a, {0x1f0a, 0x0399}}, {0x1f8b, {0x1f0b, 0x0399}}, {0x1f8c, {0x1f0c, 0x0399}},
    {0x1f8d, {0x1f0d, 0x0399}}, {0x1f8e, {0x1f0e, 0x0399}}, {0x1f8f, {0x1f0f, 0x0399}}, {0x1f90, {0x1f28, 0x0399}},
    {0x1f91, {0x1f29, 0x0399}}, {0x1f92, {0x1f2a, 0x0399}}, {0x1f93, {0x1f2b, 0x0399}}, {0x1f94, {0x1f2c, 0x0399}},
    {0x1f95, {0x1f2d, 0x0399}}, {0x1f96, {0x1f2e, 0x0399}}, {0x1f97, {0x1f2f, 0x0399}}, {0x1f98, {0x1f28, 0x0399}},
    {0x1f99, {0x1f29, 0x0399}}, {0x1f9a, {0x1f2a, 0x0399}}, {0x1f9b, {0x1f2b, 0x0399}}, {0x1f9c, {0x1f2c, 0x0399}},
    {0x1f9d, {0x1f2d, 0x0399}}, {0x1f9e, {0x1f2e, 0x0399}}, {0x1f9f, {0x1f2f, 0x0399}}, {0x1fa0, {0x1f68, 0x0399}},
    {0x1fa1, {0x1f69, 0x0399}}, {0x1fa2, {0x1f6a, 0x0399}}, {0x1fa3, {0x1f6b, 0x0399}}, {0x1fa4, {0x1f6c, 0x0399}},
    {0x1fa5, {0x1f6d, 0x0399}}, {0x1fa6, {0x1f6e, 0x0399}}, {0x1fa7, {0x1f6f, 0x0399}}, {0x1fa8, {0x1f68, 0x0399}},
    {0x1fa9, {0x1f69, 0x0399}}, {0x1faa, {0x1f6a, 0x0399}}, {0x1fab, {0x1f6b, 0x0399}}, {0x1fac, {0x1f6c, 0x0399}},
    {0x1fad, {0x1f6d, 0x0399}}, {0x1fae, {0x1f6e, 0x0399}}, {0x1faf, {0x1f6f, 0x0399}}, {0x1fb2, {0x1fba, 0x0399}},
    {0x1fb3, {0x0391, 0x0399}}, {0x1fb4, {0x0386, 0x0399}}, {0x1fb6, {0x0391, 0x0342}},
    {0x1fb7, {0x0391, 0x0342, 0x0399}}, {0x1fbc, {0x0391, 0x0399}}, {0x1fc2, {0x1fca, 0x0399}},
    {0x1fc3, {0x0397, 0x0399}}, {0x1fc4, {0x0389, 0x0399}}, {0x1fc6, {0x0397, 0x0342}},
    {0x1fc7, {0x0397, 0x0342, 0x0399}}, {0x1fcc, {0x0397, 0x0399}}, {0x1fd2, {0x0399, 0x0308, 0x0300}},
    {0x1fd3, {0x0399, 0x0308, 0x0301}}, {0x1fd6, {0x0399, 0x0342}}, {0x1fd7, {0x0399, 0x0308, 0x0342}},
    {0x1fe2, {0x03a5, 0x0308, 0x0300}}, {0x1fe3, {0x03a5, 0x0308, 0x0301}}, {0x1fe4, {0x03a1, 0x0313}},
    {0x1fe6, {0x03a5, 0x0342}}, {0x1fe7, {0x03a5, 0x0308, 0x0342}}, {0x1ff2, {0x1ffa, 0x0399}},
    {0x1ff3, {0x03a9, 0x0399}}, {0x1ff4, {0x038f, 0x0399}}, {0x1ff6, {0x03a9, 0x0342}},
    {0x1ff7, {0x03a9, 0x0342, 0x0399}}, {0x1ffc, {0x03a9, 0x0399}}, {0xfb00, {0x0046, 0x0046}},
    {0xfb01, {0x0046, 0x0049}}, {0xfb02, {0x0046, 0x004c}}, {0xfb03, {0x0046, 0x0046, 0x0049}},
    {0xfb04, {0x0046, 0x0046, 0x004c}}, {0xfb05, {0x0053, 0x0054}}, {0xfb06, {0x0053, 0x0054}},
    {0xfb13, {0x0544, 0x0546}}, {0xfb14, {0x0544, 0x0535}}, {0xfb15, {0x0544, 0x053b}}, {0xfb16, {0x054e, 0x0546}},
    {0xfb17, {0x0544, 0x053d}},
};

}  // namespace

size_t fullUpcase(uint32_t ch, uint32_t out[3]) {
  auto found = std::lower_bound(std::begin(kSpecialUpper), std::end(kSpecialUpper), ch,
                                [](const SpecialCase &s, uint32_t c) { return s.from < c; });
  if (found == std::end(kSpecialUpper) || found->from != ch) {
    out[0] = charUpcase(ch);
    return 1;
  }
  size_t n = 0;
  for (uint32_t to : found->to)
    if (to) out[n++] = to;
  return n;
}

#define PRIM LUMO_PRIM
const Prim kCharPrims[] = {
    PRIM("char?", charP, 1, 1), PRIM("char->integer", charToInteger, 1, 1),
    PRIM("integer->char", integerToChar, 1, 1),
    PRIM("char=?", (charCompare<0, false>), 1, kAnyArgs), PRIM("char<?", (charCompare<1, false>), 1, kAnyArgs),
    PRIM("char>?", (charCompare<2, false>), 1, kAnyArgs), PRIM("char<=?", (charCompare<3, false>), 1, kAnyArgs),
    PRIM("char>=?", (charCompare<4, false>), 1, kAnyArgs),
    PRIM("char-ci=?", (charCompare<0, true>), 1, kAnyArgs), PRIM("char-ci<?", (charCompare<1, true>), 1, kAnyArgs),
    PRIM("char-ci>?", (charCompare<2, true>), 1, kAnyArgs), PRIM("char-ci<=?", (charCompare<3, true>), 1, kAnyArgs),
    PRIM("char-ci>=?", (charCompare<4, true>), 1, kAnyArgs),
    PRIM("char-alphabetic?", charTest<0>, 1, 1), PRIM("char-numeric?", charTest<1>, 1, 1),
    PRIM("char-whitespace?", charTest<2>, 1, 1), PRIM("char-upper-case?", charTest<3>, 1, 1),
    PRIM("char-lower-case?", charTest<4>, 1, 1),
    PRIM("char-upcase", charMap<0>, 1, 1), PRIM("char-downcase", charMap<1>, 1, 1),
    PRIM("char-foldcase", charMap<2>, 1, 1), PRIM("digit-value", digitValueP, 1, 1),
};
#undef PRIM

void defineChars(Ctx &c) { registerPrims(c, kCharPrims, sizeof kCharPrims / sizeof kCharPrims[0]); }

}  // namespace lumo
