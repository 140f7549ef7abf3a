// The standard procedures, registered from one table. Each checks its
// arguments first and reports the first bad one by name. A primitive that
// allocates keeps what it still needs in roots (or re-reads argv, which lives
// on the machine's stack), because any allocation may move objects.
#include <cstring>
#include <fstream>
#include <sstream>

#include "internal.h"

namespace lumo {

namespace {

Pair *P(Value v) { return static_cast<Pair *>(obj(v)); }

std::string who(const char *name) { return std::string(name) + ": "; }

int64_t integer(Ctx &c, const char *name, Value v) {
  if (!isFix(v)) c.fail(who(name) + "not an integer: " + show(c, v));
  return fixVal(v);
}

Value makeInteger(Ctx &c, const char *name, int64_t i, bool overflow) {
  if (overflow || i > kFixMax || i < kFixMin) c.fail(who(name) + "integer overflow");
  return mkFix(i);
}

Value pairArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_PAIR)) c.fail(who(name) + "not a pair: " + show(c, v));
  return v;
}

String *stringArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_STRING)) c.fail(who(name) + "not a string: " + show(c, v));
  return static_cast<String *>(obj(v));
}

Obj *vectorArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_VECTOR)) c.fail(who(name) + "not a vector: " + show(c, v));
  return obj(v);
}

size_t indexArg(Ctx &c, const char *name, Value v, size_t size) {
  int64_t i = integer(c, name, v);
  if (i < 0 || static_cast<uint64_t>(i) >= size) c.fail(who(name) + "index out of range: " + std::to_string(i));
  return static_cast<size_t>(i);
}

// The length of a proper list; a dotted or circular one is an error.
size_t listLength(Ctx &c, const char *name, Value l) {
  size_t n = 0;
  Value slow = l;
  while (is(l, T_PAIR)) {
    c.step();
    l = P(l)->cdr;
    ++n;
    if (n % 2 == 0) {
      slow = P(slow)->cdr;
      if (slow == l && is(l, T_PAIR)) c.fail(who(name) + "circular list");
    }
  }
  if (l != kNil) c.fail(who(name) + "not a proper list");
  return n;
}

// ---- numbers -------------------------------------------------------------------

Value add(Ctx &c, int argc, Value *argv) {
  int64_t sum = 0;
  for (int i = 0; i < argc; ++i) {
    int64_t r;
    bool o = __builtin_add_overflow(sum, integer(c, "+", argv[i]), &r);
    sum = r;
    if (o || sum > kFixMax || sum < kFixMin) c.fail("+: integer overflow");
  }
  return mkFix(sum);
}

Value sub(Ctx &c, int argc, Value *argv) {
  int64_t first = integer(c, "-", argv[0]);
  if (argc == 1) return makeInteger(c, "-", -first, first == INT64_MIN);
  for (int i = 1; i < argc; ++i) {
    int64_t r;
    bool o = __builtin_sub_overflow(first, integer(c, "-", argv[i]), &r);
    first = r;
    if (o || first > kFixMax || first < kFixMin) c.fail("-: integer overflow");
  }
  return mkFix(first);
}

Value mul(Ctx &c, int argc, Value *argv) {
  int64_t product = 1;
  for (int i = 0; i < argc; ++i) {
    int64_t r;
    bool o = __builtin_mul_overflow(product, integer(c, "*", argv[i]), &r);
    product = r;
    if (o || product > kFixMax || product < kFixMin) c.fail("*: integer overflow");
  }
  return mkFix(product);
}

template <int Op>
Value divide(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"quotient", "remainder", "modulo"};
  int64_t a = integer(c, names[Op], argv[0]), b = integer(c, names[Op], argv[1]);
  if (b == 0) c.fail(who(names[Op]) + "division by zero");
  if (Op == 0) return makeInteger(c, names[Op], a / b, false);  // kFixMin / -1 leaves the range
  int64_t r = a % b;
  if (Op == 2 && r != 0 && ((r < 0) != (b < 0))) r += b;
  return mkFix(r);
}

template <int Op>
Value compare(Ctx &c, int argc, Value *argv) {
  static const char *const names[] = {"=", "<", ">", "<=", ">="};
  bool result = true;
  int64_t prev = integer(c, names[Op], argv[0]);
  for (int i = 1; i < argc; ++i) {
    int64_t x = integer(c, names[Op], argv[i]);
    bool ok = Op == 0 ? prev == x : Op == 1 ? prev < x : Op == 2 ? prev > x : Op == 3 ? prev <= x : prev >= x;
    result = result && ok;
    prev = x;
  }
  return mkBool(result);
}

Value absP(Ctx &c, int, Value *argv) {
  int64_t a = integer(c, "abs", argv[0]);
  return makeInteger(c, "abs", a < 0 ? -a : a, false);
}

template <bool Max>
Value extremum(Ctx &c, int argc, Value *argv) {
  const char *name = Max ? "max" : "min";
  int64_t best = integer(c, name, argv[0]);
  for (int i = 1; i < argc; ++i) {
    int64_t x = integer(c, name, argv[i]);
    if (Max ? x > best : x < best) best = x;
  }
  return mkFix(best);
}

template <int Op>
Value numberTest(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"zero?", "positive?", "negative?", "even?", "odd?"};
  int64_t a = integer(c, names[Op], argv[0]);
  bool r = Op == 0 ? a == 0 : Op == 1 ? a > 0 : Op == 2 ? a < 0 : Op == 3 ? a % 2 == 0 : a % 2 != 0;
  return mkBool(r);
}

Value randomP(Ctx &c, int, Value *argv) {
  int64_t n = integer(c, "random", argv[0]);
  if (n <= 0) c.fail("random: not a positive integer: " + std::to_string(n));
  // xorshift64*: quick and good enough for choosing where the tortoise goes
  uint64_t x = c.randomState;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  c.randomState = x;
  return mkFix(static_cast<int64_t>((x * 0x2545F4914F6CDD1DULL >> 1) % static_cast<uint64_t>(n)));
}

Value numberToString(Ctx &c, int argc, Value *argv) {
  int64_t n = integer(c, "number->string", argv[0]);
  int64_t radix = argc > 1 ? integer(c, "number->string", argv[1]) : 10;
  if (radix != 2 && radix != 8 && radix != 10 && radix != 16) c.fail("number->string: bad radix " + std::to_string(radix));
  std::string digits;
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[u % radix]);
    u /= radix;
  } while (u);
  if (n < 0) digits.insert(digits.begin(), '-');
  return makeString(c, digits.data(), digits.size());
}

Value stringToNumber(Ctx &c, int argc, Value *argv) {
  String *s = stringArg(c, "string->number", argv[0]);
  int64_t radix = argc > 1 ? integer(c, "string->number", argv[1]) : 10;
  if (radix != 2 && radix != 8 && radix != 10 && radix != 16) c.fail("string->number: bad radix " + std::to_string(radix));
  const char *p = s->chars();
  size_t n = s->aux, i = 0;
  bool negative = false;
  if (n && (p[0] == '+' || p[0] == '-')) {
    negative = p[0] == '-';
    ++i;
  }
  if (i == n) return kFalse;
  int64_t v = 0;  // accumulated negatively, so the most negative value fits
  for (; i < n; ++i) {
    int ch = static_cast<unsigned char>(p[i]), d;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f') {
      d = (ch | 0x20) - 'a' + 10;
    } else {
      return kFalse;
    }
    if (d >= radix) return kFalse;
    if (v < (kFixMin + d) / radix) return kFalse;
    v = v * radix - d;
  }
  if (!negative) {
    if (v < -kFixMax) return kFalse;
    v = -v;
  }
  return mkFix(v);
}

// ---- predicates and equality -------------------------------------------------------

template <Type T>
Value typeTest(Ctx &, int, Value *argv) { return mkBool(is(argv[0], T)); }
Value integerP(Ctx &, int, Value *argv) { return mkBool(isFix(argv[0])); }
Value nullP(Ctx &, int, Value *argv) { return mkBool(argv[0] == kNil); }
Value charP(Ctx &, int, Value *argv) { return mkBool(isChar(argv[0])); }
Value booleanP(Ctx &, int, Value *argv) { return mkBool(argv[0] == kTrue || argv[0] == kFalse); }
Value procedureP(Ctx &, int, Value *argv) { return mkBool(isProcedure(argv[0])); }
Value notP(Ctx &, int, Value *argv) { return mkBool(argv[0] == kFalse); }
Value eqP(Ctx &, int, Value *argv) { return mkBool(argv[0] == argv[1]); }
Value eqvP(Ctx &, int, Value *argv) { return mkBool(eqv(argv[0], argv[1])); }
Value equalP(Ctx &c, int, Value *argv) { return mkBool(equal(c, argv[0], argv[1])); }

// ---- pairs and lists ---------------------------------------------------------------

Value consP(Ctx &c, int, Value *argv) { return cons(c, argv[0], argv[1]); }
Value car(Ctx &c, int, Value *argv) { return P(pairArg(c, "car", argv[0]))->car; }
Value cdr(Ctx &c, int, Value *argv) { return P(pairArg(c, "cdr", argv[0]))->cdr; }
Value setCar(Ctx &c, int, Value *argv) {
  P(pairArg(c, "set-car!", argv[0]))->car = argv[1];
  return kUnspec;
}
Value setCdr(Ctx &c, int, Value *argv) {
  P(pairArg(c, "set-cdr!", argv[0]))->cdr = argv[1];
  return kUnspec;
}

// c[ad]+r: path is read right to left, as the name says
template <char... Path>
Value cxr(Ctx &c, int, Value *argv) {
  static const char path[] = {Path..., 0};
  static const std::string name = std::string("c") + path + "r";
  Value v = argv[0];
  for (size_t i = sizeof...(Path); i-- > 0;) {
    if (!is(v, T_PAIR)) c.fail(who(name.c_str()) + "not a pair: " + show(c, argv[0]));
    v = path[i] == 'a' ? P(v)->car : P(v)->cdr;
  }
  return v;
}

Value list(Ctx &c, int argc, Value *argv) {
  Root r(c, kNil);
  for (int i = argc; i-- > 0;) r.set(cons(c, argv[i], r));
  return r;
}

Value length(Ctx &c, int, Value *argv) { return mkFix(static_cast<int64_t>(listLength(c, "length", argv[0]))); }

Value append(Ctx &c, int argc, Value *argv) {
  if (argc == 0) return kNil;
  Root head(c, kNil), last(c, kNil), it(c, kNil);
  for (int i = 0; i < argc - 1; ++i) {
    listLength(c, "append", argv[i]);
    for (it.set(argv[i]); is(it, T_PAIR); it.set(P(it)->cdr)) {
      Value p = cons(c, P(it)->car, kNil);
      if (head.get() == kNil) {
        head.set(p);
      } else {
        P(last)->cdr = p;
      }
      last.set(p);
    }
  }
  if (head.get() == kNil) return argv[argc - 1];
  P(last)->cdr = argv[argc - 1];
  return head;
}

Value reverse(Ctx &c, int, Value *argv) {
  listLength(c, "reverse", argv[0]);
  Root acc(c, kNil), it(c, argv[0]);
  for (; is(it, T_PAIR); it.set(P(it)->cdr)) acc.set(cons(c, P(it)->car, acc));
  return acc;
}

Value listTailOf(Ctx &c, const char *name, Value l, Value k) {
  int64_t n = integer(c, name, k);
  if (n < 0) c.fail(who(name) + "negative index " + std::to_string(n));
  for (int64_t i = 0; i < n; ++i) {
    c.step();
    if (!is(l, T_PAIR)) c.fail(who(name) + "index " + std::to_string(n) + " out of range");
    l = P(l)->cdr;
  }
  return l;
}
Value listTail(Ctx &c, int, Value *argv) { return listTailOf(c, "list-tail", argv[0], argv[1]); }
Value listRef(Ctx &c, int, Value *argv) {
  Value l = listTailOf(c, "list-ref", argv[0], argv[1]);
  if (!is(l, T_PAIR)) c.fail("list-ref: index " + std::to_string(fixVal(argv[1])) + " out of range");
  return P(l)->car;
}

template <int Kind>  // 0 eq?, 1 eqv?, 2 equal?
bool same(Ctx &c, Value a, Value b) {
  return Kind == 0 ? a == b : Kind == 1 ? eqv(a, b) : equal(c, a, b);
}

template <int Kind>
Value member(Ctx &c, int, Value *argv) {
  for (Value l = argv[1]; is(l, T_PAIR); l = P(l)->cdr) {
    c.step();
    if (same<Kind>(c, argv[0], P(l)->car)) return l;
  }
  return kFalse;
}

template <int Kind>
Value assoc(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"assq", "assv", "assoc"};
  for (Value l = argv[1]; is(l, T_PAIR); l = P(l)->cdr) {
    c.step();
    Value entry = P(l)->car;
    if (!is(entry, T_PAIR)) c.fail(who(names[Kind]) + "not an association list: " + show(c, argv[1]));
    if (same<Kind>(c, argv[0], P(entry)->car)) return entry;
  }
  return kFalse;
}

// ---- strings, symbols, characters ------------------------------------------------------

Value stringLength(Ctx &c, int, Value *argv) { return mkFix(stringArg(c, "string-length", argv[0])->aux); }
Value stringRef(Ctx &c, int, Value *argv) {
  String *s = stringArg(c, "string-ref", argv[0]);
  return mkChar(static_cast<unsigned char>(s->chars()[indexArg(c, "string-ref", argv[1], s->aux)]));
}
Value stringAppend(Ctx &c, int argc, Value *argv) {
  size_t total = 0;
  for (int i = 0; i < argc; ++i) total += stringArg(c, "string-append", argv[i])->aux;
  std::string joined;
  joined.reserve(total);
  for (int i = 0; i < argc; ++i) joined.append(static_cast<String *>(obj(argv[i]))->chars(), static_cast<String *>(obj(argv[i]))->aux);
  return makeString(c, joined.data(), joined.size());
}
Value substring(Ctx &c, int argc, Value *argv) {
  String *s = stringArg(c, "substring", argv[0]);
  int64_t start = integer(c, "substring", argv[1]);
  int64_t end = argc > 2 ? integer(c, "substring", argv[2]) : s->aux;
  if (start < 0 || end < start || end > static_cast<int64_t>(s->aux))
    c.fail("substring: bad range " + std::to_string(start) + " to " + std::to_string(end) + " of a string of " + std::to_string(s->aux));
  std::string part(s->chars() + start, static_cast<size_t>(end - start));
  return makeString(c, part.data(), part.size());
}
template <bool Less>
Value stringCompare(Ctx &c, int argc, Value *argv) {
  const char *name = Less ? "string<?" : "string=?";
  for (int i = 0; i < argc; ++i) stringArg(c, name, argv[i]);
  for (int i = 0; i + 1 < argc; ++i) {
    auto *a = static_cast<String *>(obj(argv[i])), *b = static_cast<String *>(obj(argv[i + 1]));
    std::string_view x(a->chars(), a->aux), y(b->chars(), b->aux);
    if (Less ? !(x < y) : x != y) return kFalse;
  }
  return kTrue;
}
Value symbolToString(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_SYMBOL)) c.fail("symbol->string: not a symbol: " + show(c, argv[0]));
  std::string name = static_cast<Symbol *>(obj(argv[0]))->name;
  return makeString(c, name.data(), name.size());
}
Value stringToSymbol(Ctx &c, int, Value *argv) {
  String *s = stringArg(c, "string->symbol", argv[0]);
  return val(c.intern(std::string(s->chars(), s->aux)));
}
Value charToInteger(Ctx &c, int, Value *argv) {
  if (!isChar(argv[0])) c.fail("char->integer: not a character: " + show(c, argv[0]));
  return mkFix(charVal(argv[0]));
}
Value integerToChar(Ctx &c, int, Value *argv) {
  int64_t n = integer(c, "integer->char", argv[0]);
  if (n < 0 || n > 255) c.fail("integer->char: not a character code (0 to 255): " + std::to_string(n));
  return mkChar(static_cast<int>(n));
}

// ---- vectors ---------------------------------------------------------------------------

Value vector(Ctx &c, int argc, Value *argv) {
  Value v = makeVector(c, static_cast<size_t>(argc), kFalse);
  for (int i = 0; i < argc; ++i) slots(obj(v))[i] = argv[i];
  return v;
}
Value makeVectorP(Ctx &c, int argc, Value *argv) {
  int64_t n = integer(c, "make-vector", argv[0]);
  if (n < 0 || n > static_cast<int64_t>(kMaxWords)) c.fail("make-vector: bad length " + std::to_string(n));
  return makeVector(c, static_cast<size_t>(n), argc > 1 ? argv[1] : kFalse);
}
Value vectorRef(Ctx &c, int, Value *argv) {
  Obj *v = vectorArg(c, "vector-ref", argv[0]);
  return slots(v)[indexArg(c, "vector-ref", argv[1], v->aux)];
}
Value vectorSet(Ctx &c, int, Value *argv) {
  Obj *v = vectorArg(c, "vector-set!", argv[0]);
  slots(v)[indexArg(c, "vector-set!", argv[1], v->aux)] = argv[2];
  return kUnspec;
}
Value vectorLength(Ctx &c, int, Value *argv) { return mkFix(vectorArg(c, "vector-length", argv[0])->aux); }
Value vectorToList(Ctx &c, int, Value *argv) {
  vectorArg(c, "vector->list", argv[0]);
  Root r(c, kNil);
  for (uint32_t i = obj(argv[0])->aux; i-- > 0;) r.set(cons(c, slots(obj(argv[0]))[i], r));
  return r;
}
Value listToVector(Ctx &c, int, Value *argv) {
  size_t n = listLength(c, "list->vector", argv[0]);
  Value v = makeVector(c, n, kFalse);
  size_t i = 0;
  for (Value l = argv[0]; is(l, T_PAIR); l = P(l)->cdr) slots(obj(v))[i++] = P(l)->car;
  return v;
}

// ---- output and errors -------------------------------------------------------------------

// Circular data would print forever and fill memory on the way: the text of
// one value is capped instead.
constexpr size_t kMaxPrinted = size_t(16) << 20;

Value print(Ctx &c, const char *name, Value v, bool write) {
  std::string s;
  printValue(c, v, write, s, kMaxPrinted);
  if (s.size() > kMaxPrinted) c.fail(who(name) + "more than 16 MB of text (circular data?)");
  emit(c, s);
  return kUnspec;
}
Value display(Ctx &c, int, Value *argv) { return print(c, "display", argv[0], false); }
Value write(Ctx &c, int, Value *argv) { return print(c, "write", argv[0], true); }
Value newline(Ctx &c, int, Value *) {
  emit(c, "\n");
  return kUnspec;
}
Value error(Ctx &c, int argc, Value *argv) {
  std::string message;
  printValue(c, argv[0], false, message, 200);
  for (int i = 1; i < argc; ++i) {
    message += ' ';
    printValue(c, argv[i], true, message, message.size() + 200);
  }
  c.fail(message);
}

// ---- helpers of the procedures written in Scheme -------------------------------------------

template <bool Cars>
Value heads(Ctx &c, int, Value *argv) {
  Root head(c, kNil), last(c, kNil), it(c, argv[0]);
  for (; is(it, T_PAIR); it.set(P(it)->cdr)) {
    Value l = P(it)->car;
    if (!is(l, T_PAIR)) c.fail("not a list of pairs: " + show(c, argv[0]));
    Value p = cons(c, Cars ? P(l)->car : P(l)->cdr, kNil);
    if (head.get() == kNil) {
      head.set(p);
    } else {
      P(last)->cdr = p;
    }
    last.set(p);
  }
  return head;
}
Value allPairs(Ctx &c, int, Value *argv) {
  for (Value l = argv[0]; is(l, T_PAIR); l = P(l)->cdr) {
    c.step();
    if (!is(P(l)->car, T_PAIR)) return kFalse;
  }
  return kTrue;
}
Value unused(Ctx &c, int, Value *) { c.fail("internal error: special primitive called directly"); }

constexpr int16_t kAny = -1;
const Prim kTable[] = {
#define PRIM(name, fn, min, max) {{T_PRIM | kStatic, 0}, name, fn, min, max, P_PLAIN}
    PRIM("pair?", typeTest<T_PAIR>, 1, 1), PRIM("null?", nullP, 1, 1),
    PRIM("number?", integerP, 1, 1), PRIM("integer?", integerP, 1, 1),
    PRIM("symbol?", typeTest<T_SYMBOL>, 1, 1), PRIM("string?", typeTest<T_STRING>, 1, 1),
    PRIM("char?", charP, 1, 1), PRIM("boolean?", booleanP, 1, 1),
    PRIM("procedure?", procedureP, 1, 1), PRIM("vector?", typeTest<T_VECTOR>, 1, 1),
    PRIM("eq?", eqP, 2, 2), PRIM("eqv?", eqvP, 2, 2), PRIM("equal?", equalP, 2, 2), PRIM("not", notP, 1, 1),
    PRIM("+", add, 0, kAny), PRIM("-", sub, 1, kAny), PRIM("*", mul, 0, kAny),
    PRIM("quotient", divide<0>, 2, 2), PRIM("remainder", divide<1>, 2, 2), PRIM("modulo", divide<2>, 2, 2),
    PRIM("=", compare<0>, 1, kAny), PRIM("<", compare<1>, 1, kAny), PRIM(">", compare<2>, 1, kAny),
    PRIM("<=", compare<3>, 1, kAny), PRIM(">=", compare<4>, 1, kAny),
    PRIM("abs", absP, 1, 1), PRIM("min", extremum<false>, 1, kAny), PRIM("max", extremum<true>, 1, kAny),
    PRIM("zero?", numberTest<0>, 1, 1), PRIM("positive?", numberTest<1>, 1, 1),
    PRIM("negative?", numberTest<2>, 1, 1), PRIM("even?", numberTest<3>, 1, 1), PRIM("odd?", numberTest<4>, 1, 1),
    PRIM("car", car, 1, 1), PRIM("cdr", cdr, 1, 1), PRIM("cons", consP, 2, 2),
    PRIM("set-car!", setCar, 2, 2), PRIM("set-cdr!", setCdr, 2, 2),
    PRIM("caar", (cxr<'a', 'a'>), 1, 1), PRIM("cadr", (cxr<'a', 'd'>), 1, 1),
    PRIM("cdar", (cxr<'d', 'a'>), 1, 1), PRIM("cddr", (cxr<'d', 'd'>), 1, 1),
    PRIM("caddr", (cxr<'a', 'd', 'd'>), 1, 1),
    PRIM("list", list, 0, kAny), PRIM("length", length, 1, 1), PRIM("append", append, 0, kAny),
    PRIM("reverse", reverse, 1, 1), PRIM("list-ref", listRef, 2, 2), PRIM("list-tail", listTail, 2, 2),
    PRIM("assq", assoc<0>, 2, 2), PRIM("assv", assoc<1>, 2, 2), PRIM("assoc", assoc<2>, 2, 2),
    PRIM("memq", member<0>, 2, 2), PRIM("memv", member<1>, 2, 2), PRIM("member", member<2>, 2, 2),
    PRIM("string-length", stringLength, 1, 1), PRIM("string-ref", stringRef, 2, 2),
    PRIM("string-append", stringAppend, 0, kAny), PRIM("substring", substring, 2, 3),
    PRIM("string=?", stringCompare<false>, 1, kAny), PRIM("string<?", stringCompare<true>, 1, kAny),
    PRIM("number->string", numberToString, 1, 2), PRIM("string->number", stringToNumber, 1, 2),
    PRIM("symbol->string", symbolToString, 1, 1), PRIM("string->symbol", stringToSymbol, 1, 1),
    PRIM("char->integer", charToInteger, 1, 1), PRIM("integer->char", integerToChar, 1, 1),
    PRIM("vector", vector, 0, kAny), PRIM("make-vector", makeVectorP, 1, 2),
    PRIM("vector-ref", vectorRef, 2, 2), PRIM("vector-set!", vectorSet, 3, 3),
    PRIM("vector-length", vectorLength, 1, 1), PRIM("vector->list", vectorToList, 1, 1),
    PRIM("list->vector", listToVector, 1, 1),
    PRIM("display", display, 1, 1), PRIM("write", write, 1, 1), PRIM("newline", newline, 0, 0),
    PRIM("error", error, 1, kAny), PRIM("random", randomP, 1, 1),
    PRIM("cars", heads<true>, 1, 1), PRIM("cdrs", heads<false>, 1, 1), PRIM("all-pairs?", allPairs, 1, 1),
#undef PRIM
    {{T_PRIM | kStatic, 0}, "call/cc", unused, 1, 1, P_CALLCC},
    {{T_PRIM | kStatic, 0}, "call-with-current-continuation", unused, 1, 1, P_CALLCC},
    {{T_PRIM | kStatic, 0}, "apply", unused, 2, kAny, P_APPLY},
    {{T_PRIM | kStatic, 0}, "load", unused, 1, 1, P_LOAD},
};

// Names only the library's own code uses start with %.
const char *const kHidden[] = {"cars", "cdrs", "all-pairs?"};

const char kPrelude[] = R"(
(define (map f l . ls)
  (if (%null? ls)
      (let loop ((l l) (acc '()))
        (if (%pair? l) (loop (%cdr l) (%cons (f (%car l)) acc)) (%reverse acc)))
      (let loop ((ls (%cons l ls)) (acc '()))
        (if (%all-pairs? ls)
            (loop (%cdrs ls) (%cons (%apply f (%cars ls)) acc))
            (%reverse acc)))))
(define (for-each f l . ls)
  (if (%null? ls)
      (let loop ((l l))
        (if (%pair? l) (begin (f (%car l)) (loop (%cdr l)))))
      (let loop ((ls (%cons l ls)))
        (if (%all-pairs? ls) (begin (%apply f (%cars ls)) (loop (%cdrs ls)))))))
)";

}  // namespace

bool isProcedure(Value v) { return is(v, T_PRIM) || is(v, T_CLOSURE) || is(v, T_CONT) || is(v, T_CALLBACK); }


bool eqv(Value a, Value b) { return a == b; }

bool equal(Ctx &c, Value a, Value b) {
  std::vector<std::pair<Value, Value>> work{{a, b}};
  while (!work.empty()) {
    c.step();
    // Pairs whose cars lead back to themselves would grow this without end.
    if (work.size() > (size_t(1) << 22)) c.fail("equal?: data nested too deep or circular");
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    if (is(x, T_PAIR) && is(y, T_PAIR)) {
      work.push_back({P(x)->cdr, P(y)->cdr});
      work.push_back({P(x)->car, P(y)->car});
    } else if (is(x, T_STRING) && is(y, T_STRING)) {
      auto *s = static_cast<String *>(obj(x)), *t = static_cast<String *>(obj(y));
      if (s->aux != t->aux || std::memcmp(s->chars(), t->chars(), s->aux) != 0) return false;
    } else if (is(x, T_VECTOR) && is(y, T_VECTOR)) {
      if (obj(x)->aux != obj(y)->aux) return false;
      for (uint32_t i = obj(x)->aux; i-- > 0;) work.push_back({slots(obj(x))[i], slots(obj(y))[i]});
    } else {
      return false;
    }
  }
  return true;
}

std::string readFileText(const std::string &name, bool *ok) {
  std::ifstream in(name, std::ios::binary);
  *ok = static_cast<bool>(in);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  *ok = !in.bad();
  return s.str();
}

void defineBuiltins(Ctx &c) {
  for (const Prim &p : kTable) {
    Value v = val(&p);
    bool hidden = false;
    for (const char *h : kHidden) hidden = hidden || std::strcmp(h, p.name) == 0;
    if (!hidden) setGlobal(c, c.global(c.intern(p.name)), v);
    setGlobal(c, c.global(c.intern(std::string("%") + p.name)), v);
  }
  uint16_t file = static_cast<uint16_t>(c.files.size());
  c.files.push_back("<prelude>");
  c.preludeFile = file;
  size_t pos = 0;
  uint32_t line = 1;
  uint16_t saved = c.currentFile;
  c.currentFile = file;
  for (;;) {
    uint32_t at = line;
    Value form = readDatum(c, kPrelude, sizeof kPrelude - 1, &pos, &line, &at);
    if (form == kEof) break;
    run(c, analyzeTop(c, form, file, at));
  }
  c.currentFile = saved;
}

}  // namespace lumo
