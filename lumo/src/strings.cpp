// Strings: fixed-width Unicode code points, so string-ref and string-set! are
// constant time and a string holds any character, whatever the context's
// encoding. Symbols are named by UTF-8 text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "data.h"

namespace lumo {

namespace {

// Implements the string and symbol primitives. A string keeps its character count in aux and one
// 32-bit code point per character in chars(), which allocString leaves for its caller to fill. A
// typical primitive checks its arguments with stringArg, charOf, indexArg or rangeArgs, allocates,
// then copies code points. An allocation may move heap objects, so copyRange and its like fetch
// their source from argv again afterwards. Case mapping and UTF-8 encoding build their result
// outside the heap first, since its length is known only at the end. defineStrings registers the
// table that ties names to functions.
String *allocString(Ctx &c, size_t length) {
  // A word has 8 bytes and a character takes 4, so the limit is two characters per word. Testing
  // it first keeps the word count below within kMaxWords.
  if (length > (size_t(kMaxWords) * 8) / 4) c.fail("string too long: " + std::to_string(length) + " characters");
  // Rounds up to whole words: 3 characters need 12 bytes and get 2 words, just as 4 characters do.
  // The exact count therefore has to be kept in aux.
  auto *s = static_cast<String *>(c.alloc(T_STRING, static_cast<uint32_t>((length * 4 + 7) / 8)));
  s->aux = static_cast<uint32_t>(length);
  return s;
}

// codes must stay valid across the allocation, so it should point outside the heap, as
// stringCase's vector does.
Value fromCodes(Ctx &c, const uint32_t *codes, size_t n) {
  String *s = allocString(c, n);
  // An empty vector's data() may be null, which memcpy must not be given.
  if (n) std::memcpy(s->chars(), codes, n * 4);
  return val(s);
}

uint32_t charOf(Ctx &c, const char *name, Value v) {
  if (!isChar(v)) c.fail(who(name) + "not a character: " + show(c, v));
  return static_cast<uint32_t>(charVal(v));
}

Value makeStringP(Ctx &c, int argc, Value *argv) {
  int64_t n = fixArg(c, "make-string", argv[0]);
  // The sign is tested while n is still signed; as a size_t, -1 would become a huge length.
  // Lengths that are too large are left to allocString.
  if (n < 0) c.fail("make-string: negative length " + std::to_string(n));
  uint32_t fill = argc > 1 ? charOf(c, "make-string", argv[1]) : ' ';
  return makeStringFill(c, static_cast<size_t>(n), fill);
}

Value stringP(Ctx &c, int argc, Value *argv) {
  // Checks all arguments before allocating, so the second loop can unpack them with charVal alone.
  for (int i = 0; i < argc; ++i) charOf(c, "string", argv[i]);
  String *s = allocString(c, static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) s->chars()[i] = static_cast<uint32_t>(charVal(argv[i]));
  return val(s);
}

Value stringLength(Ctx &c, int, Value *argv) { return mkFix(stringArg(c, "string-length", argv[0])->aux); }

Value stringRef(Ctx &c, int, Value *argv) {
  String *s = stringArg(c, "string-ref", argv[0]);
  return mkChar(static_cast<int>(s->chars()[indexArg(c, "string-ref", argv[1], s->aux)]));
}

Value stringSet(Ctx &c, int, Value *argv) {
  String *s = stringArg(c, "string-set!", argv[0]);
  size_t i = indexArg(c, "string-set!", argv[1], s->aux);
  s->chars()[i] = charOf(c, "string-set!", argv[2]);
  return kUnspec;
}

// (name s [start [end]]) as a new string
Value copyRange(Ctx &c, const char *name, int argc, Value *argv) {
  // The source is looked up twice: once for its length, and again after allocString, which may
  // have moved it. For "hello" with 1 and 3, two code points are copied from offset 1.
  size_t start, end;
  rangeArgs(c, name, argc, argv, 1, stringArg(c, name, argv[0])->aux, &start, &end);
  String *s = allocString(c, end - start);
  if (end > start) std::memcpy(s->chars(), asString(argv[0])->chars() + start, (end - start) * 4);
  return val(s);
}
Value substring(Ctx &c, int argc, Value *argv) { return copyRange(c, "substring", argc, argv); }
Value stringCopy(Ctx &c, int argc, Value *argv) { return copyRange(c, "string-copy", argc, argv); }

Value stringAppend(Ctx &c, int argc, Value *argv) {
  size_t total = 0;
  // This pass both checks the types and sums the lengths, so the result is allocated once. With no
  // arguments the total is 0 and the result is an empty string.
  for (int i = 0; i < argc; ++i) total += stringArg(c, "string-append", argv[i])->aux;
  String *s = allocString(c, total);
  size_t at = 0;
  for (int i = 0; i < argc; ++i) {
    String *part = asString(argv[i]);
    if (part->aux) std::memcpy(s->chars() + at, part->chars(), size_t(part->aux) * 4);
    at += part->aux;
  }
  return val(s);
}

Value stringCopyTo(Ctx &c, int argc, Value *argv) {
  String *to = stringArg(c, "string-copy!", argv[0]);
  // at is bounded by the target's length, so the subtraction in the room test below cannot wrap.
  // With a target of 5 and at 3 there is room for 2, and a range from 1 to 4 fails before anything
  // is written.
  size_t at = indexArg(c, "string-copy!", argv[1], to->aux, true);
  size_t start, end;
  rangeArgs(c, "string-copy!", argc, argv, 3, stringArg(c, "string-copy!", argv[2])->aux, &start, &end);
  if (end - start > to->aux - at) c.fail("string-copy!: " + std::to_string(end - start) + " characters do not fit at " + std::to_string(at));
  // Source and target may be the same string with overlapping ranges, so this must be memmove and
  // not memcpy.
  std::memmove(to->chars() + at, asString(argv[2])->chars() + start, (end - start) * 4);
  return kUnspec;
}

Value stringFill(Ctx &c, int argc, Value *argv) {
  String *s = stringArg(c, "string-fill!", argv[0]);
  uint32_t ch = charOf(c, "string-fill!", argv[1]);
  size_t start, end;
  rangeArgs(c, "string-fill!", argc, argv, 2, s->aux, &start, &end);
  for (size_t i = start; i < end; ++i) s->chars()[i] = ch;
  return kUnspec;
}

Value stringToList(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "string->list", argc, argv, 1, stringArg(c, "string->list", argv[0])->aux, &start, &end);
  // The unfinished list is held in a root because each cons may collect.
  Root r(c, kNil);
  // Walks backwards so that consing at the front leaves the list in order: "abc" from 1 adds c,
  // then b, giving (b c). Testing before the decrement ends the loop correctly at start 0, where
  // an unsigned i >= start would always hold.
  for (size_t i = end; i-- > start;) r.set(cons(c, mkChar(static_cast<int>(asString(argv[0])->chars()[i])), r));
  return r;
}

Value listToString(Ctx &c, int, Value *argv) {
  // Must come before the loops, which simply stop at the first non-pair. n is also the number of
  // characters written below.
  size_t n = properLength(c, "list->string", argv[0]);
  for (Value l = argv[0]; is(l, T_PAIR); l = asPair(l)->cdr) charOf(c, "list->string", asPair(l)->car);
  String *s = allocString(c, n);
  size_t i = 0;
  // Starts again from argv[0], since the allocation may have moved the pairs.
  for (Value l = argv[0]; is(l, T_PAIR); l = asPair(l)->cdr) s->chars()[i++] = static_cast<uint32_t>(charVal(asPair(l)->car));
  return val(s);
}

Value stringToVector(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "string->vector", argc, argv, 1, stringArg(c, "string->vector", argv[0])->aux, &start, &end);
  Value v = makeVector(c, end - start, kFalse);
  // v is held without a root, so nothing in this loop may allocate.
  for (size_t i = start; i < end; ++i) slots(obj(v))[i - start] = mkChar(static_cast<int>(asString(argv[0])->chars()[i]));
  return v;
}

Value vectorToString(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "vector->string", argc, argv, 1, vectorArg(c, "vector->string", argv[0])->aux, &start, &end);
  // Only the elements in the chosen range have to be characters; others in the vector are not
  // looked at.
  for (size_t i = start; i < end; ++i) charOf(c, "vector->string", slots(obj(argv[0]))[i]);
  String *s = allocString(c, end - start);
  for (size_t i = start; i < end; ++i) s->chars()[i - start] = static_cast<uint32_t>(charVal(slots(obj(argv[0]))[i]));
  return val(s);
}

// The full mappings where they differ from the characters' own: sharp s
// becomes SS, capital sharp s ss, dotted capital I a small i with a dot
// above, ligatures their letters, the Greek letters with a subscript iota
// the capital and an iota (Unicode's special casings that depend on no
// language); a capital sigma that ends a word becomes final sigma.
enum CaseKind { UP, DOWN, FOLD };
// A digit or a space is unchanged by both mappings and so counts as uncased.
bool cased(uint32_t ch) { return charUpcase(ch) != ch || charDowncase(ch) != ch; }

// Returns a std::vector, so nothing is allocated on the collected heap while p points into s. The
// result can be longer than the string; the reserve is only a first guess.
std::vector<uint32_t> mapped(String *s, CaseKind kind) {
  std::vector<uint32_t> out;
  out.reserve(s->aux);
  const uint32_t *p = s->chars();
  for (uint32_t i = 0; i < s->aux; ++i) {
    uint32_t ch = p[i], full[3];
    if (ch == 0x0130 && kind != UP) {
      // One character becomes two when lowering or folding. Raising goes on to fullUpcase.
      out.push_back('i');
      out.push_back(0x0307);
    } else if (ch == 0x1e9e && kind == FOLD) {
      // Gives the same folding as small sharp s gets below, so the two compare equal in the -ci
      // comparisons.
      out.push_back('s');
      out.push_back('s');
    } else if (kind == DOWN && ch == 0x03a3 && i > 0 && cased(p[i - 1]) && (i + 1 == s->aux || !cased(p[i + 1]))) {
      // Only the direct neighbours in the source decide: a cased one before, and none after. A
      // sigma standing alone has nothing before it and takes the ordinary small form.
      out.push_back(0x03c2);
    } else if (kind == DOWN) {
      out.push_back(charDowncase(ch));
    } else {
      // full receives up to three capitals. With a single one, folding works from ch itself and
      // not from its capital. Small sharp s yields S and S, each folded to s, so string-ci=? finds
      // it equal to "ss".
      size_t n = fullUpcase(ch, full);
      // Folding a character with several capitals folds each of them.
      for (size_t k = 0; k < n; ++k) out.push_back(kind == UP ? full[k] : n == 1 ? charFoldcase(ch) : charFoldcase(full[k]));
    }
  }
  return out;
}

// Kind indexes names, so the order of the CaseKind enumerators must match it. mapped is done with
// the source before fromCodes allocates.
template <CaseKind Kind>
Value stringCase(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"string-upcase", "string-downcase", "string-foldcase"};
  std::vector<uint32_t> out = mapped(stringArg(c, names[Kind], argv[0]), Kind);
  return fromCodes(c, out.data(), out.size());
}

// The -ci comparisons compare the strings' full case foldings.
template <int Op, bool Fold>
Value stringCompare(Ctx &c, int argc, Value *argv) {
  static const char *const names[2][5] = {{"string=?", "string<?", "string>?", "string<=?", "string>=?"},
                                          {"string-ci=?", "string-ci<?", "string-ci>?", "string-ci<=?", "string-ci>=?"}};
  // All arguments are checked before any comparison, so a non-string fails even when an earlier
  // pair has already decided the answer.
  for (int i = 0; i < argc; ++i) stringArg(c, names[Fold][Op], argv[i]);
  // Comparing neighbours is enough because the relations are transitive. A single argument has no
  // pair and gives true.
  for (int i = 0; i + 1 < argc; ++i) {
    String *a = asString(argv[i]), *b = asString(argv[i + 1]);
    int order;
    if (Fold) {
      std::vector<uint32_t> x = mapped(a, FOLD), y = mapped(b, FOLD);
      order = x < y ? -1 : y < x ? 1 : 0;
    } else {
      const uint32_t *x = a->chars(), *y = b->chars();
      // Orders by code point value, and a string that is a prefix of another comes first: "ab"
      // against "abc" gives -1.
      order = std::lexicographical_compare(x, x + a->aux, y, y + b->aux) ? -1
              : std::lexicographical_compare(y, y + b->aux, x, x + a->aux) ? 1 : 0;
    }
    // Op follows the columns of names: 0 is =, 1 <, 2 >, 3 <= and 4 >=.
    bool ok = Op == 0 ? order == 0 : Op == 1 ? order < 0 : Op == 2 ? order > 0 : Op == 3 ? order <= 0 : order >= 0;
    if (!ok) return kFalse;
  }
  return kTrue;
}

Value symbolArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_SYMBOL)) c.fail(who(name) + "not a symbol: " + show(c, v));
  return v;
}

Value symbolToString(Ctx &c, int, Value *argv) {
  const std::string &name = static_cast<Symbol *>(obj(symbolArg(c, "symbol->string", argv[0])))->name;
  return makeString(c, name.data(), name.size());
}

Value stringToSymbol(Ctx &c, int, Value *argv) {
  return val(c.intern(stringUtf8(val(stringArg(c, "string->symbol", argv[0])))));
}

// Compares the values themselves and not the names, which relies on symbols being interned.
Value symbolEq(Ctx &c, int argc, Value *argv) {
  for (int i = 0; i < argc; ++i) symbolArg(c, "symbol=?", argv[i]);
  for (int i = 0; i + 1 < argc; ++i)
    if (argv[i] != argv[i + 1]) return kFalse;
  return kTrue;
}

Value stringToUtf8(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  // start and end count characters, not bytes. A character can take several bytes, so the text is
  // encoded first and the bytevector sized from the result.
  rangeArgs(c, "string->utf8", argc, argv, 1, stringArg(c, "string->utf8", argv[0])->aux, &start, &end);
  std::string bytes;
  for (size_t i = start; i < end; ++i) appendUtf8(bytes, asString(argv[0])->chars()[i]);
  Value bv = makeBytevector(c, bytes.size(), 0);
  if (!bytes.empty()) std::memcpy(bytevectorData(obj(bv)), bytes.data(), bytes.size());
  return bv;
}

Value utf8ToString(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "utf8->string", argc, argv, 1, bytevectorArg(c, "utf8->string", argv[0])->aux, &start, &end);
  const char *p = reinterpret_cast<const char *>(bytevectorData(obj(argv[0])));
  // Copies the range out of the heap before decoding, so the later allocation cannot affect it.
  // bad is relative to this copy, which is why the message adds start: offset 1 in a range from 2
  // is byte 3.
  std::string text(p + start, end - start);
  std::string valid;
  size_t bad = 0;
  if (!decodeText(Encoding::UTF8, text.data(), text.size(), valid, &bad))
    c.fail("utf8->string: byte " + std::to_string(start + bad) + " is not UTF-8");
  return makeString(c, valid.data(), valid.size());
}

// The numbers are the least and most arguments. The functions read argv up to the least count
// without testing argc, so the two must agree. stringCompare's instances are parenthesized because
// the macro would otherwise split them at the comma.
const Prim kStringPrims[] = {
    LUMO_PRIM("make-string", makeStringP, 1, 2), LUMO_PRIM("string", stringP, 0, kAnyArgs),
    LUMO_PRIM("string-length", stringLength, 1, 1), LUMO_PRIM("string-ref", stringRef, 2, 2),
    LUMO_PRIM("string-set!", stringSet, 3, 3), LUMO_PRIM("substring", substring, 2, 3),
    LUMO_PRIM("string-append", stringAppend, 0, kAnyArgs), LUMO_PRIM("string-copy", stringCopy, 1, 3),
    LUMO_PRIM("string-copy!", stringCopyTo, 3, 5), LUMO_PRIM("string-fill!", stringFill, 2, 4),
    LUMO_PRIM("string->list", stringToList, 1, 3), LUMO_PRIM("list->string", listToString, 1, 1),
    LUMO_PRIM("string->vector", stringToVector, 1, 3), LUMO_PRIM("vector->string", vectorToString, 1, 3),
    LUMO_PRIM("string-upcase", stringCase<UP>, 1, 1), LUMO_PRIM("string-downcase", stringCase<DOWN>, 1, 1),
    LUMO_PRIM("string-foldcase", stringCase<FOLD>, 1, 1),
    LUMO_PRIM("string=?", (stringCompare<0, false>), 1, kAnyArgs), LUMO_PRIM("string<?", (stringCompare<1, false>), 1, kAnyArgs),
    LUMO_PRIM("string>?", (stringCompare<2, false>), 1, kAnyArgs), LUMO_PRIM("string<=?", (stringCompare<3, false>), 1, kAnyArgs),
    LUMO_PRIM("string>=?", (stringCompare<4, false>), 1, kAnyArgs),
    LUMO_PRIM("string-ci=?", (stringCompare<0, true>), 1, kAnyArgs), LUMO_PRIM("string-ci<?", (stringCompare<1, true>), 1, kAnyArgs),
    LUMO_PRIM("string-ci>?", (stringCompare<2, true>), 1, kAnyArgs), LUMO_PRIM("string-ci<=?", (stringCompare<3, true>), 1, kAnyArgs),
    LUMO_PRIM("string-ci>=?", (stringCompare<4, true>), 1, kAnyArgs),
    LUMO_PRIM("symbol->string", symbolToString, 1, 1), LUMO_PRIM("string->symbol", stringToSymbol, 1, 1),
    LUMO_PRIM("symbol=?", symbolEq, 1, kAnyArgs),
    LUMO_PRIM("string->utf8", stringToUtf8, 1, 3), LUMO_PRIM("utf8->string", utf8ToString, 1, 3),
};

}  // namespace

// Decodes twice, first to count and then to store: the bytes 61 C3 A9 give length 2. s is read
// again after the allocation and has to remain valid across it.
Value makeString(Ctx &c, const char *s, size_t n) {
  size_t length = 0;
  for (const char *p = s, *end = s + n; p < end; ++length) nextUtf8(p, end);
  String *o = allocString(c, length);
  const char *p = s, *end = s + n;
  for (size_t i = 0; i < length; ++i) o->chars()[i] = nextUtf8(p, end);
  return val(o);
}

Value makeStringFill(Ctx &c, size_t length, uint32_t ch) {
  String *s = allocString(c, length);
  for (size_t i = 0; i < length; ++i) s->chars()[i] = ch;
  return val(s);
}

std::string stringUtf8(Value string) {
  String *s = asString(string);
  std::string out;
  // A lower bound, as each code point takes at least one byte.
  out.reserve(s->aux);
  for (uint32_t i = 0; i < s->aux; ++i) appendUtf8(out, s->chars()[i]);
  return out;
}

// The pointer returned is good only until the next allocation; callers that allocate go back to
// argv.
String *stringArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_STRING)) c.fail(who(name) + "not a string: " + show(c, v));
  return asString(v);
}

void defineStrings(Ctx &c) { registerPrims(c, kStringPrims, sizeof kStringPrims / sizeof kStringPrims[0]); }

}  // namespace lumo
