// Internal to the library: value representation, heap objects, the context
// with its machine registers, and the entry points the parts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumo {

// A value is a tagged 64-bit word on every target, so integers have the same
// range on the 32-bit Windows build as natively.
//   ...xx1  integer (62 bits + sign)
//   ...000  pointer to an object (never 0)
//   ...010  constants: false, true, (), unspecified, end of file, unassigned
//   ...110  character (code << 3)
using Value = uint64_t;

constexpr Value kFalse = 0x02, kTrue = 0x12, kNil = 0x22, kUnspec = 0x32, kEof = 0x42, kUndef = 0x52;
constexpr int64_t kFixMax = (INT64_C(1) << 61) - 1 + (INT64_C(1) << 61);
constexpr int64_t kFixMin = -kFixMax - 1;

inline bool isFix(Value v) { return v & 1; }
inline int64_t fixVal(Value v) { return static_cast<int64_t>(v) >> 1; }
inline Value mkFix(int64_t i) { return (static_cast<uint64_t>(i) << 1) | 1; }
inline bool isChar(Value v) { return (v & 7) == 6; }
inline int charVal(Value v) { return static_cast<int>(v >> 3); }
inline Value mkChar(int c) { return (static_cast<uint64_t>(c) << 3) | 6; }
inline bool isPtr(Value v) { return (v & 7) == 0 && v != 0; }
inline bool truthy(Value v) { return v != kFalse; }
inline Value mkBool(bool b) { return b ? kTrue : kFalse; }

enum Type : uint8_t {
  T_PAIR = 1, T_STRING, T_VECTOR, T_SYMBOL, T_PRIM, T_CLOSURE, T_ENV, T_FRAME, T_CONT,
  T_CALLBACK, T_FORWARD,
  T_BIGNUM, T_RATNUM, T_FLONUM,
  T_BYTEVECTOR, T_PORT,
  T_RECORD, T_RECTYPE, T_PROMISE, T_PARAM, T_VALUES, T_MACRO, T_ENVIRONMENT,
  T_COMPNUM
};

// Every object starts with this header. tag: type in the low 5 bits; then
// the collector's bits: kMark (an old object's mark, its sense flipping at
// each marking), kOld (promoted out of the nursery), kStatic (outside the
// collected heap: symbols, built-in primitives), kRemembered (an old object
// in the remembered set); the size in words after the header above those.
// aux: a per-type field. Aligned to 8 so that every object outside the heap
// too (symbols kept in a deque, the primitive tables) can be tagged as a
// pointer: where a string is 12 bytes, a Symbol would otherwise be 28.
struct alignas(8) Obj {
  uint32_t tag;
  uint32_t aux;
};
constexpr uint32_t kTypeMask = 0x1f, kMark = 0x20, kOld = 0x40, kStatic = 0x80, kRemembered = 0x100;
static_assert(T_COMPNUM <= kTypeMask, "the types fit below the collector's bits");
constexpr int kSizeShift = 9;
constexpr uint32_t kMaxWords = (1u << (32 - kSizeShift)) - 1;

inline Obj *obj(Value v) { return reinterpret_cast<Obj *>(static_cast<uintptr_t>(v)); }
inline Value val(const void *p) { return static_cast<Value>(reinterpret_cast<uintptr_t>(p)); }
inline Type typeOf(const Obj *o) { return static_cast<Type>(o->tag & kTypeMask); }
inline uint32_t wordsOf(const Obj *o) { return o->tag >> kSizeShift; }
inline bool is(Value v, Type t) { return isPtr(v) && typeOf(obj(v)) == t; }
inline Value *slots(Obj *o) { return reinterpret_cast<Value *>(o + 1); }

struct Pair : Obj { Value car, cdr; };           // aux: source line, 0 if none
// Unicode code points, fixed width (strings.cpp). aux: the length in characters.
struct String : Obj { uint32_t *chars() { return reinterpret_cast<uint32_t *>(this + 1); } };
struct Closure : Obj { uint64_t lambda; Value env; };
struct Cont : Obj { Value frames, dyn; };  // dyn: the dynamic environment to rewind to
// name: the Symbol the host first defined it as (LUDefine), 0 before that.
struct Callback : Obj { uint64_t fn, user, name; };
// A continuation frame: the node to go on with, the environment, the frame
// below and the values gathered so far. aux: the index of the step. epoch
// tells whether the frame may have been captured since it was made.
struct Frame : Obj { uint64_t node; uint32_t epoch, depth; Value env, next; };
inline Value *frameSlots(Frame *f) { return reinterpret_cast<Value *>(f + 1); }
// An environment: the enclosing one, then the variables.
struct Env : Obj { Value parent; };
inline Value *envSlots(Env *e) { return reinterpret_cast<Value *>(e + 1); }

struct Global;
struct Symbol : Obj {
  std::string name;
  Global *global = nullptr;
  uint32_t handle = 0;
};
// remembered: its value may be in the nursery (the collector's, set by setGlobal).
struct Global { Value value = kUndef; Symbol *name = nullptr; bool remembered = false; };
// The bindings of a user's library (libraries.cpp): the globals of the
// names it defines or imports, its own, not the program's; a standard
// library's name means its binding as the context made it (Ctx::standard),
// every other name the program's global. An environment's namespace is
// closed: the program's own globals are not there, only the standard
// libraries' bindings and what it imported or defined.
struct Namespace {
  std::unordered_map<Symbol *, Global *> names;
  bool closed = false;
};
// An identifier that a macro's expansion put into the code (aux 1; an
// interned symbol's aux is 0, or 2 and up once analysis has looked at it as
// the head of a form): it means
// what base means where the macro was defined (scope, null for the top
// level), unless code of the same expansion binds it.
struct Alias : Symbol { Symbol *base = nullptr; const void *scope = nullptr; };
inline bool isAlias(const Symbol *s) { return s->aux == 1; }
inline Symbol *rootName(Symbol *s) {
  while (isAlias(s)) s = static_cast<Alias *>(s)->base;
  return s;
}

// encoding.cpp
enum class Encoding : uint8_t { CP932, UTF8 };
struct PortTable;  // ports.cpp
struct PortTableDeleter { void operator()(PortTable *) const; };

struct Ctx;
struct Heap;  // heap.cpp
struct HeapDeleter { void operator()(Heap *) const; };
constexpr size_t kDefaultLiveLimit = size_t(512) << 20;
// Larger objects are made old and alone: copying them would cost more than
// they would spend in the nursery.
constexpr size_t kLargeObjectBytes = size_t(16) << 10;
using PrimFn = Value (*)(Ctx &, int argc, Value *argv);
enum PrimKind : uint8_t { P_PLAIN, P_APPLY, P_CALLCC, P_LOAD, P_EVAL };
struct Prim : Obj {
  const char *name;
  PrimFn fn;
  int16_t minArgs, maxArgs;  // maxArgs -1: any number
  PrimKind kind;
};

// ---- analysed code ----------------------------------------------------------
enum NodeKind : uint8_t {
  N_CONST, N_LREF, N_GREF, N_LSET, N_GSET, N_GDEF, N_IF, N_LAMBDA, N_SEQ, N_APP, N_LET,
  N_AND, N_OR, N_HALT, N_LOAD
};
struct Arena;
struct Node {
  NodeKind kind;
  bool simpleCandidate = false;  // an application of a global that may be a primitive
  bool direct = false;           // whether it was one, as of directVersion
  uint32_t directVersion = 0;
  uint16_t file = 0;
  uint32_t line = 0;
  Arena *arena = nullptr;        // nullptr for the context's static nodes
  Node *arenaNext = nullptr;     // the arena's node made before this one
  // The procedure whose body holds the node (null at the top level), named
  // in the call chain of an uncaught error.
  struct LambdaNode *owner = nullptr;
  virtual ~Node() = default;
  explicit Node(NodeKind k) : kind(k) {}
};
struct ConstNode : Node { Value value; ConstNode() : Node(N_CONST) {} };
struct LRefNode : Node { uint32_t depth = 0, slot = 0; Symbol *name = nullptr; Node *value = nullptr; LRefNode(NodeKind k) : Node(k) {} };
struct GRefNode : Node { Global *global = nullptr; Node *value = nullptr; GRefNode(NodeKind k) : Node(k) {} };
struct IfNode : Node { Node *test, *then, *otherwise; IfNode() : Node(N_IF) {} };
struct LambdaNode : Node {
  uint32_t required = 0, slots = 0;
  bool rest = false;
  Symbol *name = nullptr;
  Node *body = nullptr;
  LambdaNode() : Node(N_LAMBDA) {}
};
struct SeqNode : Node { std::vector<Node *> items; SeqNode(NodeKind k) : Node(k) {} };
// The primitives the machine computes in place for the common operands
// (fixnums, flonums, pairs, vectors), falling back on the primitive itself.
enum FastOp : uint8_t {
  F_NONE, F_ADD, F_SUB, F_MUL, F_NUM_EQ, F_LT, F_GT, F_LE, F_GE, F_EQ, F_NOT, F_NULL, F_PAIR, F_CAR, F_CDR,
  F_ZERO, F_VECTOR_REF, F_VECTOR_SET, F_QUOTIENT, F_REMAINDER, F_MODULO, F_STRING_REF, F_STRING_LENGTH,
  F_VECTOR_LENGTH, F_CONS, F_CHAR_EQ, F_COUNT
};
// N_APP: items[0] is the procedure. N_LET: items are the initial values of
// the new environment described by lambda. fastPrim: the primitive the
// head held when the node last looked, op what the machine does in its place.
struct Prim;
struct AppNode : Node {
  std::vector<Node *> items;
  LambdaNode *lambda = nullptr;
  const Prim *fastPrim = nullptr;
  FastOp op = F_NONE;
  bool leafTail = false;  // 2 to 4 items, those after the first operand constants or locals
  // How the machine evaluates it in place once it is known to be direct:
  // a routine for the shape of its operands (machine.cpp).
  Value (*quick)(Ctx &, AppNode *) = nullptr;
  AppNode(NodeKind k) : Node(k) {}
};

// The nodes made from one top-level expression; freed by the collector once
// no closure, frame or register refers to them.
struct Arena {
  Arena() = default;
  Arena(const Arena &) = delete;
  Arena &operator=(const Arena &) = delete;
  ~Arena();
  // The nodes are bumped out of the arena's memory: a small form's code
  // takes a single allocation, the arena's own.
  template <class T, class... A>
  T *make(A... args) {
    T *n = new (place(sizeof(T))) T(args...);
    n->arena = this;
    n->arenaNext = last;
    last = n;
    return n;
  }
  void *place(size_t bytes);
  Node *last = nullptr;
  char *top = first, *end = first + sizeof first;
  std::vector<char *> chunks;
  alignas(16) char first[320];
  std::vector<Value *> constants;  // quoted data inside the nodes
  bool marked = false;
  std::vector<std::unique_ptr<struct Alias>> aliases;  // identifiers macros put into this code
};

// ---- errors --------------------------------------------------------------------
struct Error {
  std::string message;  // "file:line: what"
  bool reported = false;
  Value raised = 0;    // the object raise was given, when it came from raise or error
  // Ends the library call: no handler of the script may catch it (a call
  // stopped from outside, by its budget or an interrupt, among others, or a
  // loop could go on for ever).
  bool fatal = false;
  const Node *at = nullptr;  // where it was raised, when known
};

// ---- the context ------------------------------------------------------------------
struct Regs {
  Value val, env, k, fn;
  Node *node;
  size_t sp;
  Value dyn;
};

// A call of the machine's recursive evaluator (machine.cpp). One that waits
// for a subexpression's value (suspended) is what a continuation frame of
// node would be: aux as the frame's, its environment at stack[envAt] and,
// for a call, the operands evaluated so far from stack[base].
struct Level {
  Node *node;
  uint32_t aux, envAt, base;
  bool suspended;
};

struct Ctx {
  uint32_t index = 0;  // in the context table
  // heap.cpp: bump allocation in the nursery; the rest of the heap's state
  // (the old generation, the remembered set, marking) is in heap.
  char *top = nullptr, *limit = nullptr;
  std::unique_ptr<struct Heap, HeapDeleter> heap;
  bool marking = false;  // the old generation is being marked: stores shade what they store
  // The live limit counts the old generation's live data and the interned
  // symbols (symbolBytes); liveBytes is what the last marking found.
  size_t spaceBytes = 0, liveBytes = 0, symbolBytes = 0, maxLiveBytes = kDefaultLiveLimit;
  uint64_t collections = 0;
  uint32_t epoch = 1;
  // Advances when a global starts or stops holding a direct primitive, which
  // invalidates what the nodes remember about calling them in place.
  uint32_t directVersion = 1;
  uint32_t maxDepth = 1000000;
  // Frames allowed beyond maxDepth while the script's handler of a depth
  // error runs (0 when none is), so that it can run at all.
  uint32_t depthRoom = 0;
  const Prim *fastPrims[F_COUNT] = {};  // the primitive each FastOp stands for
  // registers of the machine
  Value val = kUnspec, env = kNil, k = kNil, fn = kUnspec;
  // The dynamic environment: a list of dynamic-wind entries, handler stacks
  // and parameter bindings, innermost first (control.cpp).
  Value dyn = kNil;
  // While code is analysed nothing moves: allocations that do not fit go to
  // overflow chunks, which the next collection empties.
  int noCollect = 0;
  std::vector<char *> overflow;
  char *overflowTop = nullptr, *overflowLimit = nullptr;
  size_t overflowBytes = 0;
  Node *node = nullptr;
  std::vector<Value> stack;  // arguments being passed; a root
  size_t sp = 0;
  std::vector<Value> roots;  // values held by C++ code across an allocation
  std::vector<Regs> saved;   // registers of the calls this one is nested in
  // The recursive evaluator's calls, outermost first; what it hands back to
  // the machine when it stops (what to run next: a node to evaluate in env,
  // or the procedure and arguments on top of the stack to apply).
  std::vector<Level> levels;  // levels[0, levelTop) are in use
  size_t levelTop = 0;
  int64_t levelLimit = 0;  // the level whose frame would pass the depth limit
  Node *handBack = nullptr;
  int handBackArgc = -1;     // -1: evaluate handBack, else apply, handBack the call
  std::vector<Arena *> arenas;
  size_t arenasAtNextCollection = 256;
  std::vector<Arena *> pinned;
  // Symbols and globals live as long as the context: kept in blocks, which a
  // deque grows without moving them; the table's keys are the symbols' names.
  std::deque<Symbol> symbolStore;
  std::unordered_map<std::string_view, Symbol *> symbols;
  Symbol *quoteSymbol = nullptr, *quasiquoteSymbol = nullptr;  // symbols are never freed
  std::deque<Global> globals;
  // The libraries whose bodies are being evaluated, innermost last: the
  // code of the last one is analysed with its bindings.
  std::vector<std::unique_ptr<Namespace>> namespaces;
  std::vector<Namespace *> libraryStack;
  // The standard libraries' bindings as the context made them: copies of
  // the globals, which a library's or an environment's code means by those
  // names whatever the program defines or assigns under them since.
  Namespace standard;
  std::vector<std::string> files;  // file names by id; 0 is "<string>"
  Node *where = nullptr;           // the node an error is reported at
  Node *userWhere = nullptr;       // the last call of a script's procedure, for errors in the prelude's
  // The call chain the machine worked out for an error no handler catches,
  // until it is reported; the chain of the error reported last (LUGetErrorTrace).
  std::string pendingTrace, errorTrace;
  uint16_t currentFile = 0;
  uint16_t preludeFile = 0xffff;   // the library's own procedures written in Scheme
  int apiDepth = 0;
  uintptr_t stackBase = 0;  // where the outermost call into the library began
  int callbackDepth = 0;
  bool callbackFailed = false;
  std::vector<std::vector<uint32_t>> handleScopes;
  // Each running callback's call in the script (file -1: the host applied
  // it), where the errors of the host's calls from inside it are blamed.
  struct HostCall {
    int32_t file;
    uint32_t line;
    const Symbol *name;
  };
  std::vector<HostCall> hostCalls;
  std::unordered_map<Value, uint32_t> handleOf;  // object -> handle index
  std::unique_ptr<Node> haltNode, loadNode;
  uint64_t randomState = 0x2545F4914F6CDD1DULL;
  FILE *out = stdout;
  std::string *capture = nullptr;  // output goes here instead, for tests
  // Text: the encoding of source, of the host's texts and of textual ports;
  // ports.cpp: the port table and the host's sink for the standard output.
  Encoding encoding = Encoding::CP932;
  bool foldCase = false;  // the reader's #!fold-case state for the text being read
  std::unique_ptr<PortTable, PortTableDeleter> ports;
  // prelude.cpp: the library's procedures not read yet, by the global they define
  struct PendingForm {
    const char *text;
    size_t size, pos;
    uint32_t line;
  };
  std::unordered_map<Global *, PendingForm> pending;
  void (*outputSink)(void *, const char *, uint32_t) = nullptr;
  void *outputUser = nullptr;
  // The budget of one outermost library call, set by the host (0: none), and
  // the steps taken in the current one. The clock and the interrupt request
  // are looked at every kCheckSteps steps, so a step stays one add and one
  // compare.
  uint64_t budgetSteps = 0, budgetMillis = 0;
  uint64_t stepsUsed = 0, nextCheck = 0;
  int64_t callStartMillis = 0;
  uint32_t handle = 0;  // the context's own handle, as the host knows it
  // The host's exit handler (an LUExitHandler) and its call convention's
  // plain equivalent; null: exit ends only the script's call.
  void (*exitHandler)(uint32_t context, int status) = nullptr;
  void startCall();
  [[noreturn]] void stopCall(const char *why);
  void checkBudget();
#ifdef LUMO_TEST_HOOKS
  uint64_t steps = 0, stepLimit = 0;
  int64_t allocsUntilFailure = -1;
  bool gcStress = false;
  bool filesForbidden = false;  // include and libraries read no file
#endif

  ~Ctx();

  [[noreturn]] void fail(const std::string &what);
  [[noreturn]] void failAt(const Node *n, const std::string &what);
  std::string location(const Node *n) const;

  Obj *alloc(Type t, uint32_t words);
  // Asks for the old generation to be collected soon: a cycle starts, in
  // steps, unless one runs already.
  // Whether bytes can be allocated at once in the nursery, with no
  // collection (nor a hook of the tests) on the way.
  bool roomFor(size_t bytes) const {
#ifdef LUMO_TEST_HOOKS
    if (gcStress || allocsUntilFailure >= 0) return false;
#endif
    return bytes <= kLargeObjectBytes && static_cast<size_t>(limit - top) >= bytes;
  }
  // alloc for a small object (1 word and up), inline while it fits.
  Obj *allocSmall(Type t, uint32_t words) {
    size_t bytes = sizeof(Obj) + size_t(words) * sizeof(Value);
    if (!roomFor(bytes)) return alloc(t, words);
    auto *o = reinterpret_cast<Obj *>(top);
    top += bytes;
    o->tag = t | (words << kSizeShift);
    o->aux = 0;
    return o;
  }
  void collect(size_t needBytes);
  Symbol *intern(const std::string &name);
  Global *global(Symbol *s);
  void push(Value v) {
    if (sp == stack.size()) stack.resize(stack.size() * 2 + 64);
    stack[sp++] = v;
  }
  void step();
};

// A value kept across allocations: the collector updates it in ctx.roots.
class Root {
 public:
  Root(Ctx &c, Value v) : c_(c), i_(c.roots.size()) { c.roots.push_back(v); }
  ~Root() { c_.roots.pop_back(); }
  Root(const Root &) = delete;
  Root &operator=(const Root &) = delete;
  Value get() const { return c_.roots[i_]; }
  void set(Value v) { c_.roots[i_] = v; }
  operator Value() const { return get(); }

 private:
  Ctx &c_;
  size_t i_;
};

// A list made at its end, held from the collector while it grows.
class ListBuilder {
 public:
  explicit ListBuilder(Ctx &c) : c_(c), head_(c, kNil), last_(c, kNil) {}
  // item as the list's new last element; line, when not 0, is its pair's
  // source line (a form's).
  void add(Value item, uint32_t line = 0);
  // The pairs' last cdr becomes tail; a list without pairs is tail itself.
  Value finish(Value tail);
  Value list() const { return head_; }

 private:
  Ctx &c_;
  Root head_, last_;
};

// The C stack the library allows itself below the host's outermost call: the
// recursive parts (reader, analysis, calls made in place, nested calls from
// callbacks) stop with an error before a thread's stack (1 MB by default on
// Windows) could run out, whatever the build's frame sizes.
#if defined(__SANITIZE_ADDRESS__)
#define LUMO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_SANITIZED 1
#endif
#endif
#ifdef LUMO_SANITIZED
// The sanitizer's frames are several times larger; its builds run on Linux
// threads with 8 MB of stack.
constexpr uintptr_t kStackBudget = uintptr_t(2) << 20;
#else
constexpr uintptr_t kStackBudget = uintptr_t(256) << 10;
#endif
inline bool stackExhausted(const Ctx &c) {
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return c.stackBase > here && c.stackBase - here > kStackBudget;
}

constexpr uint64_t kCheckSteps = 4096;

inline void Ctx::step() {
  if (++stepsUsed >= nextCheck) checkBudget();
#ifdef LUMO_TEST_HOOKS
  if (stepLimit && ++steps > stepLimit) fail("step limit reached");
#endif
}

// A primitive that may be called in place: it neither captures nor re-enters.
inline bool isDirect(Value v) { return is(v, T_PRIM) && static_cast<Prim *>(obj(v))->kind == P_PLAIN; }

void rememberGlobal(Ctx &c, Global *g);  // heap.cpp
// Stores a global's new value, noting a change of what it can be called as;
// every store into a global comes here, so that a minor collection visits
// only the globals given young values.
inline void setGlobal(Ctx &c, Global *g, Value v) {
  if (isDirect(g->value) != isDirect(v) && ++c.directVersion == 0) c.directVersion = 1;
  g->value = v;
  if (!g->remembered && isPtr(v) && !(obj(v)->tag & (kOld | kStatic))) rememberGlobal(c, g);
}

// heap.cpp
// Every store of a value into an object that may already be old goes through
// here (a fresh object's own initialisation needs not, while no allocation
// came between): an old object pointing into the nursery joins the
// remembered set, and while marking runs the value stored is shaded.
// slot, when known, is where v was stored: a large object then has only that
// part scanned.
void barrierSlow(Ctx &c, Obj *holder, Value v, const Value *slot);
inline void writeBarrier(Ctx &c, Obj *holder, Value v, const Value *slot = nullptr) {
  if ((holder->tag & kOld) && isPtr(v) && !(obj(v)->tag & kStatic)) barrierSlow(c, holder, v, slot);
}
// A whole collection: the nursery, then the old generation marked and swept
// at once, giving its empty blocks back to the system.
void collectFully(Ctx &c);
// The memory the heap holds goes back to the system after a call that ran
// out of it.
void afterOutOfMemory(Ctx &c);
Value cons(Ctx &c, Value car, Value cdr);
Value makeString(Ctx &c, const char *s, size_t n);
Value makeVector(Ctx &c, size_t n, Value fill);
// reader.cpp: the first datum of text at *pos; kEof when only blanks remain
// start, when given, receives the line where the datum begins.
Value readDatum(Ctx &c, const char *text, size_t length, size_t *pos, uint32_t *line, uint32_t *start = nullptr);
// printer.cpp
void printValue(Ctx &c, Value v, bool write, std::string &out, size_t limit = SIZE_MAX);
// DISPLAY and WRITE label the data that cycles, SHARED all that is shared, SIMPLE none.
enum class PrintMode { DISPLAY, WRITE, SHARED, SIMPLE };
void printDatum(Ctx &c, Value v, PrintMode mode, std::string &out, size_t limit = SIZE_MAX);
std::string show(Ctx &c, Value v);  // short, for error messages
void emit(Ctx &c, const std::string &s);
// analyze.cpp
// line: where expr stands, for the atoms that carry no line of their own
Node *analyzeTop(Ctx &c, Value expr, uint16_t file, uint32_t line);
// machine.cpp
void learnFastPrims(Ctx &c);  // once the primitives are defined
Value run(Ctx &c, Node *code);  // evaluates top-level code in a fresh continuation
Value applyTop(Ctx &c, Value proc, int argc, const Value *argv);
Value loadFile(Ctx &c, const std::string &name);  // from the API; evaluates each form
// The forms of a file as a list, each pair's aux its line; *file its id.
Value readForms(Ctx &c, const std::string &name, uint16_t *file, bool foldCase = false);
// builtins.cpp
void defineBuiltins(Ctx &c);
bool isProcedure(Value v);

// budget.cpp: asks the running call of the context to stop; safe from a
// signal handler or another thread.
void requestInterrupt(uint32_t contextHandle);

bool eqv(Value a, Value b);
bool equal(Ctx &c, Value a, Value b);
std::string readFileText(const std::string &name, bool *ok);

// ---- syntax, control, libraries ---------------------------------------------------
// control.cpp. Error objects are records of a built-in type; kind tells
// read-error? and file-error? objects apart. line is the whole report
// ("file:line: message") shown when nothing catches the object.
enum ErrorKind : uint8_t { ERR_PLAIN, ERR_READ, ERR_FILE };
Value makeErrorObject(Ctx &c, ErrorKind kind, const std::string &message, Value irritants, const std::string &line);
// The object a handler of the script receives for an Error the machine caught.
Value errorObjectFor(Ctx &c, const Error &e);
// The report of an object raised and not caught.
std::string uncaughtLine(Ctx &c, Value raised);
[[noreturn]] void raiseValue(Ctx &c, Value raised);
[[noreturn]] void failKind(Ctx &c, ErrorKind kind, const std::string &what);  // at c.where
Value makeParam(Ctx &c, Value init, Value converter);
Value paramValue(Ctx &c, Value param);  // its value in the current dynamic environment
void defineControl(Ctx &c);
// The (syntax-rules ...) of a macro; the library's own are read on first use.
Value macroSpec(Ctx &c, Value macro);
// Defines each primitive as %name, and as name too when visible lists it.
void definePrims(Ctx &c, const Prim *table, size_t count, std::initializer_list<const char *> visible);
extern const char kControlPrelude[];
extern const size_t kControlPreludeSize;
// syntax_rules.cpp: the expansion of one use of a syntax-rules macro whose
// syntax-rules form is rules; scope is where it was defined. Allocates (nothing
// collects during analysis); throws "bad syntax" messages via fail.
struct MacroUse {
  Value rules;
  const void *scope;
  uint32_t line;
  std::vector<std::unique_ptr<Alias>> *aliases;
};
Value expandMacro(Ctx &c, const MacroUse &use, Value form, std::string *error);
// libraries.cpp
void defineLibraries(Ctx &c);
bool hasFeature(const std::string &name);  // of (features), for cond-expand
bool mayRead(Ctx &c, const std::string &name);  // a file include and import may read
// The global s names in the code of a library being loaded (ns), or in the
// program's when ns is null; with define, a name the library does not bind
// yet becomes its own.
Global *namespaceGlobal(Ctx &c, Namespace *ns, Symbol *s, bool define);
void markStandardBindings(Ctx &c);  // once the context's own definitions are made
// A form of the top level analysed where environment (an eval's second
// argument, or #f for where the code is being loaded) says.
Node *analyzeIn(Ctx &c, Value environment, Value form, uint16_t file, uint32_t line);
// A top-level (begin form ...): its forms (copied, each with its line) ahead
// of rest, to be analysed and run one after another; 0 for any other form.
Value spliceTopBegin(Ctx &c, Value form, Value rest, uint16_t file, uint32_t line, Value environment);
// A form of the host's (LUEval, LUEvalString): analysed and run, or the
// forms of a top-level begin one after another; the last one's value.
Value runTopLevel(Ctx &c, Value form, uint16_t file, uint32_t line);
bool libraryKnown(Ctx &c, Value name);     // a standard library, or a user's one loaded or beside the script
int requirementHolds(Ctx &c, Value requirement);  // of cond-expand: 1, 0, or -1 when malformed
extern const char kLibrariesPrelude[];
extern const size_t kLibrariesPreludeSize;

// ---- text, data and ports -----------------------------------------------------
// Every std::string inside the library is UTF-8; the context's encoding is
// applied where text enters (source, the host's strings) and leaves (ports,
// the error handler, file names).
// encoding.cpp
void appendUtf8(std::string &out, uint32_t ch);
uint32_t nextUtf8(const char *&p, const char *end);  // U+FFFD for a byte that is not UTF-8
// To UTF-8; false, with *badAt the offset of the first byte that is not text
// of the encoding.
bool decodeText(Encoding e, const char *s, size_t n, std::string &utf8, size_t *badAt);
std::string encodeText(Encoding e, const std::string &utf8);  // unencodable characters become '?'
// Source text to UTF-8; a byte that is not text is "name:line: ..." thrown.
std::string decodeSource(Ctx &c, const char *s, size_t n, const std::string &name);
// A file's text as UTF-8 (name is UTF-8, encoded for the system).
std::string readSourceFile(Ctx &c, const std::string &name, bool *opened);
// A file name as the system's file functions take it: UTF-8 on Linux, the
// system's code page on Windows.
std::string systemName(Ctx &c, const std::string &name);
bool regularFile(const std::string &systemName);  // not a directory, device or pipe
// strings.cpp (makeString, in heap.cpp, takes UTF-8)
struct String;
Value makeStringFill(Ctx &c, size_t length, uint32_t ch);
std::string stringUtf8(Value string);
String *stringArg(Ctx &c, const char *who, Value v);
// chars.cpp: the simple Unicode mappings
uint32_t charUpcase(uint32_t ch);
uint32_t charDowncase(uint32_t ch);
uint32_t charFoldcase(uint32_t ch);
// The full upper case of ch (Unicode's special casings): up to 3 characters
// into out, how many.
size_t fullUpcase(uint32_t ch, uint32_t out[3]);
bool charWhitespace(uint32_t ch);
// vectors.cpp
Value makeBytevector(Ctx &c, size_t n, uint8_t fill);
inline uint8_t *bytevectorData(Obj *o) { return reinterpret_cast<uint8_t *>(o + 1); }
// ports.cpp: the current output port is where display and friends write.
Value currentOutputPort(Ctx &c);
void portWrite(Ctx &c, Value port, const std::string &utf8);
void tracePorts(Ctx &c, Value (*copy)(void *, Value), void *collector);  // during a collection
// After it: survivor gives a port object's new place, null for one the
// collection did not reach, which is closed.
void sweepPorts(Ctx &c, Obj *(*survivor)(Obj *));
#ifdef LUMO_TEST_HOOKS
void isolateStandardPorts(Ctx &c);
#endif
// lists.cpp: false for code that goes on without end (datum labels or
// set-cdr! can make it circular), not counting quoted data.
bool codeIsFinite(Ctx &c, Value expr);
// prelude.cpp: runs the forms of a prelude text; with lazy, a procedure
// definition of a name not yet bound waits until the name is first used.
void loadPrelude(Ctx &c, const char *text, size_t size, uint16_t file, uint32_t *line, bool lazy);
// The value of a waiting definition, now made; kUndef if g has none waiting.
Value loadPending(Ctx &c, Global *g);
// data.cpp: registers the procedures of these files.
void defineData(Ctx &c);
extern const char kDataPrelude[];
extern const size_t kDataPreludeSize;

}  // namespace lumo
