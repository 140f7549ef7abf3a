// The heap: bump allocation in one semispace and a copying collector (Cheney)
// that moves what the roots reach into the other. Copying visits objects with
// a scan pointer instead of recursion, so deep data never deepens the C stack.
// Handles are indices into a table whose entries the collector updates, so
// they outlive every move.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace lumo {

void traceHandles(Ctx &c, Value (*copy)(void *, Value), void *collector);  // api.cpp
Obj *overflowAlloc(Ctx &c, size_t bytes);

namespace {

constexpr size_t kInitialBytes = size_t(1) << 20;

class Collector {
 public:
  explicit Collector(char *to) : top_(to) {}

  static Value copyThunk(void *self, Value v) { return static_cast<Collector *>(self)->copy(v); }

  Value copy(Value v) {
    if (!isPtr(v)) return v;
    Obj *o = obj(v);
    if (o->tag & kStatic) return v;
    if (typeOf(o) == T_FORWARD) return slots(o)[0];
    size_t bytes = sizeof(Obj) + size_t(wordsOf(o)) * sizeof(Value);
    std::memcpy(top_, o, bytes);
    Value moved = val(top_);
    top_ += bytes;
    o->tag = (o->tag & ~0x7fu) | T_FORWARD;
    slots(o)[0] = moved;
    return moved;
  }

  void markArena(const Node *n) {
    if (!n || !n->arena || n->arena->marked) return;
    n->arena->marked = true;
    for (Value *slot : n->arena->constants) *slot = copy(*slot);
  }

  void scan(char *from, bool resetEpochs) {
    while (from < top_) {
      Obj *o = reinterpret_cast<Obj *>(from);
      Value *s = slots(o);
      uint32_t n = wordsOf(o);
      switch (typeOf(o)) {
        case T_PAIR:
        case T_VECTOR:
        case T_ENV:
        case T_RATNUM:
        case T_COMPNUM:
          for (uint32_t i = 0; i < n; ++i) s[i] = copy(s[i]);
          break;
        case T_CLOSURE: {
          auto *cl = static_cast<Closure *>(o);
          markArena(reinterpret_cast<Node *>(static_cast<uintptr_t>(cl->lambda)));
          cl->env = copy(cl->env);
          break;
        }
        case T_FRAME: {
          auto *f = static_cast<Frame *>(o);
          markArena(reinterpret_cast<Node *>(static_cast<uintptr_t>(f->node)));
          if (resetEpochs) f->epoch = 0;
          for (uint32_t i = 2; i < n; ++i) s[i] = copy(s[i]);
          break;
        }
        case T_CONT:
        case T_RECORD:
        case T_RECTYPE:
        case T_PROMISE:
        case T_PARAM:
        case T_VALUES:
        case T_ENVIRONMENT:
          for (uint32_t i = 0; i < n; ++i) s[i] = copy(s[i]);
          break;
        case T_MACRO:  // the syntax-rules form is a constant of the code that defined it
          markArena(reinterpret_cast<Node *>(static_cast<uintptr_t>(s[0])));
          break;
        default:
          break;
      }
      from += sizeof(Obj) + size_t(n) * sizeof(Value);
    }
  }

  char *top() const { return top_; }

 private:
  char *top_;
};

}  // namespace

void Ctx::collect(size_t needBytes) {
  // Everything in use might survive, what waits in overflow chunks too: the
  // new space must hold it all.
  size_t used = static_cast<size_t>(top - space) + overflowBytes;
  // A space larger than the live limit and some room to allocate in is of no
  // use: the program fails before it could fill it. Capping it keeps the two
  // semispaces of a heap at the limit near twice the limit, where doubling
  // would reach four times.
  size_t cap = std::max(maxLiveBytes + maxLiveBytes / 8, used);
  size_t bytes = spaceBytes ? spaceBytes : kInitialBytes;
  // Grow when the last collection found the space more than half full, so
  // that collections stay rare compared with allocation.
  if (liveBytes * 2 > bytes) bytes *= 2;
  while (bytes < used) bytes *= 2;
  copyInto(std::min(bytes, cap));
  std::string full = "out of memory: more than " + std::to_string(maxLiveBytes >> 20) + " MB live";
  if (liveBytes > maxLiveBytes) fail(full);
  if (static_cast<size_t>(limit - top) < needBytes) {
    // Too little room even after collecting (a large object): copy once more
    // into a space big enough.
    if (liveBytes + needBytes > cap) fail(full);
    while (bytes < liveBytes + needBytes) bytes *= 2;
    copyInto(std::min(bytes, cap));
  }
}

void Ctx::copyInto(size_t bytes) {
  // Reusing the other semispace spares the system fresh pages at every cycle.
  char *to = spare && spareBytes == bytes ? spare : static_cast<char *>(std::malloc(bytes));
  if (!to) fail("out of memory");
  if (to != spare) {
    std::free(spare);
  }
  spare = nullptr;
  spareBytes = 0;
  // The epoch counter wraps: frames made before can no longer be told apart,
  // so every surviving frame is marked as possibly captured.
  bool resetEpochs = false;
  if (epoch >= 0xfffffff0u) {
    resetEpochs = true;
    epoch = 1;
  }

  Collector g(to);
  for (Arena *a : arenas) a->marked = false;
  val = g.copy(val);
  env = g.copy(env);
  k = g.copy(k);
  fn = g.copy(fn);
  dyn = g.copy(dyn);
  g.markArena(node);
  g.markArena(where);
  g.markArena(userWhere);
  for (size_t i = 0; i < sp; ++i) stack[i] = g.copy(stack[i]);
  for (Value &v : roots) v = g.copy(v);
  for (Regs &r : saved) {
    r.val = g.copy(r.val);
    r.env = g.copy(r.env);
    r.k = g.copy(r.k);
    r.fn = g.copy(r.fn);
    r.dyn = g.copy(r.dyn);
    g.markArena(r.node);
  }
  for (auto &gl : globals) gl->value = g.copy(gl->value);
  for (Arena *a : pinned) {
    if (!a->marked) {
      a->marked = true;
      for (Value *slot : a->constants) *slot = g.copy(*slot);
    }
  }
  traceHandles(*this, &Collector::copyThunk, &g);
  tracePorts(*this, &Collector::copyThunk, &g);
  g.scan(to, resetEpochs);
  sweepPorts(*this);

  spare = space;
  spareBytes = spaceBytes;
  space = to;
  top = g.top();
  limit = to + bytes;
  spaceBytes = bytes;
  liveBytes = static_cast<size_t>(top - to);
  ++collections;
  for (char *chunk : overflow) std::free(chunk);
  overflow.clear();
  overflowTop = overflowLimit = nullptr;
  overflowBytes = 0;

  size_t kept = 0;
  for (Arena *a : arenas) {
    if (a->marked) {
      arenas[kept++] = a;
    } else {
      delete a;
    }
  }
  arenas.resize(kept);
  // At least one new arena per 256 bytes live between collections: loading
  // a long file of small forms, whose text stays live, copies each byte
  // live a bounded number of times per form, not once per 256 forms.
  arenasAtNextCollection = std::max<size_t>({256, kept * 2, kept + liveBytes / 256});
}

Obj *Ctx::alloc(Type t, uint32_t words) {
  if (words == 0) words = 1;  // room for the forwarding address
  if (words > kMaxWords) fail("object too large");
  size_t bytes = sizeof(Obj) + size_t(words) * sizeof(Value);
  if (bytes > maxLiveBytes) fail("out of memory: an object of " + std::to_string(bytes >> 20) + " MB");
#ifdef LUMO_TEST_HOOKS
  if (allocsUntilFailure == 0) {
    allocsUntilFailure = -1;
    fail("out of memory (injected)");
  }
  if (allocsUntilFailure > 0) --allocsUntilFailure;
  if (gcStress && !noCollect) collect(bytes);
#endif
  Obj *o;
  if (static_cast<size_t>(limit - top) >= bytes) {
    o = reinterpret_cast<Obj *>(top);
    top += bytes;
  } else if (!noCollect) {
    collect(bytes);
    o = reinterpret_cast<Obj *>(top);
    top += bytes;
  } else {
    o = overflowAlloc(*this, bytes);
  }
  o->tag = t | (words << 8);
  o->aux = 0;
  return o;
}

Obj *overflowAlloc(Ctx &c, size_t bytes) {
  if (static_cast<size_t>(c.overflowLimit - c.overflowTop) < bytes) {
    if (c.overflowBytes + c.liveBytes > c.maxLiveBytes) c.fail("out of memory: more than " + std::to_string(c.maxLiveBytes >> 20) + " MB live");
    size_t chunk = std::max(bytes, size_t(256) << 10);
    char *p = static_cast<char *>(std::malloc(chunk));
    if (!p) c.fail("out of memory");
    c.overflow.push_back(p);
    c.overflowTop = p;
    c.overflowLimit = p + chunk;
    c.overflowBytes += chunk;
  }
  Obj *o = reinterpret_cast<Obj *>(c.overflowTop);
  c.overflowTop += bytes;
  return o;
}

Value cons(Ctx &c, Value car, Value cdr) {
  if (c.roomFor(sizeof(Pair))) {
    auto *p = static_cast<Pair *>(c.allocSmall(T_PAIR, 2));
    p->car = car;
    p->cdr = cdr;
    return val(p);
  }
  Root a(c, car), d(c, cdr);
  auto *p = static_cast<Pair *>(c.alloc(T_PAIR, 2));
  p->car = a;
  p->cdr = d;
  return val(p);
}

Value makeVector(Ctx &c, size_t n, Value fill) {
  if (n > kMaxWords) c.fail("vector too long: " + std::to_string(n));
  Root f(c, fill);
  Obj *o = c.alloc(T_VECTOR, static_cast<uint32_t>(n));
  o->aux = static_cast<uint32_t>(n);
  for (size_t i = 0; i < n; ++i) slots(o)[i] = f;
  if (n == 0) slots(o)[0] = kNil;
  return val(o);
}

Ctx::~Ctx() {
  std::free(space);
  std::free(spare);
  for (char *chunk : overflow) std::free(chunk);
  for (Arena *a : arenas) delete a;
  for (auto &s : symbols) delete s.second;
}

}  // namespace lumo
