// The heap: a nursery where objects are made by bumping a pointer, and an old
// generation that never moves.
//
// A minor collection copies what survives in the nursery into the old
// generation, so it costs what survives, not what was made. Its roots are the
// context's registers, stacks, globals, handles and ports, the constants of
// code analysed since the last one (code's constants are written once, when
// it is analysed), and the remembered set: the old objects a store made point
// into the nursery (writeBarrier).
//
// The old generation is marked and swept in small steps, one after each
// minor collection, so that no pause grows with what is live. Marking starts
// by shading the roots; an object shaded is marked at once and waits on the
// mark stack until its fields are scanned. While it runs, a store into an old
// object shades the value stored, objects promoted are marked and their
// fields shaded, and the last step shades the roots again, so nothing live
// stays unmarked. The mark's sense flips at each marking, so sweeping never
// has to clear it: an object is marked when its kMark bit equals the heap's
// parity, and whatever is made old from the start of marking to the end of
// sweeping is made marked.
//
// Old objects live in blocks of cells of one size each (large ones alone);
// sweeping threads the dead cells of a block onto its free list, and a block
// left empty goes back to the system. Everything is scanned with explicit
// stacks, so deep data never deepens the C stack. Handles are indices into a
// table whose entries the collector updates, so they outlive every move.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "internal.h"

namespace lumo {

void traceHandles(Ctx &c, Value (*copy)(void *, Value), void *collector);  // api.cpp
Obj *overflowAlloc(Ctx &c, size_t bytes);

namespace {

constexpr size_t kBlockBytes = size_t(256) << 10;
constexpr size_t kLargeBytes = kLargeObjectBytes;
constexpr size_t kMaxNurseryBytes = size_t(1) << 20, kMinNurseryBytes = size_t(64) << 10;
// A cycle starts when the old generation has grown by a quarter since the
// last one (4 MB at the least). What marking scans, and the blocks sweeping
// visits, after each minor collection at the least, and per byte promoted
// by it, so that a cycle ends before the old generation has grown by as
// much again; and the empty blocks given back after each.
constexpr size_t kMarkStepBytes = size_t(256) << 10, kMarkPerPromoted = 4;
constexpr size_t kSweepStepBlocks = 8, kSweepPerPromotedBlock = 4;
constexpr size_t kReleaseStepBlocks = 4;
constexpr size_t kMinCycleGrowth = size_t(4) << 20;

// Memory straight from the system, so that what is freed goes back to it.
void *systemAlloc(size_t bytes) {
#if defined(_WIN32)
  return std::calloc(1, bytes);
#else
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
#endif
}

void systemFree(void *p, size_t bytes) {
  if (!p) return;
#if defined(_WIN32)
  (void)bytes;
  std::free(p);
#else
  munmap(p, bytes);
#endif
}

inline size_t objectBytes(const Obj *o) { return sizeof(Obj) + size_t(wordsOf(o)) * sizeof(Value); }

// A dead cell: type 0, the next free cell of its block after the header.
struct FreeCell {
  uint32_t tag, aux;
  FreeCell *next;
};

struct Block {
  char *data = nullptr;
  uint32_t cellBytes = 0, cells = 0;
  uint32_t used = 0;       // cells handed out from the untouched end
  uint32_t liveCells = 0;  // as of the last sweep, plus those made since
  FreeCell *free = nullptr;
  bool inAvail = false;
};

struct SizeClass {
  uint32_t cellBytes = 0;
  std::vector<Block *> blocks;
  std::vector<Block *> avail;  // blocks that may have room
};

// An old object of kCardedWords words and more is followed by its cards: a
// byte for each kCardSlots of its fields, set when a store may have made
// that part point into the nursery, so that a minor collection scans the
// parts stored into, not all of it.
constexpr uint32_t kCardSlots = 32, kCardedWords = 256;
inline bool isCarded(const Obj *o) { return wordsOf(o) >= kCardedWords; }
inline size_t cardBytesFor(uint32_t words) { return ((words + kCardSlots - 1) / kCardSlots + 7) & ~size_t(7); }
inline uint8_t *cardsOf(Obj *o) { return reinterpret_cast<uint8_t *>(o) + objectBytes(o); }
// What an object takes once old.
inline size_t oldBytesOf(const Obj *o) { return objectBytes(o) + (isCarded(o) ? cardBytesFor(wordsOf(o)) : 0); }
constexpr size_t kMaxCellBytes = kLargeBytes + ((kLargeBytes / sizeof(Value) / kCardSlots + 7) & ~size_t(7));

struct LargeObject {
  Obj *o;
  size_t bytes;  // with the cards
};

// Marking scans a large object this many fields at a time.
constexpr uint32_t kScanSlots = 4096;

// Visits the fields of o from..to (in slots; a frame's first two hold no
// value) and the code it refers to.
template <class Visit, class Arena>
void eachField(Obj *o, Visit &&visit, Arena &&arena, uint32_t from = 0, uint32_t to = UINT32_MAX) {
  Value *s = slots(o);
  uint32_t n = std::min(wordsOf(o), to);
  switch (typeOf(o)) {
    case T_PAIR:
    case T_VECTOR:
    case T_ENV:
    case T_RATNUM:
    case T_COMPNUM:
    case T_CONT:
    case T_RECORD:
    case T_RECTYPE:
    case T_PROMISE:
    case T_PARAM:
    case T_VALUES:
    case T_ENVIRONMENT:
      // Last first: a list's cdr is then scanned after its car, so that
      // marking a long list keeps the mark stack short.
      for (uint32_t i = n; i-- > from;) s[i] = visit(s[i]);
      break;
    case T_CLOSURE: {
      auto *cl = static_cast<Closure *>(o);
      arena(reinterpret_cast<Node *>(static_cast<uintptr_t>(cl->lambda)));
      cl->env = visit(cl->env);
      break;
    }
    case T_FRAME: {
      auto *f = static_cast<Frame *>(o);
      arena(reinterpret_cast<Node *>(static_cast<uintptr_t>(f->node)));
      for (uint32_t i = std::max(from, 2u); i < n; ++i) s[i] = visit(s[i]);
      break;
    }
    case T_MACRO:  // the syntax-rules form is a constant of the code that defined it
      arena(reinterpret_cast<Node *>(static_cast<uintptr_t>(s[0])));
      break;
    default:
      break;
  }
}

bool hasFields(const Obj *o) {
  switch (typeOf(o)) {
    case T_STRING:
    case T_BIGNUM:
    case T_FLONUM:
    case T_BYTEVECTOR:
    case T_PORT:
    case T_CALLBACK:
      return false;
    default:
      return true;
  }
}

struct Grey {
  Obj *o;
  uint32_t from;  // the fields before are scanned
};

// The mark stack, in segments: growing copies nothing (a long copy would be
// a pause of its own), and a stack going up and down across a segment's
// edge neither frees nor allocates, as a deque would at each crossing.
class MarkStack {
 public:
  MarkStack() = default;
  MarkStack(const MarkStack &) = delete;
  MarkStack &operator=(const MarkStack &) = delete;
  ~MarkStack() {
    for (Grey *s : segments_) delete[] s;
  }
  bool empty() const { return top_ == base_ && current_ == 0; }
  void push(Grey g) {
    if (top_ == end_) nextSegment();
    *top_++ = g;
  }
  Grey pop() {
    if (top_ == base_) previousSegment();
    return *--top_;
  }
  // Emptied, with one segment kept for the next marking.
  void clear() {
    for (size_t i = 1; i < segments_.size(); ++i) delete[] segments_[i];
    segments_.resize(std::min<size_t>(segments_.size(), 1));
    current_ = 0;
    top_ = base_ = segments_.empty() ? nullptr : segments_[0];
    end_ = base_ ? base_ + kSegment : nullptr;
  }

 private:
  static constexpr size_t kSegment = 4096;
  void nextSegment() {
    if (top_) ++current_;
    if (current_ == segments_.size()) segments_.push_back(new Grey[kSegment]);
    top_ = base_ = segments_[current_];
    end_ = base_ + kSegment;
  }
  void previousSegment() {  // only called when not empty
    --current_;
    base_ = segments_[current_];
    top_ = end_ = base_ + kSegment;
  }
  std::vector<Grey *> segments_;
  size_t current_ = 0;
  Grey *top_ = nullptr, *base_ = nullptr, *end_ = nullptr;
};

}  // namespace

struct Heap {
  char *nursery = nullptr;
  size_t nurseryBytes = 0;
  std::vector<SizeClass> classes;
  std::vector<uint8_t> classOfUnits;  // by the 8-byte units a cell must hold
  std::vector<char *> emptyBlocks;    // swept empty, kept a while for reuse
  std::vector<LargeObject> large;
  size_t blockBytes = 0, largeBytes = 0;  // held from the system
  size_t oldBytes = 0;                    // in cells handed out, the dead not yet swept among them
  std::vector<Obj *> remembered, promoted;
  std::vector<Global *> rememberedGlobals;
  MarkStack markStack;
  uint32_t parity = 0;
  enum Phase { IDLE, MARKING, SWEEPING } phase = IDLE;
  size_t markedBytes = 0, promotedBytes = 0;
  size_t madeOldSinceMarking = 0;  // what is live is at most the last marking's and this
  size_t nextCycleAt = kMinCycleGrowth;
  size_t largeSinceMinor = 0;
  std::vector<Block *> sweepList;
  size_t sweepNext = 0;
  size_t arenasAtCycleStart = 0;
  size_t newArenas = 0;  // arenas from this index on were made since the last minor collection
  size_t arenaLimit = 256;  // the most arenas before marking must end at once
  bool outOfMemory = false;

  Heap() {
    // Cells of every 8 bytes up to 256, then four sizes to each doubling.
    std::vector<uint32_t> sizes;
    for (uint32_t b = 16; b <= 256; b += 8) sizes.push_back(b);
    for (uint32_t b = 256; b < kLargeBytes; b *= 2)
      for (uint32_t q = 1; q <= 4; ++q) sizes.push_back(b + b / 4 * q);
    sizes.push_back(kMaxCellBytes);
    for (uint32_t b : sizes) {
      classes.emplace_back();
      classes.back().cellBytes = b;
    }
    classOfUnits.resize(kMaxCellBytes / 8 + 1);
    size_t k = 0;
    for (size_t u = 0; u < classOfUnits.size(); ++u) {
      while (classes[k].cellBytes < u * 8) ++k;
      classOfUnits[u] = static_cast<uint8_t>(k);
    }
  }

  ~Heap() {
    systemFree(nursery, nurseryBytes);
    for (SizeClass &sc : classes)
      for (Block *b : sc.blocks) {
        systemFree(b->data, kBlockBytes);
        delete b;
      }
    for (LargeObject &l : large) systemFree(l.o, l.bytes);
    for (char *b : emptyBlocks) systemFree(b, kBlockBytes);
  }

  bool marked(const Obj *o) const { return (o->tag & kMark) == parity; }

  // A cell of at least bytes for a promoted object; null when the system
  // has no memory left.
  Obj *cell(size_t bytes) {
    SizeClass &sc = classes[classOfUnits[(bytes + 7) / 8]];
    while (!sc.avail.empty()) {
      Block *b = sc.avail.back();
      Obj *o = nullptr;
      if (b->free) {
        o = reinterpret_cast<Obj *>(b->free);
        b->free = b->free->next;
      } else if (b->used < b->cells) {
        o = reinterpret_cast<Obj *>(b->data + size_t(b->used++) * b->cellBytes);
      }
      if (o) {
        ++b->liveCells;
        oldBytes += sc.cellBytes;
        return o;
      }
      b->inAvail = false;
      sc.avail.pop_back();
    }
    auto *b = new Block;
    if (!emptyBlocks.empty()) {
      b->data = emptyBlocks.back();
      emptyBlocks.pop_back();
      std::memset(b->data, 0, kBlockBytes);
    } else {
      b->data = static_cast<char *>(systemAlloc(kBlockBytes));
      if (!b->data) {
        delete b;
        return nullptr;
      }
      blockBytes += kBlockBytes;
    }
    b->cellBytes = sc.cellBytes;
    b->cells = static_cast<uint32_t>(kBlockBytes / sc.cellBytes);
    b->inAvail = true;
    sc.blocks.push_back(b);
    sc.avail.push_back(b);
    return cell(bytes);
  }

  // Gives back up to count empty blocks (all with SIZE_MAX).
  void releaseEmpty(size_t count) {
    while (count-- > 0 && !emptyBlocks.empty()) {
      systemFree(emptyBlocks.back(), kBlockBytes);
      emptyBlocks.pop_back();
      blockBytes -= kBlockBytes;
    }
  }

  // An old object's mark set; it waits on the mark stack for its fields.
  void shade(Obj *o) {
    if (marked(o)) return;
    o->tag ^= kMark;
    markedBytes += objectBytes(o);
    if (hasFields(o)) markStack.push({o, 0});
  }

  void sweepBlock(Block *b) {
    FreeCell *free = nullptr;
    uint32_t live = 0;
    for (uint32_t i = b->used; i-- > 0;) {
      auto *o = reinterpret_cast<Obj *>(b->data + size_t(i) * b->cellBytes);
      if ((o->tag & kTypeMask) != 0) {
        if (marked(o)) {
          ++live;
          continue;
        }
        oldBytes -= b->cellBytes;
#ifdef LUMO_TEST_HOOKS
        // A pointer left to a dead object reads garbage that fails loudly.
        std::memset(o, 0xa8, b->cellBytes);
#endif
      }
      auto *f = reinterpret_cast<FreeCell *>(o);
      f->tag = 0;
      f->next = free;
      free = f;
    }
    b->free = free;
    b->liveCells = live;
  }

  void forEachOld(void (*fn)(Obj *)) {
    for (SizeClass &sc : classes)
      for (Block *b : sc.blocks)
        for (uint32_t i = 0; i < b->used; ++i) {
          auto *o = reinterpret_cast<Obj *>(b->data + size_t(i) * b->cellBytes);
          if ((o->tag & kTypeMask) != 0) fn(o);
        }
    for (LargeObject &l : large) fn(l.o);
  }
};

void HeapDeleter::operator()(Heap *h) const { delete h; }

namespace {

std::string fullMessage(Ctx &c) { return "out of memory: more than " + std::to_string(c.maxLiveBytes >> 20) + " MB live"; }

[[noreturn]] void outOfMemory(Ctx &c, const std::string &what) {
  c.heap->outOfMemory = true;
  c.fail(what);
}

size_t nurseryBytesFor(const Ctx &c) {
  return std::min(kMaxNurseryBytes, std::max(kMinNurseryBytes, c.maxLiveBytes / 32));
}

void updateSpace(Ctx &c) {
  Heap &h = *c.heap;
  c.spaceBytes = h.nurseryBytes + h.blockBytes + h.largeBytes + c.overflowBytes;
}

// Visits every root with visit (which returns the value's new place) and the
// code the registers run with arena; the globals all, or only those
// remembered.
template <class Visit, class ArenaFn>
void eachRoot(Ctx &c, Visit &visit, ArenaFn &&arena, Value (*thunk)(void *, Value), bool allGlobals) {
  c.val = visit(c.val);
  c.env = visit(c.env);
  c.k = visit(c.k);
  c.fn = visit(c.fn);
  c.dyn = visit(c.dyn);
  arena(c.node);
  arena(c.where);
  arena(c.userWhere);
  arena(c.handBack);
  for (size_t i = 0; i < c.levelTop; ++i)
    if (c.levels[i].suspended) arena(c.levels[i].node);
  for (size_t i = 0; i < c.sp; ++i) c.stack[i] = visit(c.stack[i]);
  for (Value &v : c.roots) v = visit(v);
  for (Regs &r : c.saved) {
    r.val = visit(r.val);
    r.env = visit(r.env);
    r.k = visit(r.k);
    r.fn = visit(r.fn);
    r.dyn = visit(r.dyn);
    arena(r.node);
  }
  if (allGlobals) {
    for (Global &g : c.globals) g.value = visit(g.value);
  } else {
    for (Global *g : c.heap->rememberedGlobals) {
      g->remembered = false;
      g->value = visit(g->value);
    }
    c.heap->rememberedGlobals.clear();
  }
  traceHandles(c, thunk, &visit);
  tracePorts(c, thunk, &visit);
}

// Marking's view of a value: old objects are shaded, the rest left.
struct Shader {
  Heap &h;
  Value operator()(Value v) {
    if (isPtr(v)) {
      Obj *o = obj(v);
      if ((o->tag & (kOld | kStatic)) == kOld) h.shade(o);
    }
    return v;
  }
  static Value thunk(void *self, Value v) { return (*static_cast<Shader *>(self))(v); }
  void arena(const Node *n) {
    if (!n || !n->arena || n->arena->marked) return;
    n->arena->marked = true;
    for (Value *slot : n->arena->constants) (*this)(*slot);
  }
};

// The minor collection's view: a young object is promoted (once; its old
// place then forwards to the new one). While marking runs, the old objects
// that promoted ones point to are shaded (promoted objects are marked, and
// no barrier saw their stores); the roots and the remembered objects need
// not: the roots are shaded again when marking ends, and a store into an
// old object shaded what it stored.
struct Promoter {
  Ctx &c;
  Heap &h;
  bool shadeOld = false;
  // Without overflow chunks an object is young exactly when it is in the
  // nursery: the address tells, and old objects' headers stay out of the
  // cache.
  uintptr_t nursery = reinterpret_cast<uintptr_t>(h.nursery);
  bool byAddress = c.overflow.empty();
  __attribute__((always_inline)) Value operator()(Value v) {
    if (!isPtr(v)) return v;
    if (byAddress && !shadeOld && static_cast<uintptr_t>(v) - nursery >= h.nurseryBytes) return v;
    return promote(v);
  }
  __attribute__((noinline)) Value promote(Value v) {
    Obj *o = obj(v);
    if (o->tag & (kOld | kStatic)) {
      if (shadeOld && !(o->tag & kStatic)) h.shade(o);
      return v;
    }
    if (typeOf(o) == T_FORWARD) return slots(o)[0];
    size_t bytes = objectBytes(o);
    Obj *to = h.cell(oldBytesOf(o));
    if (!to) outOfMemory(c, "out of memory");
    std::memcpy(to, o, bytes);
    if (isCarded(o)) std::memset(cardsOf(to), 0, cardBytesFor(wordsOf(o)));  // its fields are all scanned now
    to->tag = (o->tag & ~(kMark | kRemembered)) | kOld | h.parity;
    if (c.marking) h.markedBytes += bytes;
    h.promotedBytes += bytes;
    h.madeOldSinceMarking += bytes;
    o->tag = (o->tag & ~kTypeMask) | T_FORWARD;
    slots(o)[0] = val(to);
    h.promoted.push_back(to);
    return val(to);
  }
  static Value thunk(void *self, Value v) { return (*static_cast<Promoter *>(self))(v); }
  void arena(const Node *n) {
    if (!c.marking || !n || !n->arena || n->arena->marked) return;
    n->arena->marked = true;  // and its constants shaded, as marking would
    bool was = shadeOld;
    shadeOld = true;
    for (Value *slot : n->arena->constants) *slot = (*this)(*slot);
    shadeOld = was;
  }
};

Obj *portSurvivesMinor(Obj *o) {
  if (o->tag & (kOld | kStatic)) return o;
  return typeOf(o) == T_FORWARD ? obj(slots(o)[0]) : nullptr;
}

Heap *g_sweepingHeap;  // for the port sweep's plain function
Obj *portSurvivesMarking(Obj *o) { return (o->tag & kStatic) || g_sweepingHeap->marked(o) ? o : nullptr; }

void resetEpoch(Obj *o) {
  if (typeOf(o) == T_FRAME) static_cast<Frame *>(o)->epoch = 0;
}

void minor(Ctx &c) {
  Heap &h = *c.heap;
  Promoter p{c, h};
  auto arena = [&](const Node *n) { p.arena(n); };
  h.promotedBytes = 0;
  eachRoot(c, p, arena, &Promoter::thunk, false);
  for (size_t i = h.newArenas; i < c.arenas.size(); ++i)
    for (Value *slot : c.arenas[i]->constants) *slot = p(*slot);
  for (size_t i = 0; i < h.remembered.size(); ++i) {
    Obj *o = h.remembered[i];
    o->tag &= ~kRemembered;
    if (!isCarded(o)) {
      eachField(o, p, arena);
      continue;
    }
    uint8_t *cards = cardsOf(o);
    uint32_t words = wordsOf(o);
    for (uint32_t card = 0; card * kCardSlots < words; ++card)
      if (cards[card]) {
        cards[card] = 0;
        eachField(o, p, arena, card * kCardSlots, (card + 1) * kCardSlots);
      }
  }
  h.remembered.clear();
  p.shadeOld = c.marking;
  while (!h.promoted.empty()) {
    Obj *o = h.promoted.back();
    h.promoted.pop_back();
    eachField(o, p, arena);
  }
  sweepPorts(c, &portSurvivesMinor);
  h.newArenas = c.arenas.size();
#ifdef LUMO_TEST_HOOKS
  if (c.gcStress) std::memset(h.nursery, 0xa8, static_cast<size_t>(c.top - h.nursery));
#endif
  size_t want = nurseryBytesFor(c);
  if (want != h.nurseryBytes || !h.nursery) {
    systemFree(h.nursery, h.nurseryBytes);
    h.nursery = static_cast<char *>(systemAlloc(want));
    h.nurseryBytes = h.nursery ? want : 0;
    if (!h.nursery) {
      c.top = c.limit = nullptr;
      outOfMemory(c, "out of memory");
    }
  }
  c.top = h.nursery;
  c.limit = h.nursery + h.nurseryBytes;
  for (char *chunk : c.overflow) std::free(chunk);
  c.overflow.clear();
  c.overflowTop = c.overflowLimit = nullptr;
  c.overflowBytes = 0;
  h.largeSinceMinor = 0;
  ++c.collections;
  // The epoch counter wraps: frames made before can no longer be told apart,
  // so every frame is marked as possibly captured.
  if (c.epoch >= 0xfffffff0u) {
    h.forEachOld(&resetEpoch);
    c.epoch = 1;
  }
  updateSpace(c);
}

void startMarking(Ctx &c) {
  Heap &h = *c.heap;
  h.parity ^= kMark;
  h.markedBytes = 0;
  h.markStack.clear();
  for (Arena *a : c.arenas) a->marked = false;
  h.arenasAtCycleStart = c.arenas.size();
  c.marking = true;
  h.phase = Heap::MARKING;
}

// Shades the roots; the nursery is empty (a minor collection came just
// before), so everything they reach is old.
void shadeRoots(Ctx &c) {
  Heap &h = *c.heap;
  Shader s{h};
  auto arena = [&](const Node *n) { s.arena(n); };
  eachRoot(c, s, arena, &Shader::thunk, true);
  for (Arena *a : c.pinned)
    if (!a->marked) {
      a->marked = true;
      for (Value *slot : a->constants) s(*slot);
    }
  // Code made during this marking is the collector's from the start.
  for (size_t i = h.arenasAtCycleStart; i < c.arenas.size(); ++i)
    if (!c.arenas[i]->marked) {
      c.arenas[i]->marked = true;
      for (Value *slot : c.arenas[i]->constants) s(*slot);
    }
}

// Scans shaded objects' fields until about budget bytes are done; true when
// none wait.
bool markStep(Ctx &c, size_t budget) {
  Heap &h = *c.heap;
  Shader s{h};
  auto arena = [&](const Node *n) { s.arena(n); };
  size_t done = 0;
  while (!h.markStack.empty() && done < budget) {
    Grey g = h.markStack.pop();
    uint32_t words = wordsOf(g.o);
    if (words - g.from > kScanSlots) {
      h.markStack.push({g.o, g.from + kScanSlots});
      eachField(g.o, s, arena, g.from, g.from + kScanSlots);
      done += kScanSlots * sizeof(Value);
    } else {
      eachField(g.o, s, arena, g.from);
      done += sizeof(Obj) + (words - g.from) * sizeof(Value);
    }
  }
  return h.markStack.empty();
}

void finishMarking(Ctx &c) {
  Heap &h = *c.heap;
  shadeRoots(c);
  markStep(c, SIZE_MAX);
  h.markStack.clear();
  c.marking = false;
  c.liveBytes = h.markedBytes;
  h.madeOldSinceMarking = 0;
  size_t kept = 0;
  for (size_t i = 0; i < c.arenas.size(); ++i) {
    Arena *a = c.arenas[i];
    if (a->marked || i >= h.arenasAtCycleStart) {
      c.arenas[kept++] = a;
    } else {
      delete a;
    }
  }
  c.arenas.resize(kept);
  h.newArenas = kept;
  // At least one new arena per 256 bytes live between collections: loading
  // a long file of small forms, whose text stays live, marks each byte live
  // a bounded number of times per form, not once per 256 forms. Analysis
  // asks for the next cycle three quarters of the way, so that it is done,
  // in steps, by the time the limit is reached.
  h.arenaLimit = std::max<size_t>({256, kept * 2, kept + c.liveBytes / 256});
  c.arenasAtNextCollection = kept + (h.arenaLimit - kept) / 4 * 3;
  g_sweepingHeap = &h;
  sweepPorts(c, &portSurvivesMarking);
  h.sweepList.clear();
  for (SizeClass &sc : h.classes) h.sweepList.insert(h.sweepList.end(), sc.blocks.begin(), sc.blocks.end());
  h.sweepNext = 0;
  h.phase = Heap::SWEEPING;
}

void finishSweeping(Ctx &c) {
  Heap &h = *c.heap;
  while (h.sweepNext < h.sweepList.size()) h.sweepBlock(h.sweepList[h.sweepNext++]);
  h.sweepList.clear();
  h.sweepList.shrink_to_fit();
  for (SizeClass &sc : h.classes) {
    size_t kept = 0;
    sc.avail.clear();
    for (Block *b : sc.blocks) {
      if (b->liveCells == 0) {
        // Given back a few at a time by the steps that follow: doing it
        // all at once would be a pause of its own.
        h.emptyBlocks.push_back(b->data);
        delete b;
        continue;
      }
      sc.blocks[kept++] = b;
      b->inAvail = b->free || b->used < b->cells;
      if (b->inAvail) sc.avail.push_back(b);
    }
    sc.blocks.resize(kept);
  }
  size_t kept = 0;
  for (LargeObject &l : h.large) {
    if (h.marked(l.o)) {
      h.large[kept++] = l;
    } else {
      h.oldBytes -= l.bytes;
      h.largeBytes -= l.bytes;
      systemFree(l.o, l.bytes);
    }
  }
  h.large.resize(kept);
  h.nextCycleAt = h.oldBytes + std::max(kMinCycleGrowth, h.oldBytes / 4);
  h.phase = Heap::IDLE;
  updateSpace(c);
}

// The old generation marked and swept to the end, from wherever its cycle is.
void fullCycle(Ctx &c) {
  Heap &h = *c.heap;
  if (h.phase == Heap::MARKING) finishMarking(c);
  if (h.phase == Heap::SWEEPING) finishSweeping(c);
  startMarking(c);
  finishMarking(c);
  finishSweeping(c);
}

void checkLimit(Ctx &c) {
  if (c.liveBytes + c.symbolBytes > c.maxLiveBytes) outOfMemory(c, fullMessage(c));
}

// After a minor collection: the old generation's next step.
void pace(Ctx &c) {
  Heap &h = *c.heap;
  size_t markBudget = kMarkStepBytes + kMarkPerPromoted * h.promotedBytes;
  size_t sweepBudget = kSweepStepBlocks + kSweepPerPromotedBlock * h.promotedBytes / kBlockBytes;
  h.releaseEmpty(kReleaseStepBlocks);
#ifdef LUMO_TEST_HOOKS
  if (c.gcStress) {
    // Cycles one after the other in small steps, so that marking and
    // sweeping run between nearly every two allocations.
    markBudget = 2048;
    sweepBudget = 1;
    if (h.phase == Heap::IDLE) h.nextCycleAt = 0;
  }
#endif
  if (c.liveBytes + h.madeOldSinceMarking + c.symbolBytes > c.maxLiveBytes) {
    // Past the limit unless some of it is garbage: find out now.
    fullCycle(c);
    checkLimit(c);
    return;
  }
  switch (h.phase) {
    case Heap::IDLE:
      if (h.oldBytes < h.nextCycleAt) break;
      startMarking(c);
      shadeRoots(c);
      break;
    case Heap::MARKING:
      if (markStep(c, markBudget)) {
        finishMarking(c);
        checkLimit(c);
      }
      break;
    case Heap::SWEEPING: {
      size_t end = std::min(h.sweepList.size(), h.sweepNext + sweepBudget);
      while (h.sweepNext < end) h.sweepBlock(h.sweepList[h.sweepNext++]);
      if (h.sweepNext == h.sweepList.size()) finishSweeping(c);
      break;
    }
  }
}

void collectYoung(Ctx &c) {
  minor(c);
  pace(c);
  updateSpace(c);
}

// A large object, its cards all set (its fields are stored without the
// barrier, as a fresh object's are) and remembered.
Obj *largeAlloc(Ctx &c, Type t, uint32_t words) {
  Heap &h = *c.heap;
  size_t bytes = sizeof(Obj) + size_t(words) * sizeof(Value), cards = cardBytesFor(words);
  if (!c.noCollect && h.largeSinceMinor + bytes > h.nurseryBytes) collectYoung(c);
  void *p = systemAlloc(bytes + cards);
  if (!p) {
    if (!c.noCollect) {
      minor(c);
      fullCycle(c);
    }
    p = systemAlloc(bytes + cards);
    if (!p) outOfMemory(c, "out of memory");
  }
  // The system's memory comes zeroed, so no field holds garbage before it is stored.
  auto *o = static_cast<Obj *>(p);
  std::memset(static_cast<char *>(p) + bytes, 1, cards);
  o->tag = t | (words << kSizeShift) | kOld | h.parity | kRemembered;
  o->aux = 0;
  h.remembered.push_back(o);
  h.large.push_back({o, cards + bytes});
  h.largeBytes += cards + bytes;
  h.oldBytes += bytes;
  h.largeSinceMinor += bytes;
  h.madeOldSinceMarking += bytes;
  if (c.marking) {
    // Made marked, its fields are scanned once stored.
    h.markedBytes += bytes;
    if (hasFields(o)) h.markStack.push({o, 0});
  }
  updateSpace(c);
  return o;
}

}  // namespace

void barrierSlow(Ctx &c, Obj *holder, Value v, const Value *slot) {
  Heap &h = *c.heap;
  Obj *o = obj(v);
  if (!(o->tag & kOld)) {
    if (isCarded(holder)) {
      uint8_t *cards = cardsOf(holder);
      if (slot) {
        cards[static_cast<size_t>(slot - slots(holder)) / kCardSlots] = 1;
      } else {
        std::memset(cards, 1, (wordsOf(holder) + kCardSlots - 1) / kCardSlots);
      }
    }
    if (!(holder->tag & kRemembered)) {
      holder->tag |= kRemembered;
      h.remembered.push_back(holder);
    }
  } else if (c.marking) {
    h.shade(o);
  }
}

void rememberGlobal(Ctx &c, Global *g) {
  if (!c.heap) c.heap.reset(new Heap);
  g->remembered = true;
  c.heap->rememberedGlobals.push_back(g);
}

void Ctx::collect(size_t) {
  if (!heap || noCollect) return;
  if (heap->phase == Heap::IDLE) {
    minor(*this);
    startMarking(*this);
    shadeRoots(*this);
  } else if (heap->phase == Heap::MARKING && arenas.size() >= heap->arenaLimit) {
    minor(*this);
    finishMarking(*this);
    checkLimit(*this);
  } else {
    collectYoung(*this);
  }
}

void collectFully(Ctx &c) {
  if (!c.heap) c.heap.reset(new Heap);
  minor(c);
  fullCycle(c);
  c.heap->releaseEmpty(SIZE_MAX);
  updateSpace(c);
  checkLimit(c);
}

void afterOutOfMemory(Ctx &c) {
  if (!c.heap || !c.heap->outOfMemory || c.noCollect) return;
  c.heap->outOfMemory = false;
  try {
    collectFully(c);
  } catch (const Error &) {
  }
}

Obj *Ctx::alloc(Type t, uint32_t words) {
  if (words == 0) words = 1;  // room for the forwarding address
  if (words > kMaxWords) fail("object too large");
  size_t bytes = sizeof(Obj) + size_t(words) * sizeof(Value);
  if (bytes > maxLiveBytes) fail("out of memory: an object of " + std::to_string(bytes >> 20) + " MB");
  if (!heap) heap.reset(new Heap);
#ifdef LUMO_TEST_HOOKS
  if (allocsUntilFailure == 0) {
    allocsUntilFailure = -1;
    fail("out of memory (injected)");
  }
  if (allocsUntilFailure > 0) --allocsUntilFailure;
  if (gcStress && !noCollect) collectYoung(*this);
#endif
  Obj *o;
  if (bytes > kLargeBytes) {
    return largeAlloc(*this, t, words);
  } else if (static_cast<size_t>(limit - top) >= bytes) {
    o = reinterpret_cast<Obj *>(top);
    top += bytes;
  } else if (!noCollect) {
    collectYoung(*this);
    o = reinterpret_cast<Obj *>(top);
    top += bytes;
  } else {
    o = overflowAlloc(*this, bytes);
  }
  o->tag = t | (words << kSizeShift);
  o->aux = 0;
  return o;
}

Obj *overflowAlloc(Ctx &c, size_t bytes) {
  if (static_cast<size_t>(c.overflowLimit - c.overflowTop) < bytes) {
    if (c.overflowBytes + c.liveBytes > c.maxLiveBytes) outOfMemory(c, fullMessage(c));
    size_t chunk = std::max(bytes, size_t(256) << 10);
    char *p = static_cast<char *>(std::malloc(chunk));
    if (!p) outOfMemory(c, "out of memory");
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

void ListBuilder::add(Value item, uint32_t line) {
  Value p = cons(c_, item, kNil);
  static_cast<Pair *>(obj(p))->aux = line;
  if (head_.get() == kNil) {
    head_.set(p);
  } else {
    static_cast<Pair *>(obj(last_))->cdr = p;
    writeBarrier(c_, obj(last_), p);
  }
  last_.set(p);
}

Value ListBuilder::finish(Value tail) {
  if (head_.get() == kNil) return tail;
  static_cast<Pair *>(obj(last_))->cdr = tail;
  writeBarrier(c_, obj(last_), tail);
  return head_;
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
  heap.reset();
  for (char *chunk : overflow) std::free(chunk);
  for (Arena *a : arenas) delete a;
}

}  // namespace lumo
