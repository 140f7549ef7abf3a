// Programs and libraries: import, define-library, cond-expand's features,
// eval's environments, and the process context (command line, environment
// variables, time, exit).
//
// The standard libraries' bindings are the globals every program sees, so
// importing one checks its name and binds nothing. A user's library
// (define-library (a b) ...) lives in "a/b.sld" beside the script that
// imports it (or below the current directory) and has bindings of its own:
// the code of its body is analysed in its namespace, where the names it
// defines or imports are its own globals, so the program neither sees the
// names it does not export nor changes them by defining the same names. An
// import binds the names the import set selects, renames or prefixes as
// copies of the library's values, in the importing library's namespace or
// the program's globals. The registry of loaded libraries is the list in
// the global %libraries: ((name (external internal . namespace) ...) ...),
// namespace the library's index in the context's namespaces (-1 for none).
//
// An environment (environment, for eval) is a namespace of its own too,
// closed: it holds the standard libraries' names and the copies its import
// sets bind, not the program's globals, and what eval defines in it.
// A top-level begin is spliced into the top level: its forms are analysed
// and run one after another, so that an import among them is in force for
// those after it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "numbers.h"

#ifdef _WIN32
#include <stdlib.h>
#else
// POSIX programs must declare environ themselves; on Windows stdlib.h supplies the name. getenvAll
// walks it.
extern char **environ;
#endif

namespace lumo {

// Declared ahead because librariesForms reads the text that is defined at the end. The extern also
// gives the const array external linkage, and with its bound unknown here the length has to come
// from strlen, not sizeof.
extern const char kLibrariesLazy[];

namespace {

// An unchecked cast: test is(v, T_PAIR) first, as the loops below do in their conditions.
Pair *P(Value v) { return static_cast<Pair *>(obj(v)); }

// hasFeature and featuresP both read this table, so cond-expand and (features) agree. The platform
// names are settled at compile time: a 64-bit Linux build adds posix, unix, x86-64 and linux to
// the seven common ones.
const char *const kFeatures[] = {
    "r7rs", "exact-closed", "exact-rational", "ratios", "ieee-float", "full-unicode", "lumo",
#ifdef _WIN32
    "windows",
#else
    "posix", "unix",
#endif
#if defined(__i386__) || defined(_M_IX86)
    "i386",
#elif defined(__x86_64__) || defined(_M_X64)
    "x86-64",
#endif
#if defined(__linux__)
    "linux",
#endif
};

// The second part of each (scheme ...) name. A name listed here is imported without loading or
// binding anything, so whatever it exports has to be a global already.
const char *const kStandard[] = {"base", "char", "write", "read", "inexact", "lazy", "case-lambda", "file", "eval",
                                 "process-context", "time", "cxr", "r5rs", "complex"};

// True for a proper list of exactly two symbols: (scheme base) passes, while (scheme) and (scheme
// base extra) fail on the shape of the rest, before the table is searched.
bool isStandard(Value name) {
  if (!is(name, T_PAIR) || !is(P(name)->car, T_SYMBOL) || static_cast<Symbol *>(obj(P(name)->car))->name != "scheme") return false;
  Value rest = P(name)->cdr;
  if (!is(rest, T_PAIR) || P(rest)->cdr != kNil || !is(P(rest)->car, T_SYMBOL)) return false;
  const std::string &part = static_cast<Symbol *>(obj(P(rest)->car))->name;
  for (const char *s : kStandard)
    if (part == s) return true;
  return false;
}

// Gives the whole entry (name . exports), not just the exports, so a library that exports nothing
// still counts as found. Names are compared by structure, since each import reads a fresh list.
// New entries go on the front, so the latest definition of a name wins.
Value registered(Ctx &c, Value name) {
  for (Value l = c.global(c.intern("%libraries"))->value; is(l, T_PAIR); l = P(l)->cdr)
    if (equal(c, P(P(l)->car)->car, name)) return P(l)->car;
  return kFalse;
}

// "a/b.sld" for (a b); empty for a name that is not a library name.
std::string libraryPath(Value name) {
  std::string path;
  // (a 1 b) becomes "a/1/b.sld". A part that is neither a symbol nor a non-negative fixnum makes
  // the whole result empty, whatever was gathered before it.
  for (Value l = name; is(l, T_PAIR); l = P(l)->cdr) {
    Value part = P(l)->car;
    if (!path.empty()) path += '/';
    if (is(part, T_SYMBOL)) {
      path += static_cast<Symbol *>(obj(part))->name;
    } else if (isFix(part) && fixVal(part) >= 0) {
      path += std::to_string(fixVal(part));
    } else {
      return {};
    }
  }
  // An empty path gets no suffix, so callers can test for a bad name with empty().
  return path.empty() ? path : path + ".sld";
}

// ---- primitives ------------------------------------------------------------------------

Value standardP(Ctx &, int, Value *argv) { return mkBool(isStandard(argv[0])); }
// The entry itself is the true result: %library returns it through an or, and %import-names takes
// its cdr.
Value registeredP(Ctx &c, int, Value *argv) { return registered(c, argv[0]); }

// (%library-file name dir): where the library's file is, or #f.
Value libraryFile(Ctx &c, int, Value *argv) {
  std::string path = libraryPath(argv[0]);
  if (path.empty()) c.fail("import: not a library name: " + show(c, argv[0]));
  // Plain joining works because fileDir leaves the slash on the directory, or gives "". With
  // "lib/" and (a b), the tries are "lib/a/b.sld" and then "a/b.sld". A missing file gives #f
  // rather than an error, so that %library can go on to its next directory.
  std::string beside = stringUtf8(argv[1]) + path;
  if (mayRead(c, beside)) return makeString(c, beside.data(), beside.size());
  if (mayRead(c, path)) return makeString(c, path.data(), path.size());
  return kFalse;
}

// The file id of the code calling this, for the directory of its file.
Value here(Ctx &c, int, Value *) { return mkFix(c.where ? c.where->file : 0); }
Value fileDir(Ctx &c, int, Value *argv) {
  std::string name = c.files[static_cast<size_t>(fixVal(argv[0])) % c.files.size()];
  size_t slash = name.find_last_of("/\\");
  // "lib/main.scm" gives "lib/" and "main.scm" gives "". A name that starts with '<' has no
  // directory either, even when it contains a slash.
  name = slash == std::string::npos || name[0] == '<' ? "" : name.substr(0, slash + 1);
  return makeString(c, name.data(), name.size());
}

Namespace *namespaceAt(Ctx &c, Value index) {
  if (!isFix(index) || fixVal(index) < 0 || static_cast<uint64_t>(fixVal(index)) >= c.namespaces.size()) return nullptr;
  return c.namespaces[static_cast<size_t>(fixVal(index))].get();
}

Namespace *current(Ctx &c) { return c.libraryStack.empty() ? nullptr : c.libraryStack.back(); }

Namespace *newClosedNamespace(Ctx &c) {
  c.namespaces.push_back(std::make_unique<Namespace>());
  c.namespaces.back()->closed = true;
  return c.namespaces.back().get();
}

// An environment: slot 0 the index of its namespace, -1 while it has none
// (only the standard libraries' names, nothing defined in it yet), or #f for
// the program's top level (the interaction environment).
Namespace *environmentNamespace(Ctx &c, Value env) {
  Value &slot = slots(obj(env))[0];
  if (slot == kFalse) return nullptr;
  if (fixVal(slot) < 0) {
    newClosedNamespace(c);
    slot = mkFix(static_cast<int64_t>(c.namespaces.size() - 1));
  }
  return namespaceAt(c, slot);
}

// (%copy-global! to from namespace [environment]): to names, where the
// import is (or in the environment), what from names in the library's
// namespace now, macros included.
Value copyGlobal(Ctx &c, int argc, Value *argv) {
  Symbol *name = static_cast<Symbol *>(obj(argv[1]));
  Global *from = namespaceGlobal(c, namespaceAt(c, argv[2]), name, false);
  Value v = from->value == kUndef ? loadPending(c, from) : from->value;
  if (v == kUndef) c.fail("import: the library exports " + name->name + " but does not define it");
  if (argc > 3 && !is(argv[3], T_ENVIRONMENT)) c.fail("import: not an environment: " + show(c, argv[3]));
  Root held(c, v);
  Namespace *to = argc > 3 ? environmentNamespace(c, argv[3]) : current(c);
  setGlobal(c, namespaceGlobal(c, to, static_cast<Symbol *>(obj(argv[0])), true), held);
  return kUnspec;
}

// The file of the script's call of the procedure calling this (environment
// finds libraries from there, as import does from its own file).
Value callerFile(Ctx &c, int, Value *) { return mkFix(c.userWhere ? c.userWhere->file : 0); }

// (%enter-library): a new namespace, whose code is analysed in it until
// (%leave-library); its index.
Value enterLibrary(Ctx &c, int, Value *) {
  c.namespaces.push_back(std::make_unique<Namespace>());
  c.libraryStack.push_back(c.namespaces.back().get());
  return mkFix(static_cast<int64_t>(c.namespaces.size() - 1));
}
Value leaveLibrary(Ctx &c, int, Value *) {
  if (!c.libraryStack.empty()) c.libraryStack.pop_back();
  return kUnspec;
}

Symbol *rootSymbol(Value v) { return is(v, T_SYMBOL) ? rootName(static_cast<Symbol *>(obj(v))) : nullptr; }

// The names the forms of a library's body define, made its own before any
// is analysed, so that a procedure may call one defined after it.
void declareNames(Ctx &c, Namespace *ns, Value forms, int depth) {
  for (; is(forms, T_PAIR) && depth < 100; forms = P(forms)->cdr) {
    Value form = P(forms)->car;
    Symbol *head = is(form, T_PAIR) ? rootSymbol(P(form)->car) : nullptr;
    if (!head || !is(P(form)->cdr, T_PAIR)) continue;
    Value target = P(P(form)->cdr)->car;
    const std::string &what = head->name;
    if (what == "begin") {
      declareNames(c, ns, P(form)->cdr, depth + 1);
    } else if (what == "define" || what == "define-syntax" || what == "define-values" || what == "define-record-type") {
      // (define (f . args) ...), curried (define ((f a) b) ...), (define-values (a b . c) ...)
      while (what == "define" && is(target, T_PAIR)) target = P(target)->car;
      if (what == "define-values") {
        for (; is(target, T_PAIR); target = P(target)->cdr)
          if (Symbol *s = rootSymbol(P(target)->car)) namespaceGlobal(c, ns, s, true);
      } else if (what == "define-record-type") {
        // the type, the constructor, the predicate and the accessors and modifiers
        Value rest = P(form)->cdr;
        for (int part = 0; is(rest, T_PAIR); rest = P(rest)->cdr, ++part) {
          Value item = P(rest)->car;
          if (part >= 3 && is(item, T_PAIR)) item = P(item)->cdr;  // a field: (name accessor [modifier])
          if (part == 1 && is(item, T_PAIR)) item = P(item)->car;
          for (Value l = item; is(l, T_PAIR); l = P(l)->cdr)
            if (Symbol *s = rootSymbol(P(l)->car)) namespaceGlobal(c, ns, s, true);
          if (Symbol *s = rootSymbol(item)) namespaceGlobal(c, ns, s, true);
        }
        continue;
      }
      if (Symbol *s = rootSymbol(target)) namespaceGlobal(c, ns, s, true);
    }
  }
}

Value declareNamesP(Ctx &c, int, Value *argv) {
  if (Namespace *ns = current(c)) declareNames(c, ns, argv[0], 0);
  return kUnspec;
}

// Joins the two names and interns the result: m: and car give m:car. The prefix comes first in the
// arguments.
Value prefixed(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_SYMBOL) || !is(argv[1], T_SYMBOL)) c.fail("import: prefix needs symbols: " + show(c, argv[0]));
  return val(c.intern(static_cast<Symbol *>(obj(argv[0]))->name + static_cast<Symbol *>(obj(argv[1]))->name));
}

// (%make-environment closed?): a new environment of the standard libraries'
// names, or (#f) the program's top level.
Value makeEnvironment(Ctx &c, int, Value *argv) {
  bool closed = argv[0] != kFalse;
  Obj *e = c.alloc(T_ENVIRONMENT, 1);
  slots(e)[0] = closed ? mkFix(-1) : kFalse;
  return val(e);
}

// An empty list gives #t, so (environment) with no sets is made without loading the lazy forms.
Value allStandard(Ctx &, int, Value *argv) {
  for (Value l = argv[0]; is(l, T_PAIR); l = P(l)->cdr)
    if (!isStandard(P(l)->car)) return kFalse;
  return kTrue;
}

// The forms of the library machinery read on first use, as one (begin ...).
Value librariesForms(Ctx &c, int, Value *) {
  ListBuilder forms(c);
  size_t pos = 0, size = std::strlen(kLibrariesLazy);
  uint32_t line = 1;
  uint16_t saved = c.currentFile;
  c.currentFile = c.preludeFile;
  struct Restore {
    Ctx &c;
    uint16_t f;
    ~Restore() { c.currentFile = f; }
  } restore{c, saved};
  for (;;) {
    uint32_t at = line;
    Value d = readDatum(c, kLibrariesLazy, size, &pos, &line, &at);
    if (d == kEof) break;
    forms.add(d, at);
  }
  return cons(c, val(c.intern("begin")), forms.list());
}

Value preludeFile(Ctx &c, int, Value *) { return mkFix(c.preludeFile); }

// The data of a file, for include-library-declarations.
Value fileForms(Ctx &c, int, Value *argv) {
  stringArg(c, "include-library-declarations", argv[0]);
  std::string name = stringUtf8(argv[0]);
  // Checked before reading so that the error names the declaration the user wrote.
  if (!mayRead(c, name)) c.fail("include-library-declarations: cannot open \"" + name + "\"");
  uint16_t file = 0;
  return readForms(c, name, &file);
}

Value featuresP(Ctx &c, int, Value *) {
  Root l(c, kNil);
  // Goes from the last name to the first because cons adds at the front; the list comes out in
  // table order. Testing i before the decrement ends the loop at 0 without the unsigned index
  // wrapping into the body.
  for (size_t i = sizeof kFeatures / sizeof *kFeatures; i-- > 0;) l.set(cons(c, val(c.intern(kFeatures[i])), l));
  return l;
}

// Returns the body of the first clause that holds, or () when none does, which %define-library
// splices in front of its remaining declarations. With ((windows a) (else b)) on Linux the result
// is (b). Clauses after the chosen one are not looked at, so a mistake in them goes unreported.
Value condExpandPick(Ctx &c, int, Value *argv) {
  for (Value l = argv[0]; is(l, T_PAIR); l = P(l)->cdr) {
    Value clause = P(l)->car;
    if (!is(clause, T_PAIR)) c.fail("cond-expand: bad clause " + show(c, clause));
    Value req = P(clause)->car;
    bool isElse = is(req, T_SYMBOL) && static_cast<Symbol *>(obj(req))->name == "else";
    int holds = isElse ? 1 : requirementHolds(c, req);
    if (holds < 0) c.fail("cond-expand: bad requirement " + show(c, req));
    if (holds) return P(clause)->cdr;
  }
  return kNil;
}

// Looked up at each call, so it follows the global; defineLibraries starts it as ().
Value commandLine(Ctx &c, int, Value *) { return c.global(c.intern("%command-line"))->value; }

// A text of the system (the environment), as a string: in the locale's
// UTF-8, or the ANSI code page (932 for the demo's users) on Windows.
Value systemString(Ctx &c, const char *s, size_t n) {
  std::string utf8;
  size_t bad = 0;
#ifdef _WIN32
  Encoding e = Encoding::CP932;
#else
  Encoding e = Encoding::UTF8;
#endif
  // On a failed decoding the raw bytes are taken again from the start and each one from 0x80 up
  // becomes '?', so the bytes 61 FF give "a?". The result is plain ASCII, valid UTF-8 for
  // makeString, and one odd variable does not fail the whole call.
  if (!decodeText(e, s, n, utf8, &bad)) {
    utf8.assign(s, n);
    for (char &ch : utf8)
      if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
  }
  return makeString(c, utf8.data(), utf8.size());
}

Value getenvP(Ctx &c, int, Value *argv) {
  stringArg(c, "get-environment-variable", argv[0]);
  const char *v = std::getenv(systemName(c, stringUtf8(argv[0])).c_str());
  // A variable that is set but empty gives "", which differs from the #f of one that is not set.
  return v ? systemString(c, v, std::strlen(v)) : kFalse;
}

Value getenvAll(Ctx &c, int, Value *) {
  Root l(c, kNil), name(c, kNil);
  for (char **e = environ; e && *e; ++e) {
    const char *eq = std::strchr(*e, '=');
    // Entries with no name are skipped; Windows keeps some that begin with '='. The split is at
    // the first '=', so A=b=c gives ("A" . "b=c").
    if (!eq || eq == *e) continue;
    // The name is rooted because making the value's string allocates.
    name.set(systemString(c, *e, static_cast<size_t>(eq - *e)));
    Value v = systemString(c, eq + 1, std::strlen(eq + 1));
    l.set(cons(c, cons(c, name, v), l));
  }
  return l;
}

// Seconds since the system clock's epoch, with a fraction. This clock can be set back, so
// intervals are better taken from currentJiffy.
Value currentSecond(Ctx &c, int, Value *) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return makeFlonum(c, std::chrono::duration<double>(now).count());
}

Value currentJiffy(Ctx &, int, Value *) {
  // Set on the first call and shared by every Ctx in the process, so counts begin near 0. The
  // steady clock never runs backwards, so later readings are never smaller.
  static const auto start = std::chrono::steady_clock::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  return mkFix(static_cast<int64_t>(us));
}
// Must match the microseconds of currentJiffy: 2.5 seconds are 2500000 jiffies.
Value jiffiesPerSecond(Ctx &, int, Value *) { return mkFix(1000000); }

// (%exit status emergency?): the host's exit handler ends the program; a
// host without one (the demo) keeps running, and the script's call ends
// with an error so that its author sees why it stopped.
Value exitP(Ctx &c, int, Value *argv) {
  Value s = argv[0];
  int status = s == kFalse ? 1 : isFix(s) ? static_cast<int>(fixVal(s)) : 0;
  if (c.exitHandler) c.exitHandler(c.handle, status);
  Error e{""};
  try {
    // Blamed on the script's call of exit, which the prelude's exit makes
    // this call for: also from tail position, where the caller's frame is gone.
    c.failAt(c.userWhere ? c.userWhere : c.where,
             "exit: this program does not let a script end it (status " + std::to_string(status) + ")");
  } catch (Error &thrown) {
    e = thrown;
  }
  e.fatal = true;
  throw e;
}

#define PRIM(name, fn, min, max) {{T_PRIM | kStatic, 0}, name, fn, min, max, P_PLAIN}
const Prim kLibraries[] = {
    PRIM("standard-library?", standardP, 1, 1), PRIM("registered-library", registeredP, 1, 1),
    PRIM("library-file", libraryFile, 2, 2), PRIM("here", here, 0, 0), PRIM("file-dir", fileDir, 1, 1),
    PRIM("copy-global!", copyGlobal, 3, 4), PRIM("caller-file", callerFile, 0, 0), PRIM("prefixed", prefixed, 2, 2),
    PRIM("enter-library", enterLibrary, 0, 0), PRIM("leave-library", leaveLibrary, 0, 0),
    PRIM("declare-names!", declareNamesP, 1, 1),
    PRIM("make-environment", makeEnvironment, 1, 1), PRIM("cond-expand-pick", condExpandPick, 1, 1),
    PRIM("all-standard?", allStandard, 1, 1), PRIM("libraries-forms", librariesForms, 0, 0),
    PRIM("prelude-file", preludeFile, 0, 0), PRIM("file-forms", fileForms, 1, 1), PRIM("features", featuresP, 0, 0), PRIM("command-line", commandLine, 0, 0),
    PRIM("get-environment-variable", getenvP, 1, 1), PRIM("get-environment-variables", getenvAll, 0, 0),
    PRIM("current-second", currentSecond, 0, 0), PRIM("current-jiffy", currentJiffy, 0, 0),
    PRIM("jiffies-per-second", jiffiesPerSecond, 0, 0), PRIM("exit", exitP, 2, 2),
};
#undef PRIM

}  // namespace

Global *namespaceGlobal(Ctx &c, Namespace *ns, Symbol *s, bool define) {
  if (!ns) return c.global(s);
  auto found = ns->names.find(s);
  if (found != ns->names.end()) return found->second;
  if (!define) {
    auto standard = c.standard.names.find(s);
    if (standard != c.standard.names.end()) return standard->second;
    // An environment does not see the program's names: one it did not
    // import nor define is its own, unbound.
    if (!ns->closed) return c.global(s);
  }
  // The library's own global: traced by the collector like every other.
  Global *g = &c.globals.emplace_back();
  g->name = s;
  ns->names.emplace(s, g);
  return g;
}

// The syntax the standard libraries export that the analyser knows by its
// name, with no global holding it: bound all the same, so that an
// environment's code using it makes no name of its own.
const char *const kCoreSyntax[] = {
    "_", "...", "=>", "else", "and", "begin", "case", "cond", "cond-expand", "define", "define-syntax", "do", "if",
    "include", "include-ci", "lambda", "let", "let*", "let-syntax", "letrec", "letrec*", "letrec-syntax", "or",
    "quasiquote", "quote", "set!", "syntax-error", "syntax-rules", "unless", "unquote", "unquote-splicing", "when"};

void markStandardBindings(Ctx &c) {
  for (const char *name : kCoreSyntax) c.global(c.intern(name));
  std::vector<Global *> bound;
  for (Global &g : c.globals)
    if (g.name && (g.value != kUndef || c.pending.count(&g) || std::find(std::begin(kCoreSyntax), std::end(kCoreSyntax), g.name->name) != std::end(kCoreSyntax)))
      bound.push_back(&g);
  c.standard.names.reserve(bound.size());
  for (Global *g : bound) {
    Global *copy = &c.globals.emplace_back();
    copy->name = g->name;
    setGlobal(c, copy, g->value);
    // one of the procedures read when first used: read for the copy too
    auto pending = c.pending.find(g);
    if (pending != c.pending.end()) {
      Ctx::PendingForm form = pending->second;
      c.pending.emplace(copy, form);
    }
    c.standard.names.emplace(g->name, copy);
  }
}

namespace {

bool isSymbolNamed(Value v, const char *name) {
  return is(v, T_SYMBOL) && !isAlias(static_cast<Symbol *>(obj(v))) && static_cast<Symbol *>(obj(v))->name == name;
}

// As many pairs as a begin's forms may take to list, nested begins
// included: more than any code read from a file has, and a bound for code
// that is circular.
constexpr size_t kMaxSplicedPairs = size_t(1) << 22;

bool isBegin(Value form) { return is(form, T_PAIR) && isSymbolNamed(P(form)->car, "begin"); }

// Whether a list ends in (), within budget pairs.
bool properWithin(Value list, size_t &budget) {
  for (; is(list, T_PAIR); list = P(list)->cdr)
    if (budget-- == 0) return false;
  return list == kNil;
}

// Where a form of the top level is analysed: the environment's namespace,
// or the library being loaded (null: the program's).
Namespace *analysisNamespace(Ctx &c, Value environment, uint16_t file) {
  if (is(environment, T_ENVIRONMENT)) {
    Value slot = slots(obj(environment))[0];
    return slot == kFalse ? nullptr : namespaceAt(c, slot);
  }
  return file != c.preludeFile && !c.libraryStack.empty() ? c.libraryStack.back() : nullptr;
}

// What a name of the top level means there, making nothing new.
Global *lookUp(Ctx &c, Namespace *ns, const char *name) {
  Symbol *s = c.intern(name);
  if (ns) {
    auto found = ns->names.find(s);
    if (found != ns->names.end()) return found->second;
    found = c.standard.names.find(s);
    if (found != c.standard.names.end()) return found->second;
  }
  return c.global(s);
}

// Whether a name means there what the standard libraries bind to it.
bool meansStandard(Ctx &c, Namespace *ns, const char *name) {
  auto standard = c.standard.names.find(c.intern(name));
  return standard != c.standard.names.end() && lookUp(c, ns, name)->value == standard->second->value;
}

}  // namespace

Node *analyzeIn(Ctx &c, Value environment, Value form, uint16_t file, uint32_t line) {
  if (!is(environment, T_ENVIRONMENT)) return analyzeTop(c, form, file, line);
  Root env(c, environment), code(c, form);
  Namespace *ns = analysisNamespace(c, env, file);
  // An import binds its names in the environment it is evaluated in, not
  // where the code that called eval is being loaded.
  size_t budget = kMaxSplicedPairs;
  if (is(code, T_PAIR) && isSymbolNamed(P(code)->car, "import") && properWithin(P(code)->cdr, budget)) {
    if (meansStandard(c, ns, "import")) {
      uint32_t at = P(code)->aux;
      Root quoted(c, cons(c, P(code)->cdr, kNil));
      quoted.set(cons(c, val(c.intern("quote")), quoted));
      Root call(c, cons(c, mkFix(file), kNil));
      call.set(cons(c, quoted, call));
      call.set(cons(c, env, call));
      call.set(cons(c, val(c.intern("%environment-import!")), call));
      P(call)->aux = at;
      code.set(call);
    }
  }
  // An environment of the standard libraries alone has a namespace from the
  // first code that makes a name its own: eval of an expression of the
  // standard names, over and over, makes none.
  Value slot = slots(obj(env))[0];
  size_t made = 0;  // the index of the namespace made for it, plus one
  if (isFix(slot) && fixVal(slot) < 0) {
    ns = newClosedNamespace(c);
    made = c.namespaces.size();
  }
  c.libraryStack.push_back(ns);
  struct Leave {
    Ctx &c;
    Root &env;
    Namespace *ns;
    size_t made;
    ~Leave() {
      if (!c.libraryStack.empty()) c.libraryStack.pop_back();
      if (!made) return;
      if (ns->names.empty() && c.namespaces.size() == made) {
        c.namespaces.pop_back();
      } else {
        slots(obj(env))[0] = mkFix(static_cast<int64_t>(made - 1));
      }
    }
  } leave{c, env, ns, made};
  return analyzeTop(c, code, file, line);
}

namespace {

// Whether the top-level begins where the code is analysed are the core
// form, not a macro of the user's named begin.
bool beginIsCore(Ctx &c, uint16_t file, Value environment) {
  return !is(lookUp(c, analysisNamespace(c, environment, file), "begin")->value, T_MACRO);
}

// The forms of a begin added at the end of the list from head to last, each
// with its line (line for one without), those of the begins among them in
// turn; false where the forms are more than budget allows or nest too deep.
bool spliceInto(Ctx &c, Value begin, uint32_t line, ListBuilder &forms, size_t &budget, int depth) {
  Root from(c, P(begin)->cdr);
  for (; from.get() != kNil; from.set(P(from)->cdr)) {
    Value form = P(from)->car;
    uint32_t at = P(from)->aux ? P(from)->aux : line;
    // a begin that is not a proper list is left to the analyser to reject
    if (isBegin(form) && properWithin(P(form)->cdr, budget)) {
      if (depth >= 10000 || stackExhausted(c) || !spliceInto(c, form, at, forms, budget, depth + 1)) return false;
    } else {
      if (budget-- == 0) return false;
      forms.add(form, at);
    }
  }
  return true;
}

}  // namespace

Value spliceTopBegin(Ctx &c, Value form, Value rest, uint16_t file, uint32_t line, Value environment) {
  size_t budget = kMaxSplicedPairs;
  if (!isBegin(form) || !properWithin(P(form)->cdr, budget) || !beginIsCore(c, file, environment)) return 0;
  Root tail(c, rest);
  ListBuilder forms(c);
  // Too many forms, or circular: the analyser says which.
  if (!spliceInto(c, form, line, forms, budget, 0)) return 0;
  return forms.finish(tail);
}

Value runTopLevel(Ctx &c, Value form, uint16_t file, uint32_t line) {
  size_t budget = kMaxSplicedPairs;
  if (!isBegin(form) || !properWithin(P(form)->cdr, budget) || !beginIsCore(c, file, kFalse))
    return run(c, analyzeTop(c, form, file, line));
  // As eval runs it, one form after another in one continuation: a
  // continuation captured by one of the forms goes on with those after it.
  const Value args[] = {form, mkFix(file)};
  c.where = nullptr;
  return applyTop(c, c.global(c.intern("%eval"))->value, 2, args);
}

// The common test for library files and included declarations. It opens nothing for the caller,
// and a test build can make it refuse every file.
bool mayRead(Ctx &c, const std::string &name) {
#ifdef LUMO_TEST_HOOKS
  if (c.filesForbidden) return false;
#endif
  return regularFile(systemName(c, name));
}

bool hasFeature(const std::string &name) {
  for (const char *f : kFeatures)
    if (name == f) return true;
  return false;
}

// Answers without loading: a standard name, a registered entry or a readable file is enough. A
// malformed name gives an empty path and so false, not an error.
bool libraryKnown(Ctx &c, Value name) {
  if (isStandard(name) || registered(c, name) != kFalse) return true;
  std::string path = libraryPath(name);
  return !path.empty() && mayRead(c, path);
}

// Returns 1 or 0 for a requirement that holds or does not, and -1 for a malformed one, which
// condExpandPick turns into an error. The -1 must be tested before the result is used as a truth
// value, as it would count as true.
int requirementHolds(Ctx &c, Value r) {
  if (is(r, T_SYMBOL)) return hasFeature(rootName(static_cast<Symbol *>(obj(r)))->name);
  if (!is(r, T_PAIR) || !is(P(r)->car, T_SYMBOL)) return -1;
  const std::string &op = rootName(static_cast<Symbol *>(obj(P(r)->car)))->name;
  Value args = P(r)->cdr;
  if (op == "and" || op == "or") {
    bool isAnd = op == "and";
    for (; is(args, T_PAIR); args = P(args)->cdr) {
      int h = requirementHolds(c, P(args)->car);
      if (h < 0) return -1;
      // Stops at the first 0 for and, at the first 1 for or. With no arguments, (and) is 1 and
      // (or) is 0. For (and r7rs (not windows)) on Linux both parts give 1, so the loop runs out
      // and the result is 1.
      if (h != isAnd) return !isAnd;
    }
    return isAnd;
  }
  // not and library take exactly one argument.
  if (!is(args, T_PAIR) || P(args)->cdr != kNil) return -1;
  if (op == "not") {
    int h = requirementHolds(c, P(args)->car);
    return h < 0 ? -1 : !h;
  }
  if (op == "library") return libraryKnown(c, P(args)->car);
  return -1;
}

void defineLibraries(Ctx &c) {
  // The listed names are procedures that scripts call directly. exit is not among them, because
  // the prelude defines it around %exit to rewind first.
  definePrims(c, kLibraries, sizeof kLibraries / sizeof *kLibraries,
              {"features", "command-line", "get-environment-variable", "get-environment-variables", "current-second",
               "current-jiffy", "jiffies-per-second"});
  // The registry starts empty; running this again on the same Ctx would forget the libraries
  // loaded so far.
  setGlobal(c, c.global(c.intern("%libraries")), kNil);
  setGlobal(c, c.global(c.intern("%command-line")), kNil);
}

const char kLibrariesPrelude[] = R"(
;; The rest of the library machinery is read when a script first needs it:
;; a program importing only standard libraries never does.
(define %libraries-loaded #f)
(define (%load-libraries)
  (if (%not %libraries-loaded)
      (begin (%eval (%libraries-forms) (%prelude-file)) (set! %libraries-loaded #t))))
(define (%import-all sets file)
  (if (%all-standard? sets) #t (begin (%load-libraries) (%import-all sets file))))
(define (%define-library name decls file)
  (%load-libraries)
  (%define-library name decls file))
(define (environment . sets)
  (if (%all-standard? sets) (%make-environment #t) (begin (%load-libraries) (%apply environment sets))))
(define (%environment-import! env sets file)
  (if (%all-standard? sets) #t (begin (%load-libraries) (%environment-import! env sets file))))
(define %interaction (%make-environment #f))
(define (interaction-environment) %interaction)
(define (scheme-report-environment version) (environment '(scheme r5rs)))
(define (null-environment version) (environment '(scheme r5rs)))
(define (exit . status)
  (%rewind (%dyn) '())
  (%exit (if (%pair? status) (%car status) #t) #f))
(define (emergency-exit . status) (%exit (if (%pair? status) (%car status) #t) #t))
)";
const size_t kLibrariesPreludeSize = sizeof kLibrariesPrelude - 1;

const char kLibrariesLazy[] = R"(
(define (%import-all sets file)
  (for-each (lambda (set) (%import set file)) sets))
(define (%import set file)
  (let ((names (%import-names set file)))
    (if (%pair? names)
        (for-each (lambda (n) (%copy-global! (%car n) (%cadr n) (%cddr n))) names))))
;; The (external internal . namespace) names an import set binds, or #t for
;; a standard library, whose names are all bound already.
(define (%import-names set file)
  (cond ((%standard-library? set) #t)
        ((and (%pair? set) (%memq (%car set) '(only except prefix rename)) (%pair? (%cdr set))
              (%pair? (%cadr set)))
         (let ((names (%import-names (%cadr set) file)) (how (%car set)) (args (%cddr set)))
           (cond ((%eq? how 'rename)
                  (map (lambda (r)
                          (let ((old (%car r)) (new (%cadr r)))
                            (%cons new (if (%pair? names)
                                           (let ((n (%assq old names)))
                                             (if n (%cdr n) (%error "import: rename of a name not exported:" old)))
                                           (%cons old -1)))))
                        args))
                 ((%not (%pair? names))
                  (if (%eq? how 'prefix) (%error "import: prefix of a standard library is not supported:" set) #t))
                 ((%eq? how 'prefix)
                  (map (lambda (n) (%cons (%prefixed (%car args) (%car n)) (%cdr n))) names))
                 ((%eq? how 'only)
                  (map (lambda (name)
                          (or (%assq name names) (%error "import: only of a name not exported:" name)))
                        args))
                 (else
                  (let loop ((ns names) (kept '()))
                    (cond ((%null? ns) (%reverse kept))
                          ((%memq (%car (%car ns)) args) (loop (%cdr ns) kept))
                          (else (loop (%cdr ns) (%cons (%car ns) kept)))))))))
        (else (%cdr (%library set file)))))
;; A library is looked for beside the importing file, then beside each
;; file that imported one before (so a library's own imports are found from
;; the program's folder), then below the working directory.
(define %library-roots '())
(define (%library name file)
  (or (%registered-library name)
      (let* ((here (%file-dir file))
             (path (let loop ((dirs (%cons here %library-roots)))
                     (cond ((%null? dirs) #f)
                           ((%library-file name (%car dirs)))
                           (else (loop (%cdr dirs)))))))
        (if (%not path) (%error "import: unknown library" name))
        (if (%not (%member here %library-roots)) (set! %library-roots (%cons here %library-roots)))
        (load path)
        (or (%registered-library name)
            (%error "import: the file does not define the library:" path name)))))
(define (%export-entry entry)
  (if (%pair? entry) (%cons (%caddr entry) (%cadr entry)) (%cons entry entry)))
(define (%define-library name decls file)
  (let ((ns #f))
    (dynamic-wind
      (lambda () (set! ns (%enter-library)))
      (lambda () (%library-declarations name decls file ns))
      (lambda () (%leave-library)))))
(define (%library-declarations name decls file ns)
  (let loop ((ds decls) (exports '()))
    (if (%null? ds)
        (set! %libraries
              (%cons (%cons name (map (lambda (e) (%cons (%car e) (%cons (%cdr e) ns))) exports)) %libraries))
        (let* ((d (%car ds)) (what (%car d)))
          (cond ((%eq? what 'export) (loop (%cdr ds) (%append exports (map %export-entry (%cdr d)))))
                ((%eq? what 'import) (%import-all (%cdr d) file) (loop (%cdr ds) exports))
                ((%eq? what 'begin)
                 (%declare-names! (%cdr d))
                 (for-each (lambda (form) (%eval form file)) (%cdr d))
                 (loop (%cdr ds) exports))
                ((%memq what '(include include-ci))
                 (for-each (lambda (f) (load (string-append (%file-dir file) f))) (%cdr d))
                 (loop (%cdr ds) exports))
                ((%eq? what 'cond-expand) (loop (%append (%cond-expand-pick (%cdr d)) (%cdr ds)) exports))
                ((%eq? what 'include-library-declarations)
                 (loop (%append (%apply %append (map (lambda (f) (%file-forms (string-append (%file-dir file) f))) (%cdr d)))
                                (%cdr ds))
                       exports))
                (else (%error "define-library: unknown declaration" d)))))))
;; An environment holds the names its import sets bind, whether or not the
;; program imported them; its libraries are found from the caller's file.
(define (environment . sets)
  (let ((env (%make-environment #t)))
    (%environment-import! env sets (%caller-file))
    env))
(define (%environment-import! env sets file)
  (for-each (lambda (set)
              (let ((names (%import-names set file)))
                (if (%pair? names)
                    (for-each (lambda (n) (%copy-global! (%car n) (%cadr n) (%cddr n) env)) names))))
            sets))
)";


}  // namespace lumo
