// The standard procedures, registered from one table. Each checks its
// arguments first and reports the first bad one by name. A primitive that
// allocates keeps what it still needs in roots (or re-reads argv, which lives
// on the machine's stack), because any allocation may move objects.
#include <cstring>
#include <fstream>
#include <sstream>

#include "internal.h"
#include "numbers.h"

namespace lumo {

namespace {

Pair *P(Value v) { return static_cast<Pair *>(obj(v)); }

std::string who(const char *name) { return std::string(name) + ": "; }

int64_t integer(Ctx &c, const char *name, Value v) {
  if (!isFix(v)) c.fail(who(name) + (is(v, T_BIGNUM) ? "integer out of range: " : "not an integer: ") + show(c, v));
  return fixVal(v);
}

Value pairArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_PAIR)) c.fail(who(name) + "not a pair: " + show(c, v));
  return v;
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

// ---- numbers (the rest are in numbers.cpp) -----------------------------------------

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

// ---- predicates and equality -------------------------------------------------------

template <Type T>
Value typeTest(Ctx &, int, Value *argv) { return mkBool(is(argv[0], T)); }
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
  writeBarrier(c, obj(argv[0]), argv[1]);
  return kUnspec;
}
Value setCdr(Ctx &c, int, Value *argv) {
  P(pairArg(c, "set-cdr!", argv[0]))->cdr = argv[1];
  writeBarrier(c, obj(argv[0]), argv[1]);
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
  ListBuilder copy(c);
  Root it(c, kNil);
  for (int i = 0; i < argc - 1; ++i) {
    listLength(c, "append", argv[i]);
    for (it.set(argv[i]); is(it, T_PAIR); it.set(P(it)->cdr)) copy.add(P(it)->car);
  }
  return copy.finish(argv[argc - 1]);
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

// ---- errors -------------------------------------------------------------------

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
  ListBuilder parts(c);
  Root it(c, argv[0]);
  for (; is(it, T_PAIR); it.set(P(it)->cdr)) {
    Value l = P(it)->car;
    if (!is(l, T_PAIR)) c.fail("not a list of pairs: " + show(c, argv[0]));
    parts.add(Cars ? P(l)->car : P(l)->cdr);
  }
  return parts.list();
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
    PRIM("symbol?", typeTest<T_SYMBOL>, 1, 1), PRIM("string?", typeTest<T_STRING>, 1, 1),
    PRIM("char?", charP, 1, 1), PRIM("boolean?", booleanP, 1, 1),
    PRIM("procedure?", procedureP, 1, 1), PRIM("vector?", typeTest<T_VECTOR>, 1, 1),
    PRIM("eq?", eqP, 2, 2), PRIM("eqv?", eqvP, 2, 2), PRIM("equal?", equalP, 2, 2), PRIM("not", notP, 1, 1),
    PRIM("car", car, 1, 1), PRIM("cdr", cdr, 1, 1), PRIM("cons", consP, 2, 2),
    PRIM("set-car!", setCar, 2, 2), PRIM("set-cdr!", setCdr, 2, 2),
    PRIM("caar", (cxr<'a', 'a'>), 1, 1), PRIM("cadr", (cxr<'a', 'd'>), 1, 1),
    PRIM("cdar", (cxr<'d', 'a'>), 1, 1), PRIM("cddr", (cxr<'d', 'd'>), 1, 1),
    PRIM("caddr", (cxr<'a', 'd', 'd'>), 1, 1),
    PRIM("list", list, 0, kAny), PRIM("length", length, 1, 1), PRIM("append", append, 0, kAny),
    PRIM("reverse", reverse, 1, 1), PRIM("list-ref", listRef, 2, 2), PRIM("list-tail", listTail, 2, 2),
    PRIM("assq", assoc<0>, 2, 2), PRIM("assv", assoc<1>, 2, 2), PRIM("assoc", assoc<2>, 2, 2),
    PRIM("memq", member<0>, 2, 2), PRIM("memv", member<1>, 2, 2), PRIM("member", member<2>, 2, 2),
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
(define (%simplest lo hi)
  (let ((fl (floor lo)))
    (cond ((= fl lo) fl)
          ((< fl (floor hi)) (+ fl 1))
          (else (+ fl (/ (%simplest (/ (- hi fl)) (/ (- lo fl)))))))))
(define (rationalize x y)
  (let ((lo (- x (abs y))) (hi (+ x (abs y))))
    (cond ((or (nan? lo) (nan? hi)) (+ x y))
          ((infinite? y) (if (infinite? x) +nan.0 0.0))
          ((infinite? x) x)
          ((and (<= lo 0) (>= hi 0)) (if (and (exact? x) (exact? y)) 0 0.0))
          ((< hi 0) (- (%simplest (- hi) (- lo))))
          (else (%simplest lo hi)))))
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


bool eqv(Value a, Value b) { return a == b || numEqv(a, b); }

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
  defineNumbers(c);
  defineData(c);
  defineControl(c);
  defineLibraries(c);
  learnFastPrims(c);
  uint16_t file = static_cast<uint16_t>(c.files.size());
  c.files.push_back("<prelude>");
  c.preludeFile = file;
  uint32_t line = 1;
  uint16_t saved = c.currentFile;
  c.currentFile = file;
  // One after the other, as if one text: each may use what those before it define.
  const struct {
    const char *text;
    size_t size;
    bool lazy;  // its procedures are read when first used
  } preludes[] = {{kPrelude, sizeof kPrelude - 1, false}, {kControlPrelude, kControlPreludeSize, false},
                  {kDataPrelude, kDataPreludeSize, true}, {kLibrariesPrelude, kLibrariesPreludeSize, false}};
  for (auto &prelude : preludes) loadPrelude(c, prelude.text, prelude.size, file, &line, prelude.lazy);
  c.currentFile = saved;
}

}  // namespace lumo
