// The machine that runs analysed nodes. Its state is in the context's
// registers (node, env, k, val, the argument stack). Code runs first in the
// recursive evaluator (evalRec), whose calls wait for their subexpressions
// on the C stack, so that a call allocates no frame; its waiting calls
// (levels) are turned into continuation frames on the collected heap, the
// same ones the machine's own steps make, whenever they are needed: to
// capture or resume a continuation, to load or eval, to call the host, to
// hand an error to a handler, and every 1000 levels. From frames the
// machine goes on with no recursion: a call in tail position leaves k as it
// is, and call/cc captures k in O(1), having flushed at most 1000 levels.
//
// A frame is changed in place while it belongs to one line of control only:
// call/cc advances the epoch, and a frame made in an older epoch is copied
// before it is changed, so a continuation resumed twice finds its frames as
// they were when it was captured.
//
// Expressions that can only call primitives which neither capture nor
// re-enter the machine ("direct" ones, checked when they run) are evaluated
// in place by evalSimple, which recurses at most as deep as the expression;
// the common shapes of such calls have routines of their own (quickFor).
#include <cstring>

#include "internal.h"
#include "numbers.h"

namespace lumo {

// api.cpp: calls the host; status 1 when it reported an error (a result
// that is no valid value is an error it throws)
Value callbackInvoke(Ctx &c, Value callback, Value args, int *status);

namespace {

inline Frame *F(Value v) { return static_cast<Frame *>(obj(v)); }
inline Node *nodeOf(const Frame *f) { return reinterpret_cast<Node *>(static_cast<uintptr_t>(f->node)); }
inline LambdaNode *lambdaOf(const Closure *cl) { return reinterpret_cast<LambdaNode *>(static_cast<uintptr_t>(cl->lambda)); }

// The first time the limit is passed the error may be caught, and its handler
// runs with some frames of room (at the limit, the handler's own first call
// would fail again, and be handled again, for ever); passing that room ends
// the call. The room is taken back once a continuation below the limit is
// resumed, or at the next outermost call.
[[noreturn]] __attribute__((noinline, cold)) void tooDeep(Ctx &c, Node *n) {
  std::string what = "recursion too deep: more than " + std::to_string(c.maxDepth) + " nested calls";
  if (c.depthRoom == 0) {
    c.depthRoom = 10000;
    c.failAt(n, what);
  }
  try {
    c.failAt(n, what);
  } catch (Error &e) {
    e.fatal = true;
    throw;
  }
}

__attribute__((always_inline)) inline void pushFrame(Ctx &c, Node *n, uint32_t index, uint32_t values) {
  uint32_t depth = is(c.k, T_FRAME) ? F(c.k)->depth + 1 : 0;
  if (depth > c.maxDepth + c.depthRoom) tooDeep(c, n);
  auto *f = static_cast<Frame *>(c.allocSmall(T_FRAME, 4 + values));
  f->aux = index;
  f->node = reinterpret_cast<uintptr_t>(n);
  f->epoch = c.epoch;
  f->depth = depth;
  f->env = c.env;
  f->next = c.k;
  for (uint32_t i = 0; i < values; ++i) frameSlots(f)[i] = kUnspec;
  c.k = val(f);
}

// The top frame, made safe to change.
Frame *own(Ctx &c) {
  Frame *f = F(c.k);
  if (f->epoch == c.epoch) return f;
  uint32_t words = wordsOf(f);
  Obj *o = c.alloc(T_FRAME, words);
  f = F(c.k);
  uint32_t tag = o->tag;  // the copy's own: the collector's bits are not the original's
  std::memcpy(o, f, sizeof(Obj) + size_t(words) * sizeof(Value));
  o->tag = tag;
  auto *copy = static_cast<Frame *>(o);
  copy->epoch = c.epoch;
  c.k = val(copy);
  return copy;
}

inline Env *localEnv(Ctx &c, const LRefNode *n) {
  auto *e = static_cast<Env *>(obj(c.env));
  for (uint32_t d = n->depth; d; --d) e = static_cast<Env *>(obj(e->parent));
  return e;
}
inline Value &local(Ctx &c, const LRefNode *n) { return envSlots(localEnv(c, n))[n->slot]; }

[[noreturn]] __attribute__((noinline, cold)) void unassigned(Ctx &c, const LRefNode *n) {
  c.failAt(n, "variable " + (n->name ? n->name->name : std::string("?")) + " used before its definition");
}

// Unless it is one of the library's procedures that waits to be read.
__attribute__((noinline, cold)) Value unbound(Ctx &c, const GRefNode *n) {
  Value v = loadPending(c, n->global);
  if (v == kUndef) c.failAt(n, "unbound variable: " + n->global->name->name);
  return v;
}

inline Value localValue(Ctx &c, const LRefNode *n) {
  Value v = local(c, n);
  if (v == kUndef) unassigned(c, n);
  return v;
}

inline Value globalValue(Ctx &c, const GRefNode *n) {
  Value v = n->global->value;
  if (v == kUndef) v = unbound(c, n);
  return v;
}

void assign(Ctx &c, Node *n, Value v) {
  switch (n->kind) {
    case N_LSET: {
      auto *ln = static_cast<LRefNode *>(n);
      Env *e = localEnv(c, ln);
      envSlots(e)[ln->slot] = v;
      writeBarrier(c, e, v);
      break;
    }
    case N_GSET: {
      auto *g = static_cast<GRefNode *>(n);
      if (g->global->value == kUndef && loadPending(c, g->global) == kUndef)
        c.failAt(n, "set! of unbound variable: " + g->global->name->name);
      setGlobal(c, g->global, v);
      break;
    }
    default:
      setGlobal(c, static_cast<GRefNode *>(n)->global, v);
      break;
  }
}

bool directCall(Ctx &c, Node *n);
Value (*quickFor(const AppNode *a))(Ctx &, AppNode *);

__attribute__((noinline)) bool directLookedAt(Ctx &c, Node *n) {
  if (n->simpleCandidate) return directCall(c, n);
  n->direct = false;
  n->directVersion = c.directVersion;
  return false;
}

// Constants and variables, and calls of direct primitives on such; what a
// node found is kept until a global changes between primitive and not.
__attribute__((always_inline)) inline bool directOK(Ctx &c, Node *n) {
  if (n->kind <= N_GREF) return true;
  if (n->directVersion == c.directVersion) return n->direct;
  return directLookedAt(c, n);
}

bool directCall(Ctx &c, Node *n) {
  // Too deep for the C stack: the machine's own way is always open.
  if (stackExhausted(c)) return false;
  auto *a = static_cast<AppNode *>(n);
  Node *f = a->items[0];
  Value fv = f->kind == N_GREF ? static_cast<GRefNode *>(f)->global->value : static_cast<ConstNode *>(f)->value;
  bool ok = isDirect(fv);
  if (ok) {
    // Which operation the machine may do in the primitive's place, checked
    // against the primitive called each time, since a global can change from
    // one primitive to another without directVersion moving.
    a->fastPrim = static_cast<const Prim *>(obj(fv));
    a->op = F_NONE;
    for (int op = F_NONE + 1; op < F_COUNT; ++op)
      if (c.fastPrims[op] == a->fastPrim) a->op = static_cast<FastOp>(op);
    size_t count = a->items.size();
    a->leafTail = count >= 2 && count <= 4;
    for (size_t i = 2; i < count; ++i) a->leafTail = a->leafTail && a->items[i]->kind <= N_LREF;
  }
  a->quick = ok ? quickFor(a) : nullptr;
  for (size_t i = 1, count = a->items.size(); ok && i < count; ++i) ok = directOK(c, a->items[i]);
  n->direct = ok;
  n->directVersion = c.directVersion;
  return ok;
}

[[noreturn]] void arityError(Ctx &c, const char *name, int argc, int min, int max) {
  std::string expected = std::to_string(min);
  if (max < 0) {
    expected = "at least " + expected;
  } else if (max != min) {
    expected += " to " + std::to_string(max);
  }
  c.fail("wrong number of arguments to " + std::string(name) + ": expected " + expected + ", got " + std::to_string(argc));
}

inline Value flonum(Ctx &c, double d) {
  auto *f = static_cast<Flonum *>(c.allocSmall(T_FLONUM, 1));
  f->d = d;
  return val(f);
}

// What op computes from these arguments when they are of the kinds it
// handles in place; 0 when the primitive itself must run (other kinds, an
// overflow, an error to report), which then does exactly what it would have.
__attribute__((always_inline)) inline Value fastOp(Ctx &c, FastOp op, int argc, const Value *a) {
  if (argc == 2) {
    Value x = a[0], y = a[1];
    if (isFix(x) && isFix(y)) {
      int64_t i = fixVal(x), j = fixVal(y), r;
      switch (op) {
        case F_ADD: r = i + j; break;
        case F_SUB: r = i - j; break;
        case F_MUL:
          if (__builtin_mul_overflow(i, j, &r)) return 0;
          break;
        case F_NUM_EQ: return mkBool(i == j);
        case F_LT: return mkBool(i < j);
        case F_GT: return mkBool(i > j);
        case F_LE: return mkBool(i <= j);
        case F_GE: return mkBool(i >= j);
        case F_EQ: return mkBool(x == y);
        // j = 0 is the primitive's error; kFixMin / -1 leaves the range
        case F_QUOTIENT:
          if (j == 0) return 0;
          r = i / j;
          break;
        case F_REMAINDER:
          if (j == 0) return 0;
          r = i % j;
          break;
        case F_MODULO:
          if (j == 0) return 0;
          r = i % j;
          if (r != 0 && (r < 0) != (j < 0)) r += j;
          break;
        case F_CONS: return cons(c, x, y);
        default: return 0;
      }
      return r >= kFixMin && r <= kFixMax ? mkFix(r) : 0;
    }
    // A fixnum beside a flonum as the primitive takes it, where the double
    // holds it exactly.
    constexpr int64_t kExact = INT64_C(1) << 53;
    bool fx = isFlonum(x) || (isFix(x) && fixVal(x) >= -kExact && fixVal(x) <= kExact);
    bool fy = isFlonum(y) || (isFix(y) && fixVal(y) >= -kExact && fixVal(y) <= kExact);
    if (fx && fy) {
      double d = isFix(x) ? static_cast<double>(fixVal(x)) : floVal(x);
      double e = isFix(y) ? static_cast<double>(fixVal(y)) : floVal(y);
      switch (op) {
        case F_ADD: return flonum(c, d + e);
        case F_SUB: return flonum(c, d - e);
        case F_MUL: return flonum(c, d * e);
        case F_NUM_EQ: return mkBool(d == e);
        case F_LT: return mkBool(d < e);
        case F_GT: return mkBool(d > e);
        case F_LE: return mkBool(d <= e);
        case F_GE: return mkBool(d >= e);
        default: break;
      }
    }
    switch (op) {
      case F_EQ: return mkBool(x == y);
      case F_VECTOR_REF:
        if (is(x, T_VECTOR) && isFix(y) && static_cast<uint64_t>(fixVal(y)) < obj(x)->aux) return slots(obj(x))[fixVal(y)];
        return 0;
      case F_STRING_REF:
        if (is(x, T_STRING) && isFix(y) && static_cast<uint64_t>(fixVal(y)) < obj(x)->aux)
          return mkChar(static_cast<int>(static_cast<String *>(obj(x))->chars()[fixVal(y)]));
        return 0;
      case F_CHAR_EQ: return isChar(x) && isChar(y) ? mkBool(x == y) : 0;
      // reads both before it allocates
      case F_CONS: return cons(c, x, y);
      default: return 0;
    }
  }
  if (argc == 1) {
    Value x = a[0];
    switch (op) {
      case F_NOT: return mkBool(x == kFalse);
      case F_NULL: return mkBool(x == kNil);
      case F_PAIR: return mkBool(is(x, T_PAIR));
      case F_CAR: return is(x, T_PAIR) ? static_cast<Pair *>(obj(x))->car : 0;
      case F_CDR: return is(x, T_PAIR) ? static_cast<Pair *>(obj(x))->cdr : 0;
      case F_ZERO:
        if (isFix(x)) return mkBool(x == mkFix(0));
        return isFlonum(x) ? mkBool(floVal(x) == 0.0) : 0;
      case F_STRING_LENGTH: return is(x, T_STRING) ? mkFix(obj(x)->aux) : 0;
      case F_VECTOR_LENGTH: return is(x, T_VECTOR) ? mkFix(obj(x)->aux) : 0;
      default: return 0;
    }
  }
  if (argc == 3 && op == F_VECTOR_SET) {
    Value v = a[0], i = a[1];
    if (!is(v, T_VECTOR) || !isFix(i) || static_cast<uint64_t>(fixVal(i)) >= obj(v)->aux) return 0;
    Value *slot = slots(obj(v)) + fixVal(i);
    *slot = a[2];
    writeBarrier(c, obj(v), a[2], slot);
    return kUnspec;
  }
  return 0;
}

Value callPrim(Ctx &c, Prim *p, int argc, size_t base) {
  if (argc < p->minArgs || (p->maxArgs >= 0 && argc > p->maxArgs)) arityError(c, p->name, argc, p->minArgs, p->maxArgs);
  return p->fn(c, argc, c.stack.data() + base);
}

Value evalCall(Ctx &c, Node *n);

// Constants and variables inline; calls out of line, each by the routine
// chosen for its shape.
inline Value evalSimple(Ctx &c, Node *n) {
  switch (n->kind) {
    case N_CONST:
      return static_cast<ConstNode *>(n)->value;
    case N_LREF:
      return localValue(c, static_cast<LRefNode *>(n));
    case N_GREF:
      return globalValue(c, static_cast<GRefNode *>(n));
    default: {
      auto *a = static_cast<AppNode *>(n);
      return a->quick ? a->quick(c, a) : evalCall(c, n);
    }
  }
}

// The shapes with a routine of their own: a global primitive's operation
// on a local and a constant, on two locals, or on one local. Each checks
// that the global still holds the primitive the node was made for and
// computes the common case (fixnums, pairs) itself; otherwise the general
// evalCall does all, the operands being free of effects.
enum QuickShape { Q_LOCAL_CONST, Q_LOCAL_LOCAL, Q_LOCAL };

inline bool headHolds(const AppNode *a) {
  return static_cast<const GRefNode *>(a->items[0])->global->value == val(a->fastPrim);
}

template <QuickShape S>
Value quickCall(Ctx &c, AppNode *a) {
  if (!headHolds(a)) return evalCall(c, a);
  Node *const *items = a->items.data();
  Value x = localValue(c, static_cast<LRefNode *>(items[1]));
  if (S == Q_LOCAL) {
    switch (a->op) {
      case F_CAR:
        if (is(x, T_PAIR)) return static_cast<Pair *>(obj(x))->car;
        break;
      case F_CDR:
        if (is(x, T_PAIR)) return static_cast<Pair *>(obj(x))->cdr;
        break;
      case F_NULL: return mkBool(x == kNil);
      case F_PAIR: return mkBool(is(x, T_PAIR));
      case F_NOT: return mkBool(x == kFalse);
      case F_ZERO:
        if (isFix(x)) return mkBool(x == mkFix(0));
        break;
      default:
        if (Value r = fastOp(c, a->op, 1, &x)) return r;
        break;
    }
    return evalCall(c, a);
  }
  Value y = S == Q_LOCAL_CONST ? static_cast<ConstNode *>(items[2])->value : localValue(c, static_cast<LRefNode *>(items[2]));
  if (isFix(x) && isFix(y)) {
    // Tagged fixnums (2i + 1) add, subtract and compare as they are.
    auto i = static_cast<int64_t>(x), j = static_cast<int64_t>(y);
    int64_t r;
    switch (a->op) {
      case F_ADD:
        if (__builtin_add_overflow(i, j - 1, &r)) break;
        return static_cast<Value>(r);
      case F_SUB:
        if (__builtin_sub_overflow(i, j - 1, &r)) break;
        return static_cast<Value>(r);
      case F_NUM_EQ:
      case F_EQ: return mkBool(i == j);
      case F_LT: return mkBool(i < j);
      case F_GT: return mkBool(i > j);
      case F_LE: return mkBool(i <= j);
      case F_GE: return mkBool(i >= j);
      default: break;
    }
  }
  // the other operations, flonums, vectors: the operands are locals and
  // constants, which nothing moves while the operation reads them
  Value args[2] = {x, y};
  if (Value r = fastOp(c, a->op, 2, args)) return r;
  return evalCall(c, a);
}

Value callPrim(Ctx &c, Prim *p, int argc, size_t base);

// Any other direct operands, of one to three: each evaluated once, those
// waiting for the next one on the argument stack, where a collection finds
// them; then the operation in place, or the primitive on the values.
Value quickAny(Ctx &c, AppNode *a) {
  if (!headHolds(a)) return evalCall(c, a);
  Node *const *items = a->items.data();
  int argc = static_cast<int>(a->items.size()) - 1;
  size_t base = c.sp;
  Value x = evalSimple(c, items[1]), r;
  if (argc == 1) {
    r = fastOp(c, a->op, 1, &x);
    if (r) return r;
    c.push(x);
  } else {
    c.push(x);
    Value y = evalSimple(c, items[2]);
    if (argc == 2) {
      Value args[2] = {c.stack[base], y};
      r = fastOp(c, a->op, 2, args);
      if (r) {
        c.sp = base;
        return r;
      }
      c.push(y);
    } else {
      c.push(y);
      Value z = evalSimple(c, items[3]);
      c.push(z);
      // (op x y z) as ((x op y) op z) for + and *, whose order does not
      // change the result of exact operands nor the rounding R7RS allows
      if (a->op == F_VECTOR_SET) {
        r = fastOp(c, a->op, 3, c.stack.data() + base);
        if (r) {
          c.sp = base;
          return r;
        }
      } else if (a->op == F_ADD || a->op == F_MUL) {
        Value xy = fastOp(c, a->op, 2, c.stack.data() + base);
        if (xy) {
          Value args[2] = {xy, c.stack[base + 2]};
          r = fastOp(c, a->op, 2, args);
          if (r) {
            c.sp = base;
            return r;
          }
        }
      }
    }
  }
  c.where = a;
  r = callPrim(c, const_cast<Prim *>(a->fastPrim), argc, base);
  c.sp = base;
  return r;
}

// The routine for a direct call a whose primitive is now a->fastPrim.
Value (*quickFor(const AppNode *a))(Ctx &, AppNode *) {
  const auto &items = a->items;
  if (a->op == F_NONE || items[0]->kind != N_GREF) return nullptr;
  size_t count = items.size();
  if (count == 2 && items[1]->kind == N_LREF) return quickCall<Q_LOCAL>;
  if (count == 3 && items[1]->kind == N_LREF && items[2]->kind == N_LREF) return quickCall<Q_LOCAL_LOCAL>;
  if (count == 3 && items[1]->kind == N_LREF && items[2]->kind == N_CONST) return quickCall<Q_LOCAL_CONST>;
  return count >= 2 && count <= 4 ? quickAny : nullptr;
}

Value evalCall(Ctx &c, Node *n) {
  auto *a = static_cast<AppNode *>(n);
  if (stackExhausted(c)) c.failAt(n, "expression nested too deep");
  Value f = evalSimple(c, a->items[0]);
  size_t count = a->items.size();
  if (a->op && a->leafTail && a->fastPrim == static_cast<Prim *>(obj(f))) {
    // The operands after the first, constants or locals, allocate nothing:
    // the first needs no root while they are evaluated.
    Value args[3] = {0, 0, 0};
    int argc = static_cast<int>(count) - 1;
    for (int i = 0; i < argc; ++i) args[i] = evalSimple(c, a->items[i + 1]);
    Value r = fastOp(c, a->op, argc, args);
    if (r) return r;
    size_t base = c.sp;
    for (int i = 0; i < argc; ++i) c.push(args[i]);
    c.where = n;
    r = callPrim(c, static_cast<Prim *>(obj(f)), static_cast<int>(count - 1), base);
    c.sp = base;
    return r;
  }
  size_t base = c.sp;
  if (c.stack.size() < base + count) c.stack.resize((base + count) * 2);
  for (size_t i = 1; i < count; ++i) {
    Value v = evalSimple(c, a->items[i]);
    c.stack[c.sp++] = v;
  }
  Value r = 0;
  if (a->op && a->fastPrim == static_cast<Prim *>(obj(f))) r = fastOp(c, a->op, static_cast<int>(count - 1), c.stack.data() + base);
  if (!r) {
    c.where = n;
    r = callPrim(c, static_cast<Prim *>(obj(f)), static_cast<int>(count - 1), base);
  }
  c.sp = base;
  return r;
}

const char *procName(Value f) {
  if (is(f, T_CLOSURE)) {
    LambdaNode *lam = lambdaOf(static_cast<Closure *>(obj(f)));
    return lam->name ? lam->name->name.c_str() : "#<procedure>";
  }
  if (is(f, T_PRIM)) return static_cast<Prim *>(obj(f))->name;
  return "#<procedure>";
}

// A new environment for lam whose arguments are on the stack from base; the
// parent is the closure's at stack[base - 1], or the current one for a let.
void enter(Ctx &c, LambdaNode *lam, bool closure, size_t base, int argc) {
  uint32_t req = lam->required;
  if (static_cast<uint32_t>(argc) < req || (!lam->rest && static_cast<uint32_t>(argc) > req))
    arityError(c, closure ? procName(c.stack[base - 1]) : "let", argc, static_cast<int>(req), lam->rest ? -1 : static_cast<int>(req));
  if (lam->rest) {
    // The rest list waits on the stack, above the arguments, while the
    // environment is allocated.
    c.push(kNil);
    for (size_t i = base + argc; i-- > base + req;) {
      Value l = cons(c, c.stack[i], c.stack[c.sp - 1]);
      c.stack[c.sp - 1] = l;
    }
  }
  auto *e = static_cast<Env *>(c.allocSmall(T_ENV, 1 + lam->slots));
  e->parent = closure ? static_cast<Closure *>(obj(c.stack[base - 1]))->env : c.env;
  Value *s = envSlots(e);
  for (uint32_t i = 0; i < req; ++i) s[i] = c.stack[base + i];
  uint32_t next = req;
  if (lam->rest) s[next++] = c.stack[--c.sp];
  for (uint32_t i = next; i < lam->slots; ++i) s[i] = kUndef;
  c.env = val(e);
}

// Calls the closure at stack[base] with the argc arguments above it: its
// body is the next node to run.
__attribute__((always_inline)) inline Node *enterClosure(Ctx &c, Node *app, size_t base, int argc) {
  c.where = app;
  if (app && app->file != c.preludeFile) c.userWhere = app;
  auto *cl = static_cast<Closure *>(obj(c.stack[base]));
  LambdaNode *lam = lambdaOf(cl);
  size_t bytes = sizeof(Env) + size_t(lam->slots) * sizeof(Value);
  if (!lam->rest && static_cast<uint32_t>(argc) == lam->required && c.roomFor(bytes)) {
    // Nothing moves: the arguments go straight from the stack.
    auto *e = static_cast<Env *>(c.allocSmall(T_ENV, 1 + lam->slots));
    e->parent = cl->env;
    Value *s = envSlots(e);
    const Value *args = c.stack.data() + base + 1;
    uint32_t i = 0;
    for (; i < lam->required; ++i) s[i] = args[i];
    for (; i < lam->slots; ++i) s[i] = kUndef;
    c.env = val(e);
  } else {
    enter(c, lam, true, base + 1, argc);
  }
  c.sp = base;
  return lam->body;
}


// (apply f a ... list) with f and its arguments from stack[base]: the list's
// elements become arguments; the new argument count.
int spreadApply(Ctx &c, size_t base, int argc) {
  Value list = c.stack[base + argc];
  size_t extra = 0;
  Value end = list;
  for (; is(end, T_PAIR); end = static_cast<Pair *>(obj(end))->cdr) {
    c.step();
    if (++extra > 1000000) c.fail("apply: argument list too long");
  }
  if (end != kNil) c.fail("apply: last argument is not a list: " + show(c, list));
  for (int j = 0; j < argc - 1; ++j) c.stack[base + j] = c.stack[base + 1 + j];
  c.sp = base + argc - 1;
  for (Value l = list; is(l, T_PAIR); l = static_cast<Pair *>(obj(l))->cdr) c.push(static_cast<Pair *>(obj(l))->car);
  return static_cast<int>(argc - 2 + extra);
}

constexpr size_t kLevelRun = 1000;

// The recursive evaluator: the value of n in c.env, computed with the C
// stack as the continuation, so that a call allocates no frame. Its state
// at each wait for a subexpression is a Level (values and environments on
// the argument stack, a root), from which the machine makes the frames the
// same code would have left on the heap when they are needed: for
// anything it does not do itself (capturing or resuming a continuation,
// load, eval, a host callback), when the C stack runs short, and when an
// error goes to a handler or is reported with its call chain. Then it
// returns 0 (no value is 0), and so does every call above it, leaving
// their levels for the machine; c.handBack says what comes next.
Value evalRec(Ctx &c, Node *n) {
  size_t li = c.levelTop;
  if (static_cast<int64_t>(li) > c.levelLimit) tooDeep(c, c.levels[li - 1].node);
  // The levels go to the heap in runs of at most kLevelRun: where the
  // frame address does not measure the stack (WebAssembly's own stack is
  // the engine's), so that the engine's is never exhausted; everywhere,
  // so that a program flushes at the same places on every target.
  if (li >= kLevelRun || stackExhausted(c)) {
    c.handBack = n;
    c.handBackArgc = -1;
    return 0;
  }
  size_t envAt = c.sp;
  c.push(c.env);
  if (li == c.levels.size()) c.levels.resize(li * 2 + 64);
  c.levels[li].suspended = false;
  c.levels[li].envAt = static_cast<uint32_t>(envAt);
  c.levelTop = li + 1;
  Value r;
// Evaluates sub, a subexpression the level waits for, into v (as the frame
// of node with these aux, count and values from base would wait).
#define LUMO_WAIT(v, sub, aux_, base_)  \
  do {                                  \
    Level &l_ = c.levels[li];           \
    l_.node = n;                        \
    l_.aux = (aux_);                    \
    l_.base = static_cast<uint32_t>(base_); \
    l_.suspended = true;                \
    c.stack[envAt] = c.env;             \
    v = evalRec(c, sub);                \
    if (!v) return 0;                   \
    c.levels[li].suspended = false;     \
    c.env = c.stack[envAt];             \
    c.node = n;                         \
  } while (0)
  // c.node keeps the running code's nodes alive: the nodes n moves to
  // within the loop are of the same code, but for a closure's body, which
  // sets it again.
  c.node = n;
  for (;;) {
    c.step();
    switch (n->kind) {
      case N_CONST:
        r = static_cast<ConstNode *>(n)->value;
        goto done;
      case N_LREF:
        r = localValue(c, static_cast<LRefNode *>(n));
        goto done;
      case N_GREF:
        r = globalValue(c, static_cast<GRefNode *>(n));
        goto done;
      case N_LSET:
      case N_GSET:
      case N_GDEF: {
        Node *value = n->kind == N_LSET ? static_cast<LRefNode *>(n)->value : static_cast<GRefNode *>(n)->value;
        Value v;
        if (directOK(c, value)) v = evalSimple(c, value);
        else LUMO_WAIT(v, value, 0, 0);
        c.val = v;
        c.node = n;
        assign(c, n, v);
        r = kUnspec;
        goto done;
      }
      case N_IF: {
        auto *i = static_cast<IfNode *>(n);
        Value t;
        if (directOK(c, i->test)) t = evalSimple(c, i->test);
        else LUMO_WAIT(t, i->test, 0, 0);
        n = truthy(t) ? i->then : i->otherwise;
        continue;
      }
      case N_LAMBDA: {
        auto *cl = static_cast<Closure *>(c.allocSmall(T_CLOSURE, 2));
        cl->lambda = reinterpret_cast<uintptr_t>(n);
        cl->env = c.env;
        r = val(cl);
        goto done;
      }
      case N_SEQ:
      case N_AND:
      case N_OR: {
        auto &items = static_cast<SeqNode *>(n)->items;
        size_t last = items.size() - 1;
        NodeKind kind = n->kind;
        for (size_t i = 0; i < last; ++i) {
          Value v;
          if (directOK(c, items[i])) v = evalSimple(c, items[i]);
          else LUMO_WAIT(v, items[i], static_cast<uint32_t>(i + 1), 0);
          if ((kind == N_AND && !truthy(v)) || (kind == N_OR && truthy(v))) {
            r = v;
            goto done;
          }
        }
        n = items[last];
        continue;
      }
      case N_APP:
      case N_LET: {
        auto *a = static_cast<AppNode *>(n);
        if (n->simpleCandidate && directOK(c, n)) {
          r = evalCall(c, n);
          goto done;
        }
        size_t count = a->items.size(), base = c.sp;
        if (c.stack.size() < base + count) c.stack.resize((base + count) * 2);
        for (size_t i = 0; i < count; ++i) {
          Node *item = a->items[i];
          Value v;
          if (directOK(c, item)) v = evalSimple(c, item);
          else LUMO_WAIT(v, item, static_cast<uint32_t>(i), base);
          c.stack[c.sp++] = v;
        }
        if (n->kind == N_LET) {
          LambdaNode *lam = a->lambda;
          size_t bytes = sizeof(Env) + size_t(lam->slots) * sizeof(Value);
          if (count == lam->required && !lam->rest && c.roomFor(bytes)) {
            // The values go straight from the stack, as a closure's arguments.
            auto *e = static_cast<Env *>(c.allocSmall(T_ENV, 1 + lam->slots));
            e->parent = c.env;
            Value *slot = envSlots(e);
            const Value *values = c.stack.data() + base;
            uint32_t k = 0;
            for (; k < lam->required; ++k) slot[k] = values[k];
            for (; k < lam->slots; ++k) slot[k] = kUndef;
            c.env = val(e);
          } else {
            enter(c, lam, false, base, static_cast<int>(count));
          }
          c.sp = base;
          n = lam->body;
          continue;
        }
        int argc = static_cast<int>(count) - 1;
        for (;;) {
          Value f = c.stack[base];
          if (is(f, T_CLOSURE)) {
            n = enterClosure(c, a, base, argc);
            c.node = n;
            break;
          }
          c.where = a;
          if (a->file != c.preludeFile) c.userWhere = a;
          if (is(f, T_PRIM)) {
            auto *p = static_cast<Prim *>(obj(f));
            if (argc < p->minArgs || (p->maxArgs >= 0 && argc > p->maxArgs)) arityError(c, p->name, argc, p->minArgs, p->maxArgs);
            if (p->kind == P_PLAIN) {
              r = a->op && a->fastPrim == p ? fastOp(c, a->op, argc, c.stack.data() + base + 1) : 0;
              if (!r) r = p->fn(c, argc, c.stack.data() + base + 1);
              goto done;
            }
            if (p->kind == P_APPLY) {
              argc = spreadApply(c, base, argc);
              continue;
            }
          } else if (is(f, T_PARAM) && argc == 0) {
            r = paramValue(c, f);
            goto done;
          }
          // The machine's own way: this level has no frame of its own.
          c.levelTop = li;
          c.handBack = a;
          c.handBackArgc = argc;
          return 0;
        }
        continue;
      }
      default:
        c.failAt(n, "internal error: bad node");
    }
  }
#undef LUMO_WAIT
done:
  c.sp = envAt;
  c.levelTop = li;
  return r;
}
}  // namespace

namespace {

std::string readSource(Ctx &c, const std::string &name, uint16_t *file) {
  bool ok = false;
  std::string text = readSourceFile(c, name, &ok);
  if (!ok) {
    if (c.where) c.fail("cannot open \"" + name + "\"");
    throw Error{name + ":0: cannot open the file"};
  }
  uint16_t id = 0;
  while (id < c.files.size() && c.files[id] != name) ++id;
  if (id == c.files.size()) {
    if (c.files.size() >= 0xffff) c.fail("too many files loaded");
    c.files.push_back(name);
  }
  *file = id;
  return text;
}

// The reader reports errors against the file being read and may switch case
// folding with a directive; both last only while it reads.
struct ReadingFile {
  Ctx &c;
  uint16_t file;
  bool fold;
  ReadingFile(Ctx &ctx, uint16_t id, bool foldCase) : c(ctx), file(ctx.currentFile), fold(ctx.foldCase) {
    c.currentFile = id;
    c.foldCase = foldCase;
  }
  ~ReadingFile() {
    c.currentFile = file;
    c.foldCase = fold;
  }
};

}  // namespace

Value readForms(Ctx &c, const std::string &name, uint16_t *file, bool foldCase) {
  std::string text = readSource(c, name, file);
  ReadingFile reading(c, *file, foldCase);
  ListBuilder forms(c);
  size_t pos = 0;
  uint32_t line = 1;
  for (;;) {
    uint32_t at = line;
    Value d = readDatum(c, text.data(), text.size(), &pos, &line, &at);
    if (d == kEof) break;
    forms.add(d, at);
  }
  return forms.list();
}

namespace {

enum Mode { EVAL, RETURN, APPLY };

// One of the library's procedures written in Scheme, read now if its prelude
// defers it (which may collect).
Value preludeProcedure(Ctx &c, const char *name) {
  Global *g = c.global(c.intern(name));
  return g->value == kUndef ? loadPending(c, g) : g->value;
}

// The frames the suspended levels of the recursive evaluator above first
// stand for, pushed on c.k, outermost first; the levels are gone after it.
void flushLevels(Ctx &c, size_t first) {
  Root env(c, c.env);
  try {
    for (size_t i = first; i < c.levelTop; ++i) {
      const Level l = c.levels[i];
      if (!l.suspended) break;
      c.env = c.stack[l.envAt];
      // A call waits with its operands so far, the others as they do.
      bool call = l.node->kind == N_APP || l.node->kind == N_LET;
      uint32_t count = call ? static_cast<uint32_t>(static_cast<AppNode *>(l.node)->items.size()) : 0;
      pushFrame(c, l.node, l.aux, count);
      if (call) std::memcpy(frameSlots(F(c.k)), c.stack.data() + l.base, l.aux * sizeof(Value));
    }
  } catch (...) {
    c.levelTop = first;
    c.env = env;
    throw;
  }
  c.levelTop = first;
  c.env = env;
}

// Runs until the bottom frame of this call is reached. In APPLY mode the
// procedure and its argc arguments are the top of the stack.
Value steps(Ctx &c, Mode mode, int argc) {
  Node *n = c.node;
  Node *app = nullptr;  // the call being applied, for messages
  size_t base = 0;
  bool onHeap = false;  // evaluate the next node with frames on the heap
  for (;;) {
    switch (mode) {
      case EVAL: {
        if (!onHeap) {
          size_t first = c.levelTop, sp = c.sp;
          int64_t depth = is(c.k, T_FRAME) ? F(c.k)->depth + 1 : 0;
          c.levelLimit = static_cast<int64_t>(first) + int64_t(c.maxDepth) + c.depthRoom - depth + 1;
          Value v;
          try {
            v = evalRec(c, n);
          } catch (Error &e) {
            // The frames are made for the handler and the call chain; the
            // object raised is a root meanwhile.
            Root raised(c, e.raised);
            try {
              flushLevels(c, first);
            } catch (...) {
            }
            e.raised = raised;
            throw;
          } catch (...) {
            c.levelTop = first;
            throw;
          }
          if (v) {
            c.val = v;
            mode = RETURN;
            break;
          }
          bool flushed = c.levelTop > first && c.levels[first].suspended;
          flushLevels(c, first);
          if (c.handBackArgc >= 0) {
            argc = c.handBackArgc;
            app = c.handBack;
            std::memmove(c.stack.data() + sp, c.stack.data() + c.sp - argc - 1, (argc + 1) * sizeof(Value));
            c.sp = sp + argc + 1;
            mode = APPLY;
          } else {
            n = c.handBack;
            c.sp = sp;
            onHeap = !flushed;
          }
          c.handBack = nullptr;
          break;
        }
        onHeap = false;
        c.step();
        c.node = n;
        switch (n->kind) {
          case N_CONST:
            c.val = static_cast<ConstNode *>(n)->value;
            mode = RETURN;
            break;
          case N_LREF:
            c.val = localValue(c, static_cast<LRefNode *>(n));
            mode = RETURN;
            break;
          case N_GREF:
            c.val = globalValue(c, static_cast<GRefNode *>(n));
            mode = RETURN;
            break;
          case N_LSET:
          case N_GSET:
          case N_GDEF: {
            Node *value = n->kind == N_LSET ? static_cast<LRefNode *>(n)->value : static_cast<GRefNode *>(n)->value;
            if (directOK(c, value)) {
              assign(c, n, evalSimple(c, value));
              c.val = kUnspec;
              mode = RETURN;
            } else {
              pushFrame(c, n, 0, 0);
              n = value;
            }
            break;
          }
          case N_IF: {
            auto *i = static_cast<IfNode *>(n);
            if (directOK(c, i->test)) {
              n = truthy(evalSimple(c, i->test)) ? i->then : i->otherwise;
            } else {
              pushFrame(c, n, 0, 0);
              n = i->test;
            }
            break;
          }
          case N_LAMBDA: {
            auto *cl = static_cast<Closure *>(c.allocSmall(T_CLOSURE, 2));
            cl->lambda = reinterpret_cast<uintptr_t>(n);
            cl->env = c.env;
            c.val = val(cl);
            mode = RETURN;
            break;
          }
          case N_SEQ:
          case N_AND:
          case N_OR: {
            auto &items = static_cast<SeqNode *>(n)->items;
            size_t last = items.size() - 1, i = 0;
            bool done = false;
            while (i < last && directOK(c, items[i])) {
              Value v = evalSimple(c, items[i++]);
              if ((n->kind == N_AND && !truthy(v)) || (n->kind == N_OR && truthy(v))) {
                c.val = v;
                done = true;
                break;
              }
            }
            if (done) {
              mode = RETURN;
            } else if (i == last) {
              n = items[last];
            } else {
              pushFrame(c, n, static_cast<uint32_t>(i + 1), 0);
              n = items[i];
            }
            break;
          }
          case N_APP:
          case N_LET: {
            auto *a = static_cast<AppNode *>(n);
            if (n->simpleCandidate && directOK(c, n)) {
              c.val = evalCall(c, n);
              mode = RETURN;
              break;
            }
            size_t count = a->items.size(), i = 0;
            base = c.sp;
            while (i < count && directOK(c, a->items[i])) {
              Value v = evalSimple(c, a->items[i++]);
              c.push(v);
            }
            if (i < count) {
              pushFrame(c, n, static_cast<uint32_t>(i), static_cast<uint32_t>(count));
              std::memcpy(frameSlots(F(c.k)), c.stack.data() + base, i * sizeof(Value));
              c.sp = base;
              n = a->items[i];
              break;
            }
            app = n;
            if (n->kind == N_LET) {
              enter(c, a->lambda, false, base, static_cast<int>(count));
              c.sp = base;
              n = a->lambda->body;
            } else if (is(c.stack[base], T_CLOSURE)) {
              n = enterClosure(c, app, base, static_cast<int>(count) - 1);
            } else {
              argc = static_cast<int>(count) - 1;
              mode = APPLY;
            }
            break;
          }
          default:
            c.failAt(n, "internal error: bad node");
        }
        break;
      }

      case RETURN: {
        Frame *f = F(c.k);
        Node *fn = nodeOf(f);
        switch (fn->kind) {
          case N_HALT:
            return c.val;
          case N_IF:
            c.env = f->env;
            c.k = f->next;
            n = truthy(c.val) ? static_cast<IfNode *>(fn)->then : static_cast<IfNode *>(fn)->otherwise;
            mode = EVAL;
            break;
          case N_LSET:
          case N_GSET:
          case N_GDEF:
            c.env = f->env;
            c.k = f->next;
            c.node = fn;
            assign(c, fn, c.val);
            c.val = kUnspec;
            break;
          case N_SEQ:
          case N_AND:
          case N_OR: {
            if ((fn->kind == N_AND && !truthy(c.val)) || (fn->kind == N_OR && truthy(c.val))) {
              c.env = f->env;
              c.k = f->next;
              break;
            }
            auto &items = static_cast<SeqNode *>(fn)->items;
            size_t last = items.size() - 1, i = f->aux;
            c.env = f->env;
            c.node = fn;
            bool done = false;
            while (i < last && directOK(c, items[i])) {
              Value v = evalSimple(c, items[i++]);
              if ((fn->kind == N_AND && !truthy(v)) || (fn->kind == N_OR && truthy(v))) {
                c.val = v;
                done = true;
                break;
              }
            }
            if (done) {
              c.k = F(c.k)->next;
              break;
            }
            mode = EVAL;
            if (i == last) {
              c.k = F(c.k)->next;
              n = items[last];
            } else {
              own(c)->aux = static_cast<uint32_t>(i + 1);
              n = items[i];
            }
            break;
          }
          case N_APP:
          case N_LET: {
            auto *a = static_cast<AppNode *>(fn);
            Frame *g = own(c);
            size_t i = g->aux, count = a->items.size();
            frameSlots(g)[i++] = c.val;
            writeBarrier(c, g, c.val);
            c.env = g->env;
            c.node = fn;
            while (i < count && directOK(c, a->items[i])) {
              Value v = evalSimple(c, a->items[i]);
              frameSlots(F(c.k))[i++] = v;
              writeBarrier(c, F(c.k), v);
            }
            mode = EVAL;
            if (i < count) {
              F(c.k)->aux = static_cast<uint32_t>(i);
              n = a->items[i];
              break;
            }
            if (a->op && frameSlots(F(c.k))[0] == val(a->fastPrim)) {
              // fastOp reads its arguments before it allocates
              Value r = fastOp(c, a->op, static_cast<int>(count) - 1, frameSlots(F(c.k)) + 1);
              if (r) {
                c.val = r;
                c.k = F(c.k)->next;
                mode = RETURN;
                break;
              }
            }
            base = c.sp;
            if (c.stack.size() < base + count) c.stack.resize((base + count) * 2);
            std::memcpy(c.stack.data() + base, frameSlots(F(c.k)), count * sizeof(Value));
            c.sp = base + count;
            c.k = F(c.k)->next;
            app = fn;
            if (fn->kind == N_LET) {
              enter(c, a->lambda, false, base, static_cast<int>(count));
              c.sp = base;
              n = a->lambda->body;
            } else if (is(c.stack[base], T_CLOSURE)) {
              n = enterClosure(c, app, base, static_cast<int>(count) - 1);
            } else {
              argc = static_cast<int>(count) - 1;
              mode = APPLY;
            }
            break;
          }
          case N_LOAD: {
            // aux: the file the forms come from. slot 0: the forms still to
            // run, or the file's text, read one form at a time so that only
            // the form being run is held (slots 1 to 4: where the next one
            // begins, its line, the text's length, whether case is folded).
            if (is(frameSlots(f)[0], T_BYTEVECTOR)) {
              const Value *s = frameSlots(f);
              const char *text = reinterpret_cast<const char *>(bytevectorData(obj(s[0])));  // large: never moves
              size_t pos = static_cast<size_t>(fixVal(s[1]));
              uint32_t line = static_cast<uint32_t>(fixVal(s[2])), at = line;
              uint16_t file = static_cast<uint16_t>(f->aux);
              Value form;
              bool fold;
              {
                ReadingFile reading(c, file, s[4] == kTrue);
                form = readDatum(c, text, static_cast<size_t>(fixVal(s[3])), &pos, &line, &at);
                fold = c.foldCase;
              }
              if (form == kEof) {
                c.k = F(c.k)->next;
                break;
              }
              Root held(c, form);
              Frame *g = own(c);
              frameSlots(g)[1] = mkFix(static_cast<int64_t>(pos));
              frameSlots(g)[2] = mkFix(line);
              frameSlots(g)[4] = fold ? kTrue : kFalse;
              c.env = kNil;
              if (Value forms = spliceTopBegin(c, held, kNil, file, at, kFalse)) {
                // A top-level begin: its forms run as a list of forms, each
                // analysed once those before it have run.
                Root spliced(c, forms);
                pushFrame(c, c.loadNode.get(), file, 2);
                frameSlots(F(c.k))[0] = spliced;
                frameSlots(F(c.k))[1] = kFalse;
                c.val = kUnspec;
                break;
              }
              n = analyzeTop(c, held, file, at);
              mode = EVAL;
              break;
            }
            // slot 0: the forms still to run; slot 1: the environment of
            // eval, or #f for where the code is being loaded
            if (frameSlots(f)[0] == kNil) {
              c.k = f->next;
              break;
            }
            {
              auto *first = static_cast<Pair *>(obj(frameSlots(f)[0]));
              if (Value forms = spliceTopBegin(c, first->car, first->cdr, static_cast<uint16_t>(f->aux), first->aux, frameSlots(f)[1])) {
                Root spliced(c, forms);
                Frame *g = own(c);
                frameSlots(g)[0] = spliced;
                writeBarrier(c, g, spliced);
                c.val = kUnspec;
                break;
              }
            }
            Frame *g = own(c);
            Value forms = frameSlots(g)[0];
            frameSlots(g)[0] = static_cast<Pair *>(obj(forms))->cdr;
            writeBarrier(c, g, frameSlots(g)[0]);
            c.env = kNil;
            n = analyzeIn(c, frameSlots(g)[1], static_cast<Pair *>(obj(forms))->car, static_cast<uint16_t>(g->aux), static_cast<Pair *>(obj(forms))->aux);
            mode = EVAL;
            break;
          }
          default:
            c.failAt(fn, "internal error: bad frame");
        }
        break;
      }

      case APPLY: {
        base = c.sp - argc - 1;
        Value f = c.stack[base];
        c.where = app;
        if (app && app->file != c.preludeFile) c.userWhere = app;
        if (is(f, T_CLOSURE)) {
          n = enterClosure(c, app, base, argc);
          mode = EVAL;
          break;
        }
        if (is(f, T_PRIM)) {
          auto *p = static_cast<Prim *>(obj(f));
          if (argc < p->minArgs || (p->maxArgs >= 0 && argc > p->maxArgs)) arityError(c, p->name, argc, p->minArgs, p->maxArgs);
          switch (p->kind) {
            case P_PLAIN: {
              auto *an = static_cast<AppNode *>(app);
              Value r = app && app->kind == N_APP && an->op && an->fastPrim == p ? fastOp(c, an->op, argc, c.stack.data() + base + 1) : 0;
              c.val = r ? r : p->fn(c, argc, c.stack.data() + base + 1);
              c.sp = base;
              mode = RETURN;
              break;
            }
            case P_APPLY:
              argc = spreadApply(c, base, argc);
              break;
            case P_CALLCC: {
              auto *k = static_cast<Cont *>(c.alloc(T_CONT, 2));
              k->frames = c.k;
              k->dyn = c.dyn;
              // Frames below this point may now be resumed more than once.
              if (++c.epoch == 0) c.epoch = 1;
              c.stack[base] = c.stack[base + 1];
              c.stack[base + 1] = val(k);
              break;
            }
            case P_LOAD:
            case P_EVAL: {
              uint16_t file = 0;
              Value forms;
              if (p->kind == P_LOAD) {
                Value name = c.stack[base + 1];
                if (!is(name, T_STRING)) c.fail("load: not a string: " + show(c, name));
                std::string text = readSource(c, stringUtf8(name), &file);
                if (text.size() >= size_t(kMaxWords) * sizeof(Value)) c.fail("load: file too large: " + c.files[file]);
                // Large, so that the reader's pointer into it stays put.
                Root held(c, makeBytevector(c, std::max(text.size(), kLargeObjectBytes + 1), 0));
                std::memcpy(bytevectorData(obj(held)), text.data(), text.size());
                c.sp = base;
                pushFrame(c, c.loadNode.get(), file, 5);
                Value *s = frameSlots(F(c.k));
                s[0] = held;
                writeBarrier(c, F(c.k), held);
                s[1] = mkFix(0);
                s[2] = mkFix(1);
                s[3] = mkFix(static_cast<int64_t>(text.size()));
                s[4] = kFalse;
                c.val = kUnspec;
                mode = RETURN;
                break;
              } else {
                // (eval datum environment): analysed as a form of the top
                // level of the caller's file (or of the file whose id the
                // library's own code passes), in tail position
                Value where = argc == 2 ? c.stack[base + 2] : kUnspec;
                if (argc == 2 && !is(where, T_ENVIRONMENT) && !(isFix(where) && static_cast<uint64_t>(fixVal(where)) < c.files.size()))
                  c.fail("eval: not an environment: " + show(c, where));
                file = isFix(where) ? static_cast<uint16_t>(fixVal(where)) : app ? app->file : 0;
                Value datum = c.stack[base + 1];
                uint32_t line = is(datum, T_PAIR) && static_cast<Pair *>(obj(datum))->aux ? static_cast<Pair *>(obj(datum))->aux : app ? app->line : 1;
                forms = cons(c, datum, kNil);
                static_cast<Pair *>(obj(forms))->aux = line;
              }
              Root held(c, forms);
              Root environment(c, argc == 2 && is(c.stack[base + 2], T_ENVIRONMENT) ? c.stack[base + 2] : kFalse);
              c.sp = base;
              pushFrame(c, c.loadNode.get(), file, 2);
              frameSlots(F(c.k))[0] = held;
              frameSlots(F(c.k))[1] = environment;
              c.val = kUnspec;
              mode = RETURN;
              break;
            }
          }
          break;
        }
        if (is(f, T_PARAM)) {
          if (argc != 0) c.fail("a parameter takes no arguments, got " + std::to_string(argc));
          c.val = paramValue(c, f);
          c.sp = base;
          mode = RETURN;
          break;
        }
        if (is(f, T_CONT)) {
          Value v = argc == 1 ? c.stack[base + 1] : kUnspec;
          if (argc > 1) {
            Root l(c, kNil);
            for (size_t j = base + argc; j > base; --j) l.set(cons(c, c.stack[j], l));
            Obj *vs = c.alloc(T_VALUES, 1);
            slots(vs)[0] = l;
            v = val(vs);
          }
          f = c.stack[base];
          if (static_cast<Cont *>(obj(f))->dyn != c.dyn) {
            // Leaving and entering dynamic-wind extents runs their thunks
            // first: (%travel k v) rewinds, then calls k again from here.
            c.sp = base;
            c.push(kUnspec);
            c.push(f);
            c.push(v);
            c.stack[base] = preludeProcedure(c, "%travel");
            argc = 2;
            break;
          }
          c.val = v;
          c.k = static_cast<Cont *>(obj(f))->frames;
          if (c.depthRoom && (!is(c.k, T_FRAME) || F(c.k)->depth <= c.maxDepth)) c.depthRoom = 0;
          c.sp = base;
          mode = RETURN;
          break;
        }
        if (is(f, T_CALLBACK)) {
          Root list(c, kNil);
          for (size_t j = base + argc; j > base; --j) list.set(cons(c, c.stack[j], list));
          Value cb = c.stack[base];
          c.sp = base;
          int status = 0;
          c.val = callbackInvoke(c, cb, list, &status);
          // the host has reported its own error already
          if (status == 1) throw Error{"", true};
          mode = RETURN;
          break;
        }
        c.fail("not a procedure: " + show(c, f));
      }
    }
  }
}

// Whether the dynamic environment holds a handler of the script.
bool handled(Ctx &c) {
  for (Value d = c.dyn; is(d, T_PAIR); d = static_cast<Pair *>(obj(d))->cdr) {
    Value e = static_cast<Pair *>(obj(d))->car;
    if (static_cast<Pair *>(obj(e))->car == kTrue) return static_cast<Pair *>(obj(e))->cdr != kNil;
  }
  return false;
}

// The call chain of an error no handler catches, innermost first: where it
// happened, then each call that waits for a value, as "file:line: in name",
// through the calls of the host's callbacks this call is nested in. A call
// in tail position left no frame and is not there; neither are the
// library's own procedures. Several frames of one activation of a procedure
// (its body's let, an argument being evaluated) give one line, the
// innermost.
constexpr size_t kTraceLines = 10;

struct TraceBuilder {
  explicit TraceBuilder(Ctx &ctx) : c(ctx) {}
  Ctx &c;
  std::string text;
  size_t lines = 0, more = 0;
  const LambdaNode *lastOwner = nullptr;
  Value lastEnv = 0;

  // Whether env is last's environment or one it is nested in.
  bool sameActivation(const LambdaNode *owner, Value env) const {
    if (lines + more == 0 || owner != lastOwner) return false;
    Value e = lastEnv;
    for (int up = 0; up < 32 && is(e, T_ENV); ++up, e = static_cast<Env *>(obj(e))->parent)
      if (e == env) return true;
    return e == env;
  }
  void add(const Node *n, const Node *at, Value env) {
    if (!n || !n->arena || n->file == c.preludeFile) return;
    if (sameActivation(n->owner, env)) return;
    lastOwner = n->owner;
    lastEnv = env;
    if (lines == kTraceLines) {
      ++more;
      return;
    }
    uint32_t line = at && at->line ? at->line : n->line;
    if (lines++) text += '\n';
    text += c.files[n->file] + ":" + std::to_string(line) + ": ";
    if (!n->owner) text += "at the top level";
    else if (n->owner->name) text += "in " + rootName(n->owner->name)->name;
    else text += "in a procedure without a name";
  }
  // The expression the frame waits for, whose line is the call's own.
  static const Node *waitedFor(const Frame *f) {
    const Node *n = nodeOf(f);
    switch (n->kind) {
      case N_APP:
      case N_LET: {
        auto &items = static_cast<const AppNode *>(n)->items;
        return f->aux < items.size() ? items[f->aux] : n;
      }
      case N_SEQ:
      case N_AND:
      case N_OR: {
        auto &items = static_cast<const SeqNode *>(n)->items;
        return f->aux >= 1 && f->aux <= items.size() ? items[f->aux - 1] : n;
      }
      case N_IF:
        return static_cast<const IfNode *>(n)->test;
      case N_LSET:
        return static_cast<const LRefNode *>(n)->value;
      case N_GSET:
      case N_GDEF:
        return static_cast<const GRefNode *>(n)->value;
      default:
        return n;
    }
  }
  void frames(Value k) {
    for (; is(k, T_FRAME); k = F(k)->next) {
      const Frame *f = F(k);
      add(nodeOf(f), waitedFor(f), f->env);
    }
  }
};

std::string callChain(Ctx &c, const Node *at) {
  TraceBuilder b(c);
  b.add(at ? at : c.where, nullptr, c.env);
  b.frames(c.k);
  for (size_t i = c.saved.size(); i-- > 0;) {
    b.add(c.saved[i].node, nullptr, c.saved[i].env);
    b.frames(c.saved[i].k);
  }
  if (b.more) b.text += "\n... and " + std::to_string(b.more) + " more";
  // An error of the top level's own code: its line has said all there is.
  if (b.lines == 1 && !b.lastOwner) b.text.clear();
  return b.text;
}

// An error of a primitive, of the machine or of raise goes to the script's
// handler when there is one: (%handle object) runs on the continuation of
// the failing step, in its dynamic environment. Otherwise it ends the call.
Value execute(Ctx &c, Mode mode, int argc) {
  for (;;) {
    try {
      return steps(c, mode, argc);
    } catch (const Error &e) {
      if (e.fatal || e.reported || !handled(c)) {
        if (!e.reported) c.pendingTrace = callChain(c, e.at);
        throw;
      }
      c.pendingTrace.clear();
      Value raised = e.raised ? e.raised : errorObjectFor(c, e);
      c.sp = c.saved.back().sp;
      size_t at = c.sp;
      c.push(kUnspec);
      c.push(raised);
      c.stack[at] = preludeProcedure(c, "%handle");
      mode = APPLY;
      argc = 1;
    }
  }
}

struct Saved {
  Ctx &c;
  // The recursive evaluator of the call this one is nested in (a library
  // procedure read on first use) goes on with its own depth limit.
  int64_t levelLimit;
  // code: what the call runs, kept alive from here on by the node register
  Saved(Ctx &ctx, Node *code) : c(ctx), levelLimit(ctx.levelLimit) {
    if (c.saved.size() > 200 || stackExhausted(c)) c.fail("calls into the library nested too deep");
    if (c.saved.empty()) c.depthRoom = 0;
    c.saved.push_back({c.val, c.env, c.k, c.fn, c.node, c.sp, c.dyn});
    c.env = kNil;
    c.k = kNil;
    c.dyn = kNil;
    c.node = code ? code : c.haltNode.get();
    try {
      pushFrame(c, c.haltNode.get(), 0, 0);
    } catch (...) {
      restore();
      throw;
    }
  }
  ~Saved() { restore(); }
  void restore() {
    Regs r = c.saved.back();
    c.saved.pop_back();
    c.val = r.val;
    c.env = r.env;
    c.k = r.k;
    c.fn = r.fn;
    c.node = r.node;
    c.sp = r.sp;
    c.dyn = r.dyn;
    c.levelLimit = levelLimit;
  }
};

}  // namespace

void learnFastPrims(Ctx &c) {
  static const struct {
    const char *name;
    FastOp op;
  } known[] = {{"%+", F_ADD}, {"%-", F_SUB}, {"%*", F_MUL}, {"%=", F_NUM_EQ}, {"%<", F_LT}, {"%>", F_GT},
               {"%<=", F_LE}, {"%>=", F_GE}, {"%eq?", F_EQ}, {"%not", F_NOT}, {"%null?", F_NULL},
               {"%pair?", F_PAIR}, {"%car", F_CAR}, {"%cdr", F_CDR}, {"%zero?", F_ZERO},
               {"%vector-ref", F_VECTOR_REF}, {"%vector-set!", F_VECTOR_SET}, {"%quotient", F_QUOTIENT},
               {"%remainder", F_REMAINDER}, {"%modulo", F_MODULO}, {"%string-ref", F_STRING_REF},
               {"%string-length", F_STRING_LENGTH}, {"%vector-length", F_VECTOR_LENGTH}, {"%cons", F_CONS},
               {"%char=?", F_CHAR_EQ}};
  // Some have no %name: the plain name holds the primitive until the
  // script's code runs.
  for (const auto &k : known) {
    Value v = c.global(c.intern(k.name))->value;
    if (!is(v, T_PRIM)) v = c.global(c.intern(k.name + 1))->value;
    if (is(v, T_PRIM)) c.fastPrims[k.op] = static_cast<Prim *>(obj(v));
  }
}

Value run(Ctx &c, Node *code) {
  Saved s(c, code);
  return execute(c, EVAL, 0);
}

Value applyTop(Ctx &c, Value proc, int argc, const Value *argv) {
  Root p(c, proc);
  std::vector<Value> args(argv, argv + argc);
  for (Value &a : args) c.roots.push_back(a);
  size_t first = c.roots.size() - args.size();
  struct Pop {
    Ctx &c;
    size_t n;
    ~Pop() { c.roots.resize(n); }
  } pop{c, first};
  Saved s(c, nullptr);
  c.push(p);
  for (int i = 0; i < argc; ++i) c.push(c.roots[first + i]);
  return execute(c, APPLY, argc);
}

Value loadFile(Ctx &c, const std::string &name) {
  Global *g = c.global(c.intern("%load"));
  Root n(c, makeString(c, name.data(), name.size()));
  Value arg = n;
  c.where = nullptr;
  return applyTop(c, g->value, 1, &arg);
}

}  // namespace lumo
