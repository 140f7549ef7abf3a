// The C interface: contexts and value handles, the error boundary of every
// call, and the callbacks into the host.
//
// A value handle is either an immediate (the value itself, for small
// integers, characters, booleans, the empty list) or an index into one table
// shared by all contexts, each entry naming its context and carrying a
// generation, so that a stale or foreign handle is recognised.
//   bit 0 = 1          integer in [-2^30, 2^30), value << 1
//   bits 1..0 = 10     constant or character, code << 2
//   bits 1..0 = 00     (generation << 24) | ((index + 1) << 2)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "api.h"
#ifdef LUMO_TEST_HOOKS
#include "testing.h"
#endif

namespace lumo {

namespace {

// One slot of the shared handle table. While context is nonzero the entry keeps its value alive:
// traceHandles passes it to the collector and stores the address that comes back. refs counts
// exports not yet released, and nextFree has meaning only while the entry is free. generation
// outlives each use of the slot.
struct Entry {
  Value value = 0;
  uint32_t context = 0;  // index + 1 of the owning context; 0 when free
  uint32_t refs = 0;
  uint32_t nextFree = 0;
  uint8_t generation = 0;
  bool permanent = false;
};

struct ContextSlot {
  Ctx *ctx = nullptr;
  uint16_t generation = 1;
};

// An entry's index + 1 has 22 bits in a handle, so the last usable index is 2^22 - 2, whose field
// is 0x3fffff.
constexpr uint32_t kMaxEntries = (1u << 22) - 1;
// Ends the free list. LURelease also uses it for "no table entry".
constexpr uint32_t kNoFree = 0xffffffffu;
constexpr int kSmallMin = -(1 << 30), kSmallMax = (1 << 30) - 1;

std::vector<Entry> g_entries;
uint32_t g_firstFree = kNoFree;
std::vector<ContextSlot> g_contexts;
LUErrorHandler g_handler = nullptr;

// The position here is the code inside the handle, so the order is part of the handle format.
// kUnspec must stay at 3, which exportValue writes out for kUndef, and kCharBase must equal the
// number of constants, or characters would overlap them.
const Value kConstants[] = {kFalse, kTrue, kNil, kUnspec, kEof};
constexpr uint32_t kCharBase = 5;

// The low half is index + 1, so no context has the handle 0. Slot 0 in generation 1 gives
// 0x00010001.
LUContext contextHandle(const Ctx &c) { return (uint32_t(g_contexts[c.index].generation) << 16) | (c.index + 1); }

}  // namespace

Ctx *findContext(LUContext h) {
  // A low half of 0 wraps to 0xffffffff here and fails the size test below.
  uint32_t index = (h & 0xffff) - 1;
  if (index >= g_contexts.size() || !g_contexts[index].ctx || g_contexts[index].generation != (h >> 16)) return nullptr;
  return g_contexts[index].ctx;
}

// Hands one line to the host's handler, or to stderr when none is set. The pointer given to the
// handler lasts only for that call, so a host that wants the text later must copy it.
void deliver(std::string line) {
  // One line, whatever the script put into its message.
  for (char &ch : line)
    if (ch == '\n' || ch == '\r') ch = ' ';
  if (g_handler) {
    g_handler(line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Reports an error once. Inside a callback only the first error is shown:
// the ones after it follow from it, and the script's call fails as a whole.
void report(Ctx *c, const std::string &line) {
  if (c && c->callbackDepth > 0) {
    if (c->callbackFailed) return;
    // callbackInvoke reads this flag once the host's function returns, and fails the script's call
    // if it is set.
    c->callbackFailed = true;
  }
  if (c) {
    // The trace belongs to the line being shown. An error suppressed above returns before this, so
    // errorTrace still describes the first one.
    c->errorTrace = std::move(c->pendingTrace);
    c->pendingTrace.clear();
  }
  // The host reads the line in the context's encoding.
  deliver(c ? encodeText(c->encoding, line) : line);
}


std::string apiLocation(Ctx &c) {
  // A bad argument from inside a callback is blamed on the script's call of
  // it, where the callback's scope began: the calls the callback has made
  // into the library since then have moved the machine's own idea of where
  // it is.
  if (c.callbackDepth == 0 || c.hostCalls.empty()) return "<api>:0";
  const Ctx::HostCall &call = c.hostCalls.back();
  // Gives for example "main.scm:12: draw", or "<api>:0: draw" when the callback was not reached
  // from any script code.
  std::string at = call.file < 0 ? "<api>:0" : c.files[call.file] + ":" + std::to_string(call.line);
  if (call.name) at += ": " + call.name->name;
  return at;
}

[[noreturn]] void apiFail(Ctx &c, const char *function, const std::string &what) {
  throw Error{apiLocation(c) + ": " + function + ": " + what};
}

namespace {

// Takes the most recently freed entry, or grows the table. The new entry starts with one
// reference, the one its caller passes on. Entering it in handleOf is left to exportValue, since
// symbols do not go there.
uint32_t newEntry(Ctx &c, Value v, bool permanent) {
  uint32_t index;
  if (g_firstFree != kNoFree) {
    index = g_firstFree;
    g_firstFree = g_entries[index].nextFree;
  } else {
    if (g_entries.size() >= kMaxEntries) c.fail("too many handles in use");
    index = static_cast<uint32_t>(g_entries.size());
    g_entries.emplace_back();
  }
  // Taken only now, because emplace_back may move the table and leave an earlier reference
  // dangling.
  Entry &e = g_entries[index];
  e.value = v;
  e.context = c.index + 1;
  e.refs = 1;
  e.permanent = permanent;
  return index;
}

// index + 1 keeps a table handle from being 0. Index 2 in generation 1 gives 0x0100000c, with the
// two low bits clear to mark it as an index.
uint32_t handleOfIndex(uint32_t index) { return (uint32_t(g_entries[index].generation) << 24) | ((index + 1) << 2); }

// Puts the entry at the head of the free list. The new generation is what makes a handle from
// before this point differ from the one the next user of the slot gets.
void freeEntry(uint32_t index) {
  Entry &e = g_entries[index];
  e.context = 0;
  e.value = 0;
  ++e.generation;
  e.nextFree = g_firstFree;
  g_firstFree = index;
}

void releaseIndex(Ctx &c, uint32_t index) {
  Entry &e = g_entries[index];
  if (e.permanent || --e.refs > 0) return;
  // This must come before freeEntry, which clears the value that is the key here. A mapping left
  // behind would lead exportValue to a freed entry.
  c.handleOf.erase(e.value);
  freeEntry(index);
}

// 0 when h is a value of c, else what is wrong with it.
const char *decode(Ctx &c, LUValue h, Value *out, uint32_t *entryIndex = nullptr) {
  // Bit 0 is tested first because in an integer bit 1 belongs to the number: 3 is the integer 1,
  // and 0xffffffff is -1, by the arithmetic shift.
  if (h & 1) {
    *out = mkFix(static_cast<int32_t>(h) >> 1);
    return nullptr;
  }
  if ((h & 3) == 2) {
    uint32_t code = h >> 2;
    if (code < kCharBase) {
      *out = kConstants[code];
      return nullptr;
    }
    // Characters follow the constants: handle 282 has code 70, and 70 - 5 is 65, the letter A.
    // Codes past the last Unicode code point are refused.
    if (code - kCharBase > 0x10ffff) return "not a value handle";
    *out = mkChar(static_cast<int>(code - kCharBase));
    return nullptr;
  }
  // A zero index field wraps to a huge index and is refused with those beyond the table.
  uint32_t index = ((h >> 2) & 0x3fffff) - 1;
  if (h == 0 || index >= g_entries.size()) return "not a value handle";
  const Entry &e = g_entries[index];
  // Tested before the owner, so that an old handle whose slot has passed to another context is
  // reported as stale and not as foreign.
  if (e.context == 0 || e.generation != (h >> 24)) return "stale value handle (released or of a destroyed context)";
  if (e.context != c.index + 1) return "value handle of another context";
  *out = e.value;
  // Set for table handles only. LURelease depends on immediates leaving it alone.
  if (entryIndex) *entryIndex = index;
  return nullptr;
}

}  // namespace

// Turns a value into a handle. Immediates need no table entry, and a symbol has one for the life
// of its context. Other values share one entry for as long as it is in use, and each export adds a
// reference, so exporting the same object twice gives the same handle and takes two releases.
LUValue exportValue(Ctx &c, Value v) {
  // 5 becomes 11 and -1 becomes 0xffffffff. An integer too wide for 31 bits falls through to the
  // table below.
  if (isFix(v) && fixVal(v) >= kSmallMin && fixVal(v) <= kSmallMax)
    return (static_cast<uint32_t>(static_cast<int32_t>(fixVal(v))) << 1) | 1;
  if (isChar(v)) return ((uint32_t(charVal(v)) + kCharBase) << 2) | 2;
  for (uint32_t i = 0; i < kCharBase; ++i)
    if (v == kConstants[i]) return (i << 2) | 2;
  // The host sees this as the unspecified value, and it comes back as kUnspec, not as kUndef.
  if (v == kUndef) return (3u << 2) | 2;
  if (is(v, T_SYMBOL)) {
    auto *s = static_cast<Symbol *>(obj(v));
    // Kept in the symbol itself, so handleOf is not consulted. The entry is permanent: it is not
    // counted, and neither LURelease nor the end of a callback frees it.
    if (!s->handle) s->handle = handleOfIndex(newEntry(c, v, true));
    return s->handle;
  }
  uint32_t index;
  auto found = c.handleOf.find(v);
  if (found != c.handleOf.end()) {
    index = found->second;
    ++g_entries[index].refs;
  } else {
    index = newEntry(c, v, false);
    c.handleOf.emplace(v, index);
  }
  // Inside a callback the reference belongs to the innermost scope, which gives it back when the
  // callback returns. Outside one the host must call LURelease.
  if (c.callbackDepth > 0 && !c.handleScopes.empty()) c.handleScopes.back().push_back(index);
  return handleOfIndex(index);
}

// The result is a bare Value. A collection may move the object and updates the table entry, not
// this copy, so a caller that allocates while using it must put it in a Root.
Value importValue(Ctx &c, const char *function, LUValue h) {
  Value v;
  if (const char *problem = decode(c, h, &v)) apiFail(c, function, problem);
  return v;
}

// Converts zero-terminated text from the context's encoding to UTF-8, or fails naming the
// offending byte. text must not be null: callers test that first, to give their own message.
std::string hostText(Ctx &c, const char *function, const char *text) {
  std::string utf8;
  size_t bad = 0;
  if (!decodeText(c.encoding, text, std::strlen(text), utf8, &bad))
    apiFail(c, function, "byte " + std::to_string(bad) + " of the text is not " + (c.encoding == Encoding::CP932 ? "CP932" : "UTF-8"));
  return utf8;
}

namespace {

// Reads the first datum and ignores whatever follows it. Empty text is an error, not an
// end-of-file value.
Value readText(Ctx &c, const char *text) {
  if (!text) apiFail(c, "LUReadFromString", "text is NULL");
  uint16_t saved = c.currentFile;
  c.currentFile = 0;
  // A destructor, so that the caller's file comes back even when the reader throws.
  struct Restore {
    Ctx &c;
    uint16_t f;
    ~Restore() { c.currentFile = f; }
  } restore{c, saved};
  size_t pos = 0;
  uint32_t line = 1;
  std::string utf8 = decodeSource(c, text, std::strlen(text), "<string>");
  Value v = readDatum(c, utf8.data(), utf8.size(), &pos, &line);
  if (v == kEof) throw Error{"<string>:" + std::to_string(line) + ": no datum in the text"};
  return v;
}

}  // namespace

std::string Ctx::location(const Node *n) const {
  if (!n) return "<api>:0";
  return files[n->file] + ":" + std::to_string(n->line);
}

void Ctx::fail(const std::string &what) { failAt(where, what); }

namespace {

// An error inside map or for-each is blamed on the script's call of it,
// the nearest frame below that is not the library's own code.
const Node *blamed(const Ctx &c, const Node *n) {
  if (n && n->file == c.preludeFile) {
    int looked = 0;
    // Walks the chain of pending frames from the innermost outwards. The limit bounds the cost of
    // an error raised deep in a recursion.
    for (Value f = c.k; is(f, T_FRAME) && looked < 10000; f = static_cast<Frame *>(obj(f))->next, ++looked) {
      auto *fn = reinterpret_cast<const Node *>(static_cast<uintptr_t>(static_cast<Frame *>(obj(f))->node));
      if (fn->arena && fn->file != c.preludeFile) {
        n = fn;
        break;
      }
    }
    // The prelude's procedure was called in tail position: blame that call.
    if (n->file == c.preludeFile && c.userWhere) n = c.userWhere;
  }
  // Null and nodes outside the prelude come back unchanged. A prelude node is returned only when
  // neither the frames nor userWhere offered a better place.
  return n;
}

}  // namespace

void Ctx::failAt(const Node *n, const std::string &what) {
  // Code the library runs for a callback (LUApply2 and the like) has no
  // place in a script: it is blamed on the script's call of the callback.
  if (!n && callbackDepth > 0) throw Error{apiLocation(*this) + ": " + what};
  Error e{location(blamed(*this, n)) + ": " + what};
  // The raw node, which may lie in the prelude, while the message names the blamed one.
  e.at = n;
  throw e;
}

// Returns the one Symbol for a name, making it on first use, so symbols can be compared by
// address.
Symbol *Ctx::intern(const std::string &name) {
  auto found = symbols.find(std::string_view(name));
  if (found != symbols.end()) return found->second;
  Symbol *s = &symbolStore.emplace_back();
  s->tag = T_SYMBOL | kStatic;
  s->aux = 0;
  s->name = name;
  // The key is a view of the symbol's own name. The symbol must therefore stay where it is and its
  // name must not change, or the table would point at dead text.
  symbols.emplace(std::string_view(s->name), s);
  // The symbol, its name and its place in the table.
  // (the collection after the next allocations holds them to the live limit)
  symbolBytes += sizeof(Symbol) + name.size() + 4 * sizeof(void *);
  return s;
}

Global *Ctx::global(Symbol *s) {
  if (!s->global) {
    s->global = &globals.emplace_back();
    s->global->name = s;
  }
  return s->global;
}

// Treats this context's entries as roots: each value goes through copy and is replaced by the
// result. handleOf is keyed by value, so a moved object would be missed under its old key, and the
// map is rebuilt from nothing. Handles stay the same, since they hold the index and not the
// address.
void traceHandles(Ctx &c, Value (*copy)(void *, Value), void *collector) {
  c.handleOf.clear();
  for (uint32_t i = 0; i < g_entries.size(); ++i) {
    Entry &e = g_entries[i];
    if (e.context != c.index + 1) continue;
    e.value = copy(collector, e.value);
    // Permanent entries are symbols, which exportValue finds through Symbol::handle.
    if (!e.permanent) c.handleOf.emplace(e.value, i);
  }
}

// Runs the host's function for one call from a script. The arguments go over as a single handle to
// their list, and the returned handle is decoded into the result. status becomes 1, with false as
// the value, when a library call inside the callback has already reported an error. An invalid
// handle from the host is thrown as an error instead.
Value callbackInvoke(Ctx &c, Value callback, Value args, int *status) {
  auto *cb = static_cast<Callback *>(obj(callback));
  auto fn = reinterpret_cast<LUCallBack>(static_cast<uintptr_t>(cb->fn));
  void *user = reinterpret_cast<void *>(static_cast<uintptr_t>(cb->user));
  // Worked out before the host runs, because its calls into the library change where:
  // applyHandles, for one, sets it to null.
  const Node *site = blamed(c, c.where);
  // The last use of cb. The host may allocate from here on, and a collection could move the object
  // cb points to.
  c.hostCalls.push_back({site ? int32_t(site->file) : -1, site ? site->line : 0,
                         reinterpret_cast<const Symbol *>(static_cast<uintptr_t>(cb->name))});
  // Each callback has its own failed flag. The outer one is put back by Leave, so a failure in a
  // nested callback does not by itself mark the one around it.
  bool outerFailed = c.callbackFailed;
  c.handleScopes.emplace_back();
  ++c.callbackDepth;
  c.callbackFailed = false;
  struct Leave {
    Ctx &c;
    bool outer;
    ~Leave() {
      // Ends the references exportValue recorded during this callback. A handle first obtained
      // inside it goes stale here, while one the host already held from outside keeps its earlier
      // reference.
      for (uint32_t index : c.handleScopes.back()) releaseIndex(c, index);
      c.handleScopes.pop_back();
      c.hostCalls.pop_back();
      --c.callbackDepth;
      c.callbackFailed = outer;
    }
  } leave{c, outerFailed};
  // Exported after the scope is opened, so the handle of the list is released with it.
  LUValue a = exportValue(c, args);
  LUValue result = fn(user, contextHandle(c), a);
  Value v = kFalse;
  *status = 0;
  // The result is not even decoded after a failure. Otherwise it is decoded while the scope is
  // open, since the host may return a handle it got inside the callback.
  if (c.callbackFailed) {
    *status = 1;
  } else if (decode(c, result, &v)) {
    // Raised here, while the call is still the callback's, to name it.
    throw Error{apiLocation(c) + ": the host's primitive returned an invalid value"};
  }
  return v;
}

}  // namespace lumo

using namespace lumo;

extern "C" {

namespace {

// Takes the first empty slot, or adds one, and returns 0 on failure. The slot keeps its generation
// from the last destroy, so a reused slot gives a new handle.
LUContext createContext(Encoding encoding) {
  try {
    size_t index = 0;
    while (index < g_contexts.size() && g_contexts[index].ctx) ++index;
    // index + 1 must fit the low 16 bits of the handle, so the last usable index is 0xfffe.
    if (index >= 0xffff) return 0;
    if (index == g_contexts.size()) g_contexts.emplace_back();
    auto c = std::make_unique<Ctx>();
    c->index = static_cast<uint32_t>(index);
    // File 0 must be this one: readText, LUEval and an LUEvalString without a name all use that
    // number.
    c->files.push_back("<string>");
    c->stack.resize(256);
    c->encoding = encoding;
    auto halt = std::make_unique<Node>(N_HALT);
    auto load = std::make_unique<Node>(N_LOAD);
    c->haltNode = std::move(halt);
    c->loadNode = std::move(load);
    // The slot refers to the context while the builtins are being defined, but the unique_ptr
    // still owns it.
    g_contexts[index].ctx = c.get();
    c->handle = contextHandle(*c);
    try {
      defineBuiltins(*c);
      markStandardBindings(*c);
    } catch (...) {
      // Cleared before the unique_ptr deletes the context, so that the slot does not point at
      // freed memory and can be used again.
      g_contexts[index].ctx = nullptr;
      throw;
    }
    // From here the slot holds the only owning pointer, and LUDestroyContext deletes it.
    return contextHandle(*c.release());
  } catch (const Error &e) {
    deliver(e.message);
  } catch (const std::bad_alloc &) {
    deliver("<api>:0: LUCreateContext: out of memory");
  }
  return 0;
}

}  // namespace

LUAPI LUContext LUCALL LUCreateContext(void) { return createContext(Encoding::CP932); }

LUAPI LUContext LUCALL LUCreateContextWithEncoding(int encoding) {
  if (encoding != LU_ENCODING_CP932 && encoding != LU_ENCODING_UTF8) {
    // No context exists yet, so the message goes straight to deliver.
    deliver("<api>:0: LUCreateContextWithEncoding: unknown encoding " + std::to_string(encoding));
    return 0;
  }
  return createContext(encoding == LU_ENCODING_UTF8 ? Encoding::UTF8 : Encoding::CP932);
}

LUAPI void LUCALL LUSetOutput(LUContext context, LUOutputFunction function, void *user) {
  guarded<int>(context, "LUSetOutput", 0, [&](Ctx &c) {
    c.outputSink = function;
    c.outputUser = function ? user : nullptr;
    return 0;
  });
}

LUAPI void LUCALL LUDestroyContext(LUContext context) {
  Ctx *doomed = guarded<Ctx *>(context, "LUDestroyContext", nullptr, [&](Ctx &c) {
    // Destroying a context from its own callback would pull it from under the code that has to
    // return through it.
    if (!c.saved.empty() || c.callbackDepth > 0) apiFail(c, "LUDestroyContext", "the context is running");
    return &c;
  });
  // freeEntry is used directly: permanent entries must go too, and handleOf dies with the context.
  if (!doomed) return;
  // Outside the boundary of the call, which still refers to the context.
  for (uint32_t i = 0; i < g_entries.size(); ++i)
    if (g_entries[i].context == doomed->index + 1) freeEntry(i);
  ContextSlot &slot = g_contexts[doomed->index];
  slot.ctx = nullptr;
  // Makes the old context handle fail in findContext. The count skips 0 when it wraps, so 0xffff
  // is followed by 1.
  if (++slot.generation == 0) slot.generation = 1;
  delete doomed;
}

// One handler serves all contexts. Null goes back to stderr.
LUAPI void LUCALL LUSetErrorHandler(LUErrorHandler handler) { g_handler = handler; }

LUAPI void LUCALL LUSetBudget(LUContext context, uint64_t steps, uint32_t milliseconds) {
  guarded(context, "LUSetBudget", 0, [&](Ctx &c) {
    c.budgetSteps = steps;
    c.budgetMillis = milliseconds;
    return 0;
  });
}

LUAPI void LUCALL LUSetHeapLimit(LUContext context, uint64_t bytes) {
  guarded(context, "LUSetHeapLimit", 0, [&](Ctx &c) {
    // 0 restores the default. Where size_t has 32 bits, a larger request such as 5 GB is cut to
    // SIZE_MAX instead of losing its high bits.
    c.maxLiveBytes = bytes == 0 ? kDefaultLiveLimit : static_cast<size_t>(std::min<uint64_t>(bytes, SIZE_MAX));
    return 0;
  });
}

LUAPI void LUCALL LUInterrupt(LUContext context) { requestInterrupt(context); }

LUAPI void LUCALL LUSetExitHandler(LUContext context, LUExitHandler handler) {
  guarded(context, "LUSetExitHandler", 0, [&](Ctx &c) {
    c.exitHandler = reinterpret_cast<void (*)(uint32_t, int)>(handler);
    return 0;
  });
}

LUAPI void LUCALL LUSetCommandLine(LUContext context, int argc, const char *const *argv) {
  guarded(context, "LUSetCommandLine", 0, [&](Ctx &c) {
    if (argc < 0 || (argc > 0 && !argv)) apiFail(c, "LUSetCommandLine", "no argument vector");
    Root list(c, kNil);
    // Built from the last argument to the first, because cons adds at the front: for "a" "b" the
    // list is (b), then (a b). With argc 0 it stays empty. The global is set only after the loop,
    // so a bad argument leaves the earlier list in place.
    for (int i = argc; i-- > 0;) {
      if (!argv[i]) apiFail(c, "LUSetCommandLine", "argument " + std::to_string(i) + " is NULL");
      std::string text = hostText(c, "LUSetCommandLine", argv[i]);
      list.set(cons(c, makeString(c, text.data(), text.size()), list));
    }
    setGlobal(c, c.global(c.intern("%command-line")), list);
    return 0;
  });
}

LUAPI LUValue LUCALL LULoad(LUContext context, const char *fileName) {
  return guarded<LUValue>(context, "LULoad", kFalseHandle, [&](Ctx &c) {
    if (!fileName) apiFail(c, "LULoad", "file name is NULL");
    return exportValue(c, loadFile(c, hostText(c, "LULoad", fileName)));
  });
}

LUAPI LUValue LUCALL LUMakeCallBackPrimitive(LUContext context, LUCallBack function, void *user) {
  return guarded<LUValue>(context, "LUMakeCallBackPrimitive", kFalseHandle, [&](Ctx &c) {
    if (!function) apiFail(c, "LUMakeCallBackPrimitive", "function is NULL");
    auto *cb = static_cast<Callback *>(c.alloc(T_CALLBACK, 3));
    cb->fn = reinterpret_cast<uintptr_t>(function);
    cb->user = reinterpret_cast<uintptr_t>(user);
    // No name yet. LUDefine fills it in, and until then apiLocation gives the place alone.
    cb->name = 0;
    return exportValue(c, val(cb));
  });
}

LUAPI LUValue LUCALL LUReadFromString(LUContext context, const char *text) {
  return guarded<LUValue>(context, "LUReadFromString", kFalseHandle,
                          [&](Ctx &c) { return exportValue(c, readText(c, text)); });
}

// Reads and runs one form at a time, so the forms before a syntax error have already taken effect.
// The result is that of the last form, or the unspecified value when there is none. firstLine
// suits text cut from a larger file: with 40, the first line is reported as 40.
LUAPI LUValue LUCALL LUEvalString(LUContext context, const char *text, const char *name, int firstLine) {
  return guarded<LUValue>(context, "LUEvalString", kFalseHandle, [&](Ctx &c) {
    if (!text) apiFail(c, "LUEvalString", "text is NULL");
    if (firstLine < 1) apiFail(c, "LUEvalString", "first line below 1: " + std::to_string(firstLine));
    uint16_t file = 0;
    if (name) {
      // A name seen before gets its old number back, so evaluating the same source repeatedly does
      // not fill the list.
      std::string fileName = hostText(c, "LUEvalString", name);
      while (file < c.files.size() && c.files[file] != fileName) ++file;
      if (file == c.files.size()) {
        // The search above counts in 16 bits. With at most 0xffff names it can still reach
        // files.size(); with more it would wrap to 0 and not end.
        if (c.files.size() >= 0xffff) apiFail(c, "LUEvalString", "too many file names");
        c.files.push_back(fileName);
      }
    }
    uint16_t saved = c.currentFile;
    c.currentFile = file;
    struct Restore {
      Ctx &c;
      uint16_t f;
      ~Restore() { c.currentFile = f; }
    } restore{c, saved};
    Root last(c, kUnspec);
    std::string utf8 = decodeSource(c, text, std::strlen(text), c.files[file]);
    size_t pos = 0;
    uint32_t line = static_cast<uint32_t>(firstLine);
    // A setting left by earlier text does not carry over. One made in this text lasts for its
    // remaining forms.
    c.foldCase = false;
    for (;;) {
      // line moves on as the datum is read, so the line handed to runTopLevel is kept apart.
      uint32_t at = line;
      Value form = readDatum(c, utf8.data(), utf8.size(), &pos, &line, &at);
      if (form == kEof) break;
      Root held(c, form);
      last.set(runTopLevel(c, held, file, at));
    }
    return exportValue(c, last);
  });
}

LUAPI void LUCALL LUDefine(LUContext context, LUValue symbol, LUValue value) {
  guarded<int>(context, "LUDefine", 0, [&](Ctx &c) {
    Value s = importValue(c, "LUDefine", symbol);
    Value v = importValue(c, "LUDefine", value);
    if (!is(s, T_SYMBOL)) apiFail(c, "LUDefine", "not a symbol: " + show(c, s));
    // A callback is known by the first name the host gives it, in errors.
    if (is(v, T_CALLBACK) && !static_cast<Callback *>(obj(v))->name) static_cast<Callback *>(obj(v))->name = s;
    setGlobal(c, c.global(static_cast<Symbol *>(obj(s))), v);
    return 0;
  });
}

LUAPI LUValue LUCALL LUEval(LUContext context, LUValue expression) {
  return guarded<LUValue>(context, "LUEval", kFalseHandle, [&](Ctx &c) {
    Value x = importValue(c, "LUEval", expression);
    Root held(c, x);
    uint32_t line = is(held, T_PAIR) && static_cast<Pair *>(obj(held))->aux ? static_cast<Pair *>(obj(held))->aux : 1;
    return exportValue(c, runTopLevel(c, held, 0, line));
  });
}

namespace {

Value applyHandles(Ctx &c, const char *function, LUValue procedure, uint32_t count, const LUValue *arguments) {
  if (count > 0 && !arguments) apiFail(c, function, "arguments is NULL");
  // Nothing is allocated in the collected heap until applyTop holds them.
  std::vector<Value> args(count);
  for (uint32_t i = 0; i < count; ++i) args[i] = importValue(c, function, arguments[i]);
  Value p = importValue(c, function, procedure);
  if (!isProcedure(p)) apiFail(c, function, "not a procedure: " + show(c, p));
  // No script place applies. failAt then blames the script's call of the callback, or "<api>:0"
  // outside one.
  c.where = nullptr;
  return applyTop(c, p, static_cast<int>(count), args.data());
}

}  // namespace

LUAPI LUValue LUCALL LUApply2(LUContext context, LUValue procedure, LUValue first, LUValue second) {
  return guarded<LUValue>(context, "LUApply2", kFalseHandle, [&](Ctx &c) {
    const LUValue args[2] = {first, second};
    return exportValue(c, applyHandles(c, "LUApply2", procedure, 2, args));
  });
}

LUAPI LUValue LUCALL LUApply(LUContext context, LUValue procedure, uint32_t count, const LUValue *arguments) {
  return guarded<LUValue>(context, "LUApply", kFalseHandle,
                          [&](Ctx &c) { return exportValue(c, applyHandles(c, "LUApply", procedure, count, arguments)); });
}

LUAPI LUValue LUCALL LUMakeBoolean(LUContext context, int truth) {
  return guarded<LUValue>(context, "LUMakeBoolean", kFalseHandle,
                          [&](Ctx &c) { return exportValue(c, mkBool(truth != 0)); });
}

// Compares identity, not contents: two separate strings with the same text are unequal. 0 also
// comes back after an error.
LUAPI unsigned char LUCALL LUEq(LUContext context, LUValue a, LUValue b) {
  return guarded<unsigned char>(context, "LUEq", 0, [&](Ctx &c) {
    return static_cast<unsigned char>(importValue(c, "LUEq", a) == importValue(c, "LUEq", b));
  });
}

LUAPI unsigned char LUCALL LUIsPair(LUContext context, LUValue value) {
  return guarded<unsigned char>(context, "LUIsPair", 0,
                                [&](Ctx &c) { return static_cast<unsigned char>(is(importValue(c, "LUIsPair", value), T_PAIR)); });
}

LUAPI LUValue LUCALL LUGetCar(LUContext context, LUValue pair) {
  return guarded<LUValue>(context, "LUGetCar", kFalseHandle, [&](Ctx &c) {
    Value p = importValue(c, "LUGetCar", pair);
    if (!is(p, T_PAIR)) apiFail(c, "LUGetCar", "not a pair: " + show(c, p));
    // A new export, so outside a callback a car that lives in the table needs its own LURelease.
    return exportValue(c, static_cast<Pair *>(obj(p))->car);
  });
}

LUAPI LUValue LUCALL LUGetCdr(LUContext context, LUValue pair) {
  return guarded<LUValue>(context, "LUGetCdr", kFalseHandle, [&](Ctx &c) {
    Value p = importValue(c, "LUGetCdr", pair);
    if (!is(p, T_PAIR)) apiFail(c, "LUGetCdr", "not a pair: " + show(c, p));
    return exportValue(c, static_cast<Pair *>(obj(p))->cdr);
  });
}

LUAPI int LUCALL LUGetInteger(LUContext context, LUValue value) {
  return guarded<int>(context, "LUGetInteger", 0, [&](Ctx &c) {
    Value v = importValue(c, "LUGetInteger", value);
    if (!isFix(v) && !is(v, T_BIGNUM)) apiFail(c, "LUGetInteger", "not an integer: " + show(c, v));
    // A bignum stands in as INT64_MAX, so that it fails the range test below and is reported as
    // out of range, not as no integer.
    int64_t i = isFix(v) ? fixVal(v) : INT64_MAX;
    if (i < INT32_MIN || i > INT32_MAX) apiFail(c, "LUGetInteger", "integer out of the range of int: " + show(c, v));
    return static_cast<int>(i);
  });
}

LUAPI void LUCALL LURelease(LUContext context, LUValue value) {
  guarded<int>(context, "LURelease", 0, [&](Ctx &c) {
    Value v;
    // Stays at kNoFree for an immediate, which makes releasing one a valid call that does nothing.
    uint32_t index = kNoFree;
    if (const char *problem = decode(c, value, &v, &index)) apiFail(c, "LURelease", problem);
    if (index != kNoFree) releaseIndex(c, index);
    return 0;
  });
}

}  // extern "C"

#ifdef LUMO_TEST_HOOKS
namespace lumo::testing {

Ctx *context(LUContext h) { return findContext(h); }

void setStepLimit(LUContext h, uint64_t steps) {
  if (Ctx *c = findContext(h)) {
    // Starts the count again, so the limit applies from this call on.
    c->steps = 0;
    c->stepLimit = steps;
  }
}

void setGcStress(LUContext h, bool on) {
  if (Ctx *c = findContext(h)) c->gcStress = on;
}

void failAllocationAfter(LUContext h, int64_t allocations) {
  if (Ctx *c = findContext(h)) c->allocsUntilFailure = allocations;
}

void setLimits(LUContext h, uint32_t maxDepth, size_t maxLiveBytes) {
  if (Ctx *c = findContext(h)) {
    c->maxDepth = maxDepth;
    c->maxLiveBytes = maxLiveBytes;
  }
}

void collect(LUContext h) {
  if (Ctx *c = findContext(h)) collectFully(*c);
}

HeapStats heapStats(LUContext h) {
  HeapStats s{};
  if (Ctx *c = findContext(h)) {
    s.spaceBytes = c->spaceBytes;
    s.liveBytes = c->liveBytes;
    s.collections = c->collections;
    s.arenas = c->arenas.size();
    s.namespaces = c->namespaces.size();
    // Symbols count too, as their permanent entries are in the same table.
    for (const Entry &e : g_entries) s.handles += e.context == c->index + 1;
  }
  return s;
}

void captureOutput(LUContext h, std::string *out) {
  if (Ctx *c = findContext(h)) c->capture = out;
}

void forbidFiles(LUContext h) {
  if (Ctx *c = findContext(h)) c->filesForbidden = true;
}

void isolateStandardPorts(LUContext h) {
  // Ctx lives in lumo, so argument-dependent lookup finds lumo's function of the same name, and
  // this one does not call itself.
  if (Ctx *c = findContext(h)) isolateStandardPorts(*c);
}

// Takes a length, so the text may hold zero bytes, where LUEvalString stops at the first.
LUValue evalAll(LUContext h, const char *text, size_t length) {
  return guarded<LUValue>(h, "evalAll", kFalseHandle, [&](Ctx &c) {
    Root last(c, kUnspec);
    std::string utf8 = decodeSource(c, text, length, "<string>");
    size_t pos = 0;
    uint32_t line = 1;
    c.foldCase = false;
    for (;;) {
      uint32_t at = line;
      Value form = readDatum(c, utf8.data(), utf8.size(), &pos, &line, &at);
      if (form == kEof) break;
      Root held(c, form);
      last.set(runTopLevel(c, held, 0, at));
    }
    return exportValue(c, last);
  });
}

// Does not report through the error handler: a printing error is added after whatever was already
// written.
std::string write(LUContext h, LUValue v) {
  Ctx *c = findContext(h);
  Value x;
  if (!c || decode(*c, v, &x)) return "<bad handle>";
  std::string s;
  try {
    printValue(*c, x, true, s);
  } catch (const Error &e) {
    s += "...<" + e.message + ">";
  }
  return encodeText(c->encoding, s);  // as the host would see it
}

}  // namespace lumo::testing
#endif
