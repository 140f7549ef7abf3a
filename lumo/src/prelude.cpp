// The library's own procedures written in Scheme. A prelude text may be
// loaded lazily: its procedure definitions are then read and analysed only
// when a script first refers to the name, so a context that never uses
// string-map never pays for it. Which forms a text holds is found once per
// process; every other form runs when the context is made.
#include <unordered_map>

#include "internal.h"

namespace lumo {

namespace {

struct Form {
  size_t pos;
  uint32_t line;
  std::string name;  // of the procedure a deferrable form defines; empty: run at once
};

// (define (name ...) ...) or (define name (lambda ...)), and nothing else:
// only those can wait, as nothing but the name depends on them.
std::string definedProcedure(Ctx &c, Value form) {
  auto car = [](Value v) { return static_cast<Pair *>(obj(v))->car; };
  auto cdr = [](Value v) { return static_cast<Pair *>(obj(v))->cdr; };
  if (!is(form, T_PAIR) || car(form) != val(c.intern("define")) || !is(cdr(form), T_PAIR)) return {};
  Value target = car(cdr(form));
  if (is(target, T_PAIR) && is(car(target), T_SYMBOL)) return static_cast<Symbol *>(obj(car(target)))->name;
  Value rest = cdr(cdr(form));
  if (is(target, T_SYMBOL) && is(rest, T_PAIR) && is(car(rest), T_PAIR) && car(car(rest)) == val(c.intern("lambda")))
    return static_cast<Symbol *>(obj(target))->name;
  return {};
}

void runForm(Ctx &c, const char *text, size_t size, size_t pos, uint32_t line, uint16_t file) {
  uint32_t at = line;
  Value form = readDatum(c, text, size, &pos, &line, &at);
  run(c, analyzeTop(c, form, file, at));
}

}  // namespace

void loadPrelude(Ctx &c, const char *text, size_t size, uint16_t file, uint32_t *line, bool lazy) {
  struct Scan {
    std::vector<Form> forms;
    uint32_t endLine;
  };
  static std::unordered_map<const char *, Scan> scanned;
  auto found = scanned.find(text);
  if (!lazy || found == scanned.end()) {
    std::vector<Form> forms;
    size_t pos = 0;
    for (;;) {
      uint32_t at = *line;
      size_t start = pos;
      Value form = readDatum(c, text, size, &pos, line, &at);
      if (form == kEof) break;
      Root held(c, form);
      std::string name = lazy ? definedProcedure(c, form) : std::string();
      Global *g = name.empty() ? nullptr : c.global(c.intern(name));
      if (g && g->value == kUndef) {
        c.pending[g] = {text, size, start, at};
      } else {
        run(c, analyzeTop(c, held, file, at));
      }
      forms.push_back({start, at, name});
    }
    if (lazy) scanned.emplace(text, Scan{std::move(forms), *line});
    return;
  }
  for (const Form &f : found->second.forms) {
    Global *g = f.name.empty() ? nullptr : c.global(c.intern(f.name));
    if (g && g->value == kUndef) {
      c.pending[g] = {text, size, f.pos, f.line};
    } else {
      runForm(c, text, size, f.pos, f.line, file);
    }
  }
  *line = found->second.endLine;
}

Value loadPending(Ctx &c, Global *g) {
  auto found = c.pending.find(g);
  if (found == c.pending.end()) return kUndef;
  Ctx::PendingForm form = found->second;
  c.pending.erase(found);
  uint16_t savedFile = c.currentFile;
  bool savedFold = c.foldCase;
  // c.where is left to the caller, which sets it before its next call: the
  // code it pointed at may have been freed meanwhile.
  struct Restore {
    Ctx &c;
    uint16_t file;
    bool fold;
    ~Restore() {
      c.currentFile = file;
      c.foldCase = fold;
    }
  } restore{c, savedFile, savedFold};
  c.currentFile = c.preludeFile;
  c.foldCase = false;
  // The copy of a standard binding (libraries.cpp) is read by defining the
  // program's global, which keeps what the program defined there, if it did.
  Global *program = g->name && g->name->global ? g->name->global : g;
  Root before(c, program->value);
  runForm(c, form.text, form.size, form.pos, form.line, c.preludeFile);
  if (program != g) {
    setGlobal(c, g, program->value);
    if (before.get() != kUndef) {
      setGlobal(c, program, before);
    } else {
      c.pending.erase(program);
    }
  }
  return g->value;
}

}  // namespace lumo
