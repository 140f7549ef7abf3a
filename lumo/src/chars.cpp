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
// code point has its small letter at +delta, or (delta 1 with alternate set)
// capitals and small letters alternate, the capital first.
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
    {0x1e00, 0x1e95, 1, true},     {0x1ea0, 0x1eff, 1, true},    {0xff21, 0xff3a, 32, false},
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
                              {0x03c2, 0x03a3}};
const Pair32 kExtraFold[] = {{0x00b5, 0x03bc}, {0x017f, 0x0073}, {0x03c2, 0x03c3}, {0x1e9e, 0x00df}, {0x0130, 0x0130}};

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
  uint32_t to;
  if (lookup(std::begin(kExtraLower), std::end(kExtraLower), ch, &to)) return true;
  for (const CaseRun &r : kCaseRuns)
    if (inRun(r, ch)) return true;
  return false;
}

bool lowerCase(uint32_t ch) {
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
  uint32_t to;
  if (lookup(std::begin(kExtraLower), std::end(kExtraLower), ch, &to)) return to;
  for (const CaseRun &r : kCaseRuns)
    if (inRun(r, ch)) return ch + static_cast<uint32_t>(r.delta);
  return ch;
}

uint32_t charUpcase(uint32_t ch) {
  uint32_t to;
  if (lookup(std::begin(kExtraUpper), std::end(kExtraUpper), ch, &to)) return to;
  for (const CaseRun &r : kCaseRuns)
    if (ch >= static_cast<uint32_t>(r.delta) && inRun(r, ch - static_cast<uint32_t>(r.delta))) return ch - static_cast<uint32_t>(r.delta);
  return ch;
}

uint32_t charFoldcase(uint32_t ch) {
  uint32_t to;
  if (lookup(std::begin(kExtraFold), std::end(kExtraFold), ch, &to)) return to;
  return charDowncase(ch);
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
