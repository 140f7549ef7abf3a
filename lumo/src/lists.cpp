// Lists beyond the core ones of builtins.cpp, and equal?, which terminates
// on circular data.
#include <cstring>
#include <unordered_map>

#include "data.h"

namespace lumo {

namespace {

Value listP(Ctx &c, int, Value *argv) {
  Value slow = argv[0], fast = argv[0];
  for (;;) {
    c.step();
    if (fast == kNil) return kTrue;
    if (!is(fast, T_PAIR)) return kFalse;
    fast = asPair(fast)->cdr;
    if (fast == kNil) return kTrue;
    if (!is(fast, T_PAIR)) return kFalse;
    fast = asPair(fast)->cdr;
    slow = asPair(slow)->cdr;
    if (fast == slow) return kFalse;
  }
}

Value makeList(Ctx &c, int argc, Value *argv) {
  int64_t n = fixArg(c, "make-list", argv[0]);
  if (n < 0) c.fail("make-list: negative length " + std::to_string(n));
  Root r(c, kNil);
  for (int64_t i = 0; i < n; ++i) {
    c.step();
    r.set(cons(c, argc > 1 ? argv[1] : kFalse, r));
  }
  return r;
}

// Copies the pairs of the spine; an improper tail is kept as it is.
Value listCopy(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_PAIR)) return argv[0];
  Root head(c, cons(c, asPair(argv[0])->car, kNil)), last(c, head), it(c, asPair(argv[0])->cdr);
  Root slow(c, argv[0]);  // a step behind for every two, to find a cycle
  for (size_t n = 1; is(it, T_PAIR); it.set(asPair(it)->cdr), ++n) {
    c.step();
    if (n % 2 == 0) {
      slow.set(asPair(slow)->cdr);
      if (slow.get() == it.get()) c.fail("list-copy: circular list");
    }
    Value p = cons(c, asPair(it)->car, kNil);
    asPair(last)->cdr = p;
    writeBarrier(c, obj(last), p);
    last.set(p);
  }
  asPair(last)->cdr = it;
  writeBarrier(c, obj(last), it);
  return head;
}

Value listSet(Ctx &c, int, Value *argv) {
  int64_t k = fixArg(c, "list-set!", argv[1]);
  Value l = argv[0];
  for (int64_t i = 0; i < k && is(l, T_PAIR); ++i) {
    c.step();
    l = asPair(l)->cdr;
  }
  if (k < 0 || !is(l, T_PAIR)) c.fail("list-set!: index " + std::to_string(k) + " out of range");
  asPair(l)->car = argv[2];
  writeBarrier(c, obj(l), argv[2]);
  return kUnspec;
}

Value booleanEq(Ctx &c, int argc, Value *argv) {
  for (int i = 0; i < argc; ++i)
    if (argv[i] != kTrue && argv[i] != kFalse) c.fail("boolean=?: not a boolean: " + show(c, argv[i]));
  for (int i = 0; i + 1 < argc; ++i)
    if (argv[i] != argv[i + 1]) return kFalse;
  return kTrue;
}

Value equalP(Ctx &c, int, Value *argv) { return mkBool(equal(c, argv[0], argv[1])); }

// c[ad]+r: the path is read right to left, as the name says.
template <char... Path>
Value cxr(Ctx &c, int, Value *argv) {
  static const char path[] = {Path..., 0};
  Value v = argv[0];
  for (size_t i = sizeof...(Path); i-- > 0;) {
    if (!is(v, T_PAIR)) c.fail(std::string("c") + path + "r: not a pair: " + show(c, argv[0]));
    v = path[i] == 'a' ? asPair(v)->car : asPair(v)->cdr;
  }
  return v;
}

const Prim kListPrims[] = {
    LUMO_PRIM("list?", listP, 1, 1), LUMO_PRIM("make-list", makeList, 1, 2),
    LUMO_PRIM("list-copy", listCopy, 1, 1), LUMO_PRIM("list-set!", listSet, 3, 3),
    LUMO_PRIM("boolean=?", booleanEq, 2, kAnyArgs), LUMO_PRIM("equal?", equalP, 2, 2),
    LUMO_PRIM("caaar", (cxr<'a', 'a', 'a'>), 1, 1), LUMO_PRIM("caadr", (cxr<'a', 'a', 'd'>), 1, 1),
    LUMO_PRIM("cadar", (cxr<'a', 'd', 'a'>), 1, 1), LUMO_PRIM("cdaar", (cxr<'d', 'a', 'a'>), 1, 1),
    LUMO_PRIM("cdadr", (cxr<'d', 'a', 'd'>), 1, 1), LUMO_PRIM("cddar", (cxr<'d', 'd', 'a'>), 1, 1),
    LUMO_PRIM("cdddr", (cxr<'d', 'd', 'd'>), 1, 1),
    LUMO_PRIM("caaaar", (cxr<'a', 'a', 'a', 'a'>), 1, 1), LUMO_PRIM("caaadr", (cxr<'a', 'a', 'a', 'd'>), 1, 1),
    LUMO_PRIM("caadar", (cxr<'a', 'a', 'd', 'a'>), 1, 1), LUMO_PRIM("caaddr", (cxr<'a', 'a', 'd', 'd'>), 1, 1),
    LUMO_PRIM("cadaar", (cxr<'a', 'd', 'a', 'a'>), 1, 1), LUMO_PRIM("cadadr", (cxr<'a', 'd', 'a', 'd'>), 1, 1),
    LUMO_PRIM("caddar", (cxr<'a', 'd', 'd', 'a'>), 1, 1), LUMO_PRIM("cadddr", (cxr<'a', 'd', 'd', 'd'>), 1, 1),
    LUMO_PRIM("cdaaar", (cxr<'d', 'a', 'a', 'a'>), 1, 1), LUMO_PRIM("cdaadr", (cxr<'d', 'a', 'a', 'd'>), 1, 1),
    LUMO_PRIM("cdadar", (cxr<'d', 'a', 'd', 'a'>), 1, 1), LUMO_PRIM("cdaddr", (cxr<'d', 'a', 'd', 'd'>), 1, 1),
    LUMO_PRIM("cddaar", (cxr<'d', 'd', 'a', 'a'>), 1, 1), LUMO_PRIM("cddadr", (cxr<'d', 'd', 'a', 'd'>), 1, 1),
    LUMO_PRIM("cdddar", (cxr<'d', 'd', 'd', 'a'>), 1, 1), LUMO_PRIM("cddddr", (cxr<'d', 'd', 'd', 'd'>), 1, 1),
};

// The classes of objects already taken to be equal, with path halving.
class Classes {
 public:
  Value find(Value v) {
    auto it = parent_.find(v);
    while (it != parent_.end()) {
      auto up = parent_.find(it->second);
      if (up != parent_.end()) it->second = up->second;
      v = it->second;
      it = parent_.find(v);
    }
    return v;
  }
  // False when the two were in one class already.
  bool unite(Value a, Value b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    parent_[a] = b;
    return true;
  }

 private:
  std::unordered_map<Value, Value> parent_;
};

// More than any source holds: code this large is taken to be circular.
constexpr size_t kMaxCodePairs = size_t(1) << 22;

// Comparisons of pairs and vectors made before equal? starts remembering
// them: small data never pays for the bookkeeping.
constexpr size_t kUncheckedCompounds = 10000;

}  // namespace

// Two values are equal when no difference is reachable from them. Pairs and
// vectors once compared are assumed equal when they meet again (they are, if
// nothing else differs), which ends the walk through any cycle.
bool equal(Ctx &c, Value a, Value b) {
  std::vector<std::pair<Value, Value>> work{{a, b}};
  Classes classes;
  size_t unchecked = kUncheckedCompounds;
  while (!work.empty()) {
    c.step();
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y || eqv(x, y)) continue;
    bool pairs = is(x, T_PAIR) && is(y, T_PAIR), vectors = is(x, T_VECTOR) && is(y, T_VECTOR);
    if (pairs || vectors) {
      if (vectors && obj(x)->aux != obj(y)->aux) return false;
      if (unchecked > 0) {
        --unchecked;
      } else if (!classes.unite(x, y)) {
        continue;
      }
      if (pairs) {
        work.push_back({asPair(x)->cdr, asPair(y)->cdr});
        work.push_back({asPair(x)->car, asPair(y)->car});
      } else {
        for (uint32_t i = obj(x)->aux; i-- > 0;) work.push_back({slots(obj(x))[i], slots(obj(y))[i]});
      }
    } else if (is(x, T_STRING) && is(y, T_STRING)) {
      String *s = asString(x), *t = asString(y);
      if (s->aux != t->aux || std::memcmp(s->chars(), t->chars(), size_t(s->aux) * 4) != 0) return false;
    } else if (is(x, T_BYTEVECTOR) && is(y, T_BYTEVECTOR)) {
      Obj *s = obj(x), *t = obj(y);
      if (s->aux != t->aux || std::memcmp(bytevectorData(s), bytevectorData(t), s->aux) != 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool codeIsFinite(Ctx &c, Value expr) {
  // Quoted data may be circular and is never walked by the analyser; a
  // quasiquote template is, vectors and quotes inside it included.
  if (!c.quoteSymbol) {
    c.quoteSymbol = c.intern("quote");
    c.quasiquoteSymbol = c.intern("quasiquote");
  }
  Value quote = val(c.quoteSymbol), quasiquote = val(c.quasiquoteSymbol);
  struct Item {
    Value v;
    bool template_;
  };
  // Most forms are small: their walk needs no allocation.
  Item local[64];
  std::vector<Item> more;
  size_t used = 0;
  auto push = [&](Value v, bool t) {
    if (used < 64) {
      local[used++] = {v, t};
    } else {
      more.push_back({v, t});
    }
  };
  push(expr, false);
  size_t visited = 0;
  while (used || !more.empty()) {
    Item it;
    if (!more.empty()) {
      it = more.back();
      more.pop_back();
    } else {
      it = local[--used];
    }
    if (++visited > kMaxCodePairs) return false;
    if (is(it.v, T_PAIR)) {
      Value head = asPair(it.v)->car;
      if (!it.template_ && head == quote) continue;
      bool inside = it.template_ || head == quasiquote;
      push(asPair(it.v)->cdr, inside);
      push(head, inside);
    } else if (it.template_ && is(it.v, T_VECTOR)) {
      for (uint32_t i = 0; i < obj(it.v)->aux; ++i) push(slots(obj(it.v))[i], true);
    }
  }
  return true;
}

void defineLists(Ctx &c) { registerPrims(c, kListPrims, sizeof kListPrims / sizeof kListPrims[0]); }

}  // namespace lumo
