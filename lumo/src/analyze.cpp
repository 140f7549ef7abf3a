// Analysis: each top-level expression is turned once into a tree of nodes
// that the machine runs. Variables are resolved here to (depth, slot) in the
// chain of environments or to a global cell; derived forms become core nodes.
// Analysis never allocates on the collected heap, so the data it walks stay
// where they are while it runs.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#include "internal.h"

namespace lumo {

namespace {

// The bound on nested levels counted by Deeper, which expr, scanBody, condFrom and quasi each
// enter. It is checked together with the real stack, so whichever runs out first ends the analysis
// with an error instead of a crash.
constexpr int kMaxDepth = 1000;

// One environment as analysis sees it. A null name is a hidden variable that
// no source text can refer to.
struct LocalMacro {
  Symbol *name;
  // The whole list starting with the symbol syntax-rules, as syntaxRules() checked it; it is read
  // again at each use of the macro.
  Value rules;         // (syntax-rules ...)
  const void *scope;  // where its template's free identifiers are resolved
};
// The position of a name in vars is its slot at run time. Names are only appended, so a slot
// already written into a node stays valid when a later inner define makes the scope larger. Each
// Scope in the chain counts as one step of depth, so each needs an environment at run time too,
// even when it holds no variables.
struct Scope {
  Scope(std::vector<Symbol *> v, Scope *p) : vars(std::move(v)), parent(p) {}
  std::vector<Symbol *> vars;
  Scope *parent;
  // Macros take no slot: they exist during analysis only.
  std::vector<LocalMacro> macros;
};

// What an identifier means at one place of the code.
struct Meaning {
  enum Kind { LOCAL, MACRO, GLOBAL } kind;
  uint32_t depth = 0, slot = 0;
  Value rules = 0;
  const void *scope = nullptr;
  Symbol *name = nullptr;  // for GLOBAL: the symbol of the global ...
  Namespace *ns = nullptr;  // ... in this library's namespace (null: the program's)
};

// The namespace of the library a macro of the top level was defined in, where
// the free identifiers of its template mean what they mean there; null for
// the program's and the library's own macros.
Namespace *macroNamespace(Value macro) {
  Obj *m = obj(macro);
  return wordsOf(m) >= 2 ? reinterpret_cast<Namespace *>(static_cast<uintptr_t>(slots(m)[1])) : nullptr;
}

// Counted over one whole top-level form, not per macro, since each form gets an Analyzer of its
// own. It stops a macro whose expansion is again a use of itself, which the depth limit would not
// notice because expr and scanBody expand in a loop.
constexpr int kMaxExpansions = 100000;

// An unchecked cast: callers must know already that v is a pair.
Pair *P(Value v) { return static_cast<Pair *>(obj(v)); }

class Analyzer {
 public:
  // Counts one level of recursion and restores the source line on the way out.
  struct Deeper {
    Analyzer &a;
    uint32_t line;
    explicit Deeper(Analyzer &an) : a(an), line(an.line_) {
      // The limits are tested on entry, before the caller does any work at the new level.
      if (++a.depth_ > kMaxDepth || stackExhausted(a.c_)) a.tooDeep();
    }
    ~Deeper() {
      --a.depth_;
      // A nested form moves line_ to its own line. Putting it back means that nodes and errors
      // made after the nested form carry the line of the outer one.
      a.line_ = line;
    }
  };

  // The code of a library being loaded has its bindings, the library's own
  // procedures written in Scheme the program's.
  Analyzer(Ctx &c, Arena *a, uint16_t file, uint32_t line)
      : c_(c), arena_(a), file_(file), line_(line),
        namespace_(file != c.preludeFile && !c.libraryStack.empty() ? c.libraryStack.back() : nullptr) {}

  Node *expr(Value x, Scope *sc);

 private:
  template <class T, class... A>
  T *make(A... args) {
    auto *n = arena_->make<T>(args...);
    n->file = file_;
    n->line = line_;
    n->owner = owner_;
    return n;
  }
  [[noreturn]] __attribute__((noinline, cold)) void tooDeep() { fail("expression nested too deep"); }
  [[noreturn]] void fail(const std::string &what) {
    throw Error{c_.files[file_] + ":" + std::to_string(line_) + ": " + what};
  }
  Node *constant(Value v) {
    if (!arena_->aliases.empty()) v = strip(v);
    auto *n = make<ConstNode>();
    n->value = v;
    if (isPtr(v) && !(obj(v)->tag & kStatic)) arena_->constants.push_back(&n->value);
    return n;
  }
  Node *unspecified() { return constant(kUnspec); }
  // An identifier a macro put in is looked for as itself first (bound by
  // the same expansion), then as its base name where the macro was defined.
  Meaning resolve(Symbol *s, Scope *sc) {
    uint32_t base = 0;
    Namespace *ns = namespace_;
    for (;;) {
      uint32_t d = base;
      for (Scope *p = sc; p; p = p->parent, ++d) {
        for (size_t i = p->vars.size(); i-- > 0;)
          if (p->vars[i] == s) return Meaning{Meaning::LOCAL, d, static_cast<uint32_t>(i), 0, nullptr, s};
        for (const LocalMacro &m : p->macros)
          if (m.name == s) return Meaning{Meaning::MACRO, 0, 0, m.rules, m.scope, s};
      }
      if (!isAlias(s)) {
        Global *g = ns ? namespaceGlobal(c_, ns, s, false) : s->global;
        if (g && is(g->value, T_MACRO)) {
          return Meaning{Meaning::MACRO, 0, 0, macroSpec(c_, g->value), macroNamespace(g->value), s};
        }
        return Meaning{Meaning::GLOBAL, 0, 0, 0, nullptr, s, ns};
      }
      auto *a = static_cast<Alias *>(s);
      uint32_t at = base;
      Scope *p = sc;
      while (p && p != a->scope) {
        p = p->parent;
        ++at;
      }
      sc = p;
      base = p ? at : 0;
      // Beyond the local scopes: the top level where the macro was defined.
      if (!p) ns = namespaceOf(a->scope);
      s = a->base;
    }
  }
  // A macro's scope that is a library's namespace, not a local scope.
  Namespace *namespaceOf(const void *scope) {
    for (const auto &ns : c_.namespaces)
      if (ns.get() == scope) return ns.get();
    return nullptr;
  }
  // A name of the top level that was a macro is a variable from its
  // definition on: in a library, only the library's own binding changes.
  void forgetMacro(Symbol *name) {
    Global *g = name->global;
    if (namespace_) {
      auto found = namespace_->names.find(name);
      g = found == namespace_->names.end() ? nullptr : found->second;
    }
    if (g && is(g->value, T_MACRO)) setGlobal(c_, g, kUndef);
  }
  // else and => are themselves only where no variable of theirs is bound.
  bool keyword(Value v, const char *name, Scope *sc) {
    return is(v, T_SYMBOL) && rootName(static_cast<Symbol *>(obj(v)))->name == name &&
           resolve(static_cast<Symbol *>(obj(v)), sc).kind == Meaning::GLOBAL;
  }
  // Quoted data hold the names the user wrote, not the aliases.
  Value strip(Value v) {
    if (is(v, T_SYMBOL)) return val(rootName(static_cast<Symbol *>(obj(v))));
    if (is(v, T_PAIR)) {
      if (stackExhausted(c_)) tooDeep();
      Value a = strip(P(v)->car), d = strip(P(v)->cdr);
      if (a == P(v)->car && d == P(v)->cdr) return v;
      Value p = cons(c_, a, d);
      P(p)->aux = P(v)->aux;
      return p;
    }
    if (is(v, T_VECTOR)) {
      uint32_t n = obj(v)->aux;
      std::vector<Value> items(n);
      bool changed = false;
      for (uint32_t i = 0; i < n; ++i) {
        items[i] = strip(slots(obj(v))[i]);
        changed = changed || items[i] != slots(obj(v))[i];
      }
      if (!changed) return v;
      Value w = makeVector(c_, n, kFalse);
      for (uint32_t i = 0; i < n; ++i) slots(obj(w))[i] = items[i];
      return w;
    }
    return v;
  }
  // The symbol a form's head names when it is a special form or macro.
  bool headIs(Value x, const char *name) {
    return is(x, T_PAIR) && is(P(x)->car, T_SYMBOL) && rootName(static_cast<Symbol *>(obj(P(x)->car)))->name == name;
  }
  Value expandUse(const Meaning &m, Value x) {
    if (++expansions_ > kMaxExpansions) fail("macro expansion does not end");
    MacroUse use{m.rules, m.scope, line_, &arena_->aliases};
    std::string error;
    Value r = expandMacro(c_, use, x, &error);
    if (!r) fail(error);
    return r;
  }
  void defineSyntax(Value x, Scope *sc);
  Value syntaxRules(Value rules, const std::string &name);
  void scanBody(const std::vector<Value> &forms, Scope *sc, std::vector<Value> &out);
  Value includeForms(Value x, bool foldCase, uint16_t *file);
  bool requirement(Value r);
  Value condExpand(Value x);
  Symbol *sym(Value v, const char *what) {
    if (!is(v, T_SYMBOL)) fail(std::string(what) + " must be a symbol, not " + show(c_, v));
    return static_cast<Symbol *>(obj(v));
  }
  // The elements of a proper list; anything else is a syntax error.
  std::vector<Value> items(Value list, const char *form) {
    std::vector<Value> out;
    out.reserve(4);
    Value slow = list;  // datum labels can make code circular
    for (; is(list, T_PAIR); list = P(list)->cdr) {
      out.push_back(P(list)->car);
      if (out.size() % 2 == 0 && (slow = P(slow)->cdr) == P(list)->cdr) fail(std::string("bad syntax in ") + form + ": a circular list");
    }
    if (list != kNil) fail(std::string("bad syntax in ") + form + ": not a proper list");
    return out;
  }
  Node *ref(Symbol *s, Scope *sc) {
    Meaning m = resolve(s, sc);
    if (m.kind == Meaning::LOCAL) {
      auto *n = make<LRefNode>(N_LREF);
      n->depth = m.depth;
      n->slot = m.slot;
      n->name = s;
      return n;
    }
    if (m.kind == Meaning::MACRO) fail("bad use of the syntax keyword " + s->name);
    auto *n = make<GRefNode>(N_GREF);
    n->global = namespaceGlobal(c_, m.ns, m.name, false);
    return n;
  }
  Node *assign(Symbol *s, Node *value, Scope *sc, bool define);
  Node *sequence(const std::vector<Value> &forms, size_t from, Scope *sc);
  Node *body(Value forms, Scope *sc, const char *form);
  LambdaNode *lambda(Value params, Value bodyForms, Scope *sc, Symbol *name);
  Node *application(Value x, Scope *sc);
  Node *form(Symbol *head, Value x, Scope *sc, bool *handled);
  Node *let(Value x, Scope *sc);
  Node *letStar(Value x, Scope *sc);
  Node *letrec(Value x, Scope *sc);
  Node *cond(Value x, Scope *sc);
  Node *condFrom(const std::vector<Value> &clauses, size_t from, Scope *sc);
  Node *caseForm(Value x, Scope *sc);
  // The body of a case clause, or (=> f): f called with the key, in slot 0.
  Node *caseResult(const std::vector<Value> &clause, Scope *held) {
    if (clause.size() > 1 && keyword(clause[1], "=>", held)) {
      if (clause.size() != 3) fail("bad syntax in case: => takes one expression");
      auto *call = make<AppNode>(N_APP);
      call->items = {expr(clause[2], held), make<LRefNode>(N_LREF)};
      return call;
    }
    return sequence(clause, 1, held);
  }
  Node *doForm(Value x, Scope *sc);
  Node *quasi(Value x, int level, Scope *sc);
  bool hasUnquote(Value x, int level);
  AppNode *prim(const char *name, std::vector<Node *> args);
  AppNode *newLet(Scope *inner, std::vector<Node *> inits, Node *bodyNode);
  Node *loop(Scope *sc, Symbol *name, const std::vector<Symbol *> &vars, const std::vector<Value> &inits,
             const std::function<Node *(Scope *, std::function<Node *(std::vector<Node *>)>)> &makeBody);

  Ctx &c_;
  Arena *arena_;
  uint16_t file_;
  uint32_t line_ = 0;
  Namespace *namespace_;
  LambdaNode *owner_ = nullptr;  // the procedure being analysed
  int depth_ = 0;
  int expansions_ = 0;
};

Node *Analyzer::expr(Value x, Scope *sc) {
  // One level for the whole loop: repeated expansions at the same place do not add up as depth.
  Deeper level(*this);
  for (;;) {
    if (is(x, T_SYMBOL)) return ref(static_cast<Symbol *>(obj(x)), sc);
    if (!is(x, T_PAIR)) {
      // The empty list must be quoted to be a value; other atoms such as numbers and strings stand
      // for themselves.
      if (x == kNil) fail("empty combination ()");
      return constant(x);
    }
    // A pair without a line, for instance one built during analysis, leaves the line of the form
    // around it in force.
    if (P(x)->aux) line_ = P(x)->aux;
    Value head = P(x)->car;
    if (is(head, T_SYMBOL)) {
      Meaning m = resolve(static_cast<Symbol *>(obj(head)), sc);
      if (m.kind == Meaning::MACRO) {
        // The result is examined from the start, because it may be a symbol, an atom, a special
        // form or another macro use.
        x = expandUse(m, x);
        continue;
      }
      // Only a name that no local variable hides can be a special form. In (lambda (if) (if 1))
      // the inner form is a plain call. m.name is the base name, so an if that a template put in
      // is recognised as well.
      if (m.kind == Meaning::GLOBAL) {
        bool handled = false;
        Node *n = form(m.name, x, sc, &handled);
        if (handled) return n;
      }
    }
    return application(x, sc);
  }
}

Node *Analyzer::application(Value x, Scope *sc) {
  std::vector<Value> parts = items(x, "a procedure call");
  auto *n = make<AppNode>(N_APP);
  bool simple = true;
  for (Value part : parts) {
    // Parts are analysed from left to right, the operator first, and the order matters for which
    // error is reported. A pair always has a first part, so items[0] exists below.
    Node *item = expr(part, sc);
    n->items.push_back(item);
  }
  Node *f = n->items[0];
  // A simple candidate has a global or a direct constant as operator, and arguments that are
  // constants, variables or simple candidates themselves. (+ a (* b 2)) qualifies from the inside
  // out; (+ a (if b 1 2)) does not, because of the if. One argument that fails settles it for the
  // whole call.
  simple = f->kind == N_GREF || (f->kind == N_CONST && isDirect(static_cast<ConstNode *>(f)->value));
  for (size_t i = 1; i < n->items.size() && simple; ++i) {
    NodeKind k = n->items[i]->kind;
    simple = k == N_CONST || k == N_LREF || k == N_GREF || n->items[i]->simpleCandidate;
  }
  n->simpleCandidate = simple;
  return n;
}

AppNode *Analyzer::prim(const char *name, std::vector<Node *> args) {
  // Derived forms call the built-in procedures themselves, whatever the
  // script has since bound to their names.
  Global *g = c_.global(c_.intern(std::string("%") + name));
  auto *n = make<AppNode>(N_APP);
  n->items.push_back(constant(g->value));
  bool simple = true;
  for (Node *a : args) {
    // The operator is known to be a built-in, so the arguments alone decide.
    simple = simple && (a->kind == N_CONST || a->kind == N_LREF || a->kind == N_GREF || a->simpleCandidate);
    n->items.push_back(a);
  }
  n->simpleCandidate = simple;
  return n;
}

Node *Analyzer::assign(Symbol *s, Node *value, Scope *sc, bool define) {
  if (define && sc) {
    // An inner define binds in the innermost environment, added if new.
    size_t i = 0;
    while (i < sc->vars.size() && sc->vars[i] != s) ++i;
    if (i == sc->vars.size()) sc->vars.push_back(s);
    auto *n = make<LRefNode>(N_LSET);
    n->slot = static_cast<uint32_t>(i);
    n->name = s;
    n->value = value;
    return n;
  }
  Meaning m = define ? Meaning{Meaning::GLOBAL, 0, 0, 0, nullptr, rootName(s), namespace_} : resolve(s, sc);
  if (m.kind == Meaning::LOCAL) {
    auto *n = make<LRefNode>(N_LSET);
    n->depth = m.depth;
    n->slot = m.slot;
    n->name = s;
    n->value = value;
    return n;
  }
  if (m.kind == Meaning::MACRO && !define) fail("set! of the syntax keyword " + s->name);
  auto *n = make<GRefNode>(define ? N_GDEF : N_GSET);
  n->global = namespaceGlobal(c_, m.ns, rootName(m.name), define);
  n->value = value;
  return n;
}

Node *Analyzer::sequence(const std::vector<Value> &forms, size_t from, Scope *sc) {
  // from may equal the size, as for a clause with a test and nothing after it: the value is then
  // unspecified. A single form is returned without a sequence node around it.
  if (forms.size() <= from) return unspecified();
  if (forms.size() == from + 1) return expr(forms[from], sc);
  auto *n = make<SeqNode>(N_SEQ);
  for (size_t i = from; i < forms.size(); ++i) n->items.push_back(expr(forms[i], sc));
  return n;
}

// Two passes: scanBody first gives every inner define its slot, then sequence analyses the forms.
// In one pass, a procedure calling another that is defined further down would resolve it to an
// outer variable or a global. sc must not be null here.
Node *Analyzer::body(Value forms, Scope *sc, const char *form) {
  std::vector<Value> list = items(forms, form);
  if (list.empty()) fail(std::string("empty body in ") + form);
  std::vector<Value> out;
  scanBody(list, sc, out);
  return sequence(out, 0, sc);
}

// The forms of a body with macro uses at their head expanded, begin,
// include and cond-expand spliced in and define-syntax taken out. Inner
// defines are visible to the whole body, before them too.
void Analyzer::scanBody(const std::vector<Value> &forms, Scope *sc, std::vector<Value> &out) {
  Deeper level(*this);
  for (Value f : forms) {
    for (;;) {
      if (!is(f, T_PAIR) || !is(P(f)->car, T_SYMBOL)) break;
      if (P(f)->aux) line_ = P(f)->aux;
      Meaning m = resolve(static_cast<Symbol *>(obj(P(f)->car)), sc);
      if (m.kind == Meaning::MACRO) {
        // The expanded form replaces the use in out, so sequence does not expand it a second time.
        // It may turn out to be a define or begin, which is why it goes round again.
        f = expandUse(m, f);
        continue;
      }
      if (m.kind != Meaning::GLOBAL) break;
      const std::string &h = m.name->name;
      if (h == "begin") {
        // The nested forms are appended straight to out, in order, and their defines go to the
        // same scope. Setting f to 0 then keeps the begin itself out.
        scanBody(items(P(f)->cdr, "begin"), sc, out);
        f = 0;
      } else if (h == "define-syntax") {
        // Done at once, so the forms after this one in the body can already use the macro while
        // they are scanned.
        defineSyntax(f, sc);
        f = 0;
      } else if (h == "cond-expand") {
        // The chosen clause comes back as a (begin ...), which the next turn of the loop splices
        // in.
        f = condExpand(f);
        continue;
      } else if (h == "include" || h == "include-ci") {
        uint16_t file;
        f = includeForms(f, h == "include-ci", &file);
        continue;
      } else if (h == "define" && is(P(f)->cdr, T_PAIR)) {
        Value target = P(P(f)->cdr)->car;
        while (is(target, T_PAIR)) target = P(target)->car;  // (define ((curried a) b) ...)
        if (is(target, T_SYMBOL)) {
          auto *s = static_cast<Symbol *>(obj(target));
          bool known = false;
          // A name already there keeps its slot, parameters included: in (lambda (x) (define x 1)
          // x) the define stores into the parameter's slot 0.
          for (Symbol *v : sc->vars) known = known || v == s;
          if (!known) sc->vars.push_back(s);
        }
      }
      break;
    }
    if (f) out.push_back(f);
  }
}

LambdaNode *Analyzer::lambda(Value params, Value bodyForms, Scope *sc, Symbol *name) {
  auto *n = make<LambdaNode>();
  n->name = name;
  Scope inner{{}, sc};
  Value p = params;
  for (; is(p, T_PAIR); p = P(p)->cdr) {
    Symbol *s = sym(P(p)->car, "a parameter");
    for (Symbol *v : inner.vars)
      if (v == s) fail("parameter " + s->name + " given twice");
    inner.vars.push_back(s);
  }
  n->required = static_cast<uint32_t>(inner.vars.size());
  if (p != kNil) {
    inner.vars.push_back(sym(p, "a rest parameter"));
    n->rest = true;
  }
  LambdaNode *outer = owner_;
  owner_ = n;
  n->body = body(bodyForms, &inner, "lambda");
  owner_ = outer;
  n->slots = static_cast<uint32_t>(inner.vars.size());
  return n;
}

// Makes a node that evaluates inits outside and then runs the body in a new environment with their
// values in its first slots. The items of this node are the inits alone, with no operator in
// front. Call it after the body is analysed, since the number of slots is read from inner here.
AppNode *Analyzer::newLet(Scope *inner, std::vector<Node *> inits, Node *bodyNode) {
  auto *lam = make<LambdaNode>();
  lam->required = static_cast<uint32_t>(inits.size());
  lam->slots = static_cast<uint32_t>(inner->vars.size());
  lam->body = bodyNode;
  auto *n = make<AppNode>(N_LET);
  n->lambda = lam;
  n->items = std::move(inits);
  return n;
}

// Whether a symbol names a special form, worked out once per symbol and
// kept in its aux (bit 1: known, bit 2: special), so that the calls of
// procedures, most of what is analysed, skip the comparisons below.
bool specialForm(Symbol *s) {
  // A value below 2 means the known bit is not set. The answer is then stored as 2 for an ordinary
  // name or as 2 + 4 = 6 for a special form, and the last line tests the 4.
  if (s->aux < 2) {
    static const char *const kNames[] = {
        "and", "begin", "case", "cond", "cond-expand", "define", "define-syntax", "do", "if", "include", "include-ci",
        "lambda", "let", "let*", "let-syntax", "letrec", "letrec*", "letrec-syntax", "or", "quasiquote", "quote",
        "set!", "syntax-error", "syntax-rules", "unless", "unquote", "unquote-splicing", "when"};
    bool special = false;
    for (const char *n : kNames) special = special || s->name == n;
    s->aux = special ? 6 : 2;
  }
  return s->aux & 4;
}

Node *Analyzer::form(Symbol *head, Value x, Scope *sc, bool *handled) {
  if (!specialForm(head)) {
    *handled = false;
    return nullptr;
  }
  const std::string &h = head->name;
  *handled = true;
  Value rest = P(x)->cdr;
  std::vector<Value> args;
  auto need = [&](size_t min, size_t max) {
    args = items(rest, h.c_str());
    if (args.size() < min || args.size() > max) fail("bad syntax in " + h + ": wrong number of parts");
  };
  if (h == "quote") {
    need(1, 1);
    return constant(args[0]);
  }
  if (h == "if") {
    need(2, 3);
    auto *n = make<IfNode>();
    n->test = expr(args[0], sc);
    n->then = expr(args[1], sc);
    n->otherwise = args.size() == 3 ? expr(args[2], sc) : unspecified();
    return n;
  }
  if (h == "define") {
    args = items(rest, "define");
    if (args.empty()) fail("bad syntax in define");
    if (is(args[0], T_PAIR)) {
      Symbol *name = sym(P(args[0])->car, "the name in define");
      if (sc) assign(name, nullptr, sc, true);  // bound before the body is analysed
      if (!sc) forgetMacro(rootName(name));
      LambdaNode *lam = lambda(P(args[0])->cdr, P(rest)->cdr, sc, name);
      return assign(name, lam, sc, true);
    }
    Symbol *name = sym(args[0], "the name in define");
    if (args.size() > 2) fail("bad syntax in define: more than one value");
    // A name that was a macro is a variable from here on.
    if (!sc) forgetMacro(rootName(name));
    Node *value = args.size() == 2 ? expr(args[1], sc) : unspecified();
    if (value->kind == N_LAMBDA && !static_cast<LambdaNode *>(value)->name) static_cast<LambdaNode *>(value)->name = name;
    return assign(name, value, sc, true);
  }
  if (h == "set!") {
    need(2, 2);
    return assign(sym(args[0], "the target of set!"), expr(args[1], sc), sc, false);
  }
  if (h == "lambda") {
    if (!is(rest, T_PAIR)) fail("bad syntax in lambda");
    return lambda(P(rest)->car, P(rest)->cdr, sc, nullptr);
  }
  if (h == "begin") {
    args = items(rest, "begin");
    return sequence(args, 0, sc);
  }
  if (h == "let") return let(x, sc);
  if (h == "let*") return letStar(x, sc);
  if (h == "letrec" || h == "letrec*") return letrec(x, sc);
  if (h == "cond") return cond(x, sc);
  if (h == "case") return caseForm(x, sc);
  if (h == "do") return doForm(x, sc);
  if (h == "and" || h == "or") {
    args = items(rest, h.c_str());
    if (args.empty()) return constant(h == "and" ? kTrue : kFalse);
    if (args.size() == 1) return expr(args[0], sc);
    auto *n = make<SeqNode>(h == "and" ? N_AND : N_OR);
    for (Value a : args) n->items.push_back(expr(a, sc));
    return n;
  }
  if (h == "when" || h == "unless") {
    args = items(rest, h.c_str());
    if (args.size() < 2) fail("bad syntax in " + h);
    auto *n = make<IfNode>();
    n->test = expr(args[0], sc);
    Node *b = sequence(args, 1, sc);
    n->then = h == "when" ? b : unspecified();
    n->otherwise = h == "when" ? unspecified() : b;
    return n;
  }
  if (h == "quasiquote") {
    need(1, 1);
    return quasi(args[0], 1, sc);
  }
  if (h == "define-syntax") {
    defineSyntax(x, sc);
    return unspecified();
  }
  if (h == "let-syntax" || h == "letrec-syntax") {
    if (!is(rest, T_PAIR)) fail("bad syntax in " + h);
    Scope inner{{}, sc};
    for (Value b : items(P(rest)->car, "syntax bindings")) {
      std::vector<Value> parts = items(b, "a syntax binding");
      if (parts.size() != 2) fail("bad syntax in a syntax binding: " + show(c_, b));
      Symbol *name = sym(parts[0], "a macro's name");
      inner.macros.push_back({name, syntaxRules(parts[1], name->name), h == "let-syntax" ? static_cast<const void *>(sc) : &inner});
    }
    Node *b = body(P(rest)->cdr, &inner, h.c_str());
    return newLet(&inner, {}, b);
  }
  if (h == "syntax-rules") fail("syntax-rules outside define-syntax");
  if (h == "syntax-error") {
    // what a macro's rule says about a use it does not take
    args = items(rest, "syntax-error");
    if (args.empty() || !is(args[0], T_STRING)) fail("bad syntax in syntax-error: no message");
    std::string message = stringUtf8(args[0]);
    for (size_t i = 1; i < args.size(); ++i) message += " " + show(c_, strip(args[i]));
    fail(message);
  }
  if (h == "include" || h == "include-ci") {
    uint16_t file = file_;
    Value forms = includeForms(x, h == "include-ci", &file);
    uint16_t outer = file_;
    file_ = file;
    struct Back {
      Analyzer &a;
      uint16_t f;
      ~Back() { a.file_ = f; }
    } back{*this, outer};
    return sequence(items(P(forms)->cdr, "include"), 0, sc);
  }
  if (h == "cond-expand") {
    Value chosen = condExpand(x);
    return sequence(items(P(chosen)->cdr, "cond-expand"), 0, sc);
  }
  if (h == "unquote" || h == "unquote-splicing") fail(h + " outside quasiquote");
  *handled = false;
  return nullptr;
}

// Handles both kinds of let: (let ((v init) ...) body) and, when a symbol comes first, the named
// one, which loop() builds. In both the inits are analysed in sc, so they do not see the new
// variables.
Node *Analyzer::let(Value x, Scope *sc) {
  Value rest = P(x)->cdr;
  if (!is(rest, T_PAIR)) fail("bad syntax in let");
  Symbol *name = nullptr;
  if (is(P(rest)->car, T_SYMBOL)) {
    name = static_cast<Symbol *>(obj(P(rest)->car));
    rest = P(rest)->cdr;
    if (!is(rest, T_PAIR)) fail("bad syntax in named let");
  }
  std::vector<Symbol *> vars;
  std::vector<Value> inits;
  for (Value b : items(P(rest)->car, "let bindings")) {
    std::vector<Value> parts = items(b, "a let binding");
    if (parts.size() != 2) fail("bad syntax in a let binding: " + show(c_, b));
    vars.push_back(sym(parts[0], "a let variable"));
    inits.push_back(parts[1]);
  }
  Value bodyForms = P(rest)->cdr;
  if (name) {
    return loop(sc, name, vars, inits, [&](Scope *inner, auto) { return body(bodyForms, inner, "let"); });
  }
  std::vector<Node *> initNodes;
  // This must come before inner is used: in (let ((x x)) x) the init means the outer x, the body
  // the new one.
  for (Value i : inits) initNodes.push_back(expr(i, sc));
  Scope inner{vars, sc};
  Node *b = body(bodyForms, &inner, "let");
  return newLet(&inner, std::move(initNodes), b);
}

Node *Analyzer::letStar(Value x, Scope *sc) {
  Value rest = P(x)->cdr;
  if (!is(rest, T_PAIR)) fail("bad syntax in let*");
  std::vector<Value> bindings = items(P(rest)->car, "let* bindings");
  if (bindings.empty()) {
    // Without bindings there is still one environment, so defines in the body do not leak into the
    // scope around it.
    Scope inner{{}, sc};
    Node *b = body(P(rest)->cdr, &inner, "let*");
    return newLet(&inner, {}, b);
  }
  // One environment per binding, each inside the one before.
  std::vector<std::unique_ptr<Scope>> scopes;
  std::vector<Node *> inits;
  Scope *outer = sc;
  for (Value b : bindings) {
    std::vector<Value> parts = items(b, "a let* binding");
    if (parts.size() != 2) fail("bad syntax in a let* binding: " + show(c_, b));
    Symbol *s = sym(parts[0], "a let* variable");
    // Analysed before its own variable exists. In (let* ((x 1) (x (+ x 1))) x) the second init
    // finds the first x at depth 0 and the body finds the second, giving 2.
    inits.push_back(expr(parts[1], outer));
    scopes.push_back(std::make_unique<Scope>(Scope{{s}, outer}));
    outer = scopes.back().get();
  }
  Node *b = body(P(rest)->cdr, outer, "let*");
  // Wraps from the innermost binding outwards, so the first binding ends up as the outermost let.
  for (size_t i = scopes.size(); i-- > 0;) b = newLet(scopes[i].get(), {inits[i]}, b);
  return b;
}

// Becomes a let whose variables start out undefined, with a sequence inside that stores each init
// in order and then runs the body. letrec and letrec* share this, so an init can use the values of
// those before it.
Node *Analyzer::letrec(Value x, Scope *sc) {
  Value rest = P(x)->cdr;
  if (!is(rest, T_PAIR)) fail("bad syntax in letrec");
  Scope inner{{}, sc};
  std::vector<Value> inits;
  for (Value b : items(P(rest)->car, "letrec bindings")) {
    std::vector<Value> parts = items(b, "a letrec binding");
    if (parts.size() != 2) fail("bad syntax in a letrec binding: " + show(c_, b));
    // All names are entered before any init is analysed in the next loop, which lets two
    // procedures call each other.
    inner.vars.push_back(sym(parts[0], "a letrec variable"));
    inits.push_back(parts[1]);
  }
  size_t n = inits.size();
  auto *seq = make<SeqNode>(N_SEQ);
  for (size_t i = 0; i < n; ++i) {
    Node *value = expr(inits[i], &inner);
    if (value->kind == N_LAMBDA && !static_cast<LambdaNode *>(value)->name) static_cast<LambdaNode *>(value)->name = inner.vars[i];
    auto *set = make<LRefNode>(N_LSET);
    set->slot = static_cast<uint32_t>(i);
    set->name = inner.vars[i];
    set->value = value;
    seq->items.push_back(set);
  }
  seq->items.push_back(body(P(rest)->cdr, &inner, "letrec"));
  std::vector<Node *> undefined;
  // Exactly one value for each binding. Slots that defines in the body added lie after these and
  // are counted by newLet.
  for (size_t i = 0; i < n; ++i) undefined.push_back(constant(kUndef));
  return newLet(&inner, std::move(undefined), seq);
}

// A loop: a procedure bound to name (hidden when null) in its own
// environment, called at once with inits evaluated outside it.
Node *Analyzer::loop(Scope *sc, Symbol *name, const std::vector<Symbol *> &vars, const std::vector<Value> &inits,
                     const std::function<Node *(Scope *, std::function<Node *(std::vector<Node *>)>)> &makeBody) {
  std::vector<Node *> initNodes;
  for (Value i : inits) initNodes.push_back(expr(i, sc));
  // One environment holds the initial values (hidden) and the loop's
  // procedure, after them: the loop's body sees the variables outside one
  // environment further away, not two.
  uint32_t at = static_cast<uint32_t>(vars.size());
  std::vector<Symbol *> heldVars(vars.size(), nullptr);
  heldVars.push_back(name);
  Scope self{heldVars, sc};
  auto *lam = make<LambdaNode>();
  lam->name = name;
  Scope inner{vars, &self};
  lam->required = static_cast<uint32_t>(vars.size());
  // Calls back into the loop from the loop's own body.
  auto again = [&](std::vector<Node *> args) -> Node * {
    auto *call = make<AppNode>(N_APP);
    auto *f = make<LRefNode>(N_LREF);
    f->depth = 1;
    f->slot = at;
    f->name = name;
    call->items.push_back(f);
    for (Node *a : args) call->items.push_back(a);
    return call;
  };
  LambdaNode *outer = owner_;
  owner_ = lam;
  lam->body = makeBody(&inner, again);
  owner_ = outer;
  lam->slots = static_cast<uint32_t>(inner.vars.size());
  auto *bind = make<LRefNode>(N_LSET);
  bind->name = name;
  bind->slot = at;
  bind->value = lam;
  auto *start = make<AppNode>(N_APP);
  auto *f = make<LRefNode>(N_LREF);
  f->name = name;
  f->slot = at;
  start->items.push_back(f);
  for (uint32_t i = 0; i < at; ++i) {
    auto *a = make<LRefNode>(N_LREF);
    a->slot = i;
    start->items.push_back(a);
  }
  auto *seq = make<SeqNode>(N_SEQ);
  seq->items = {bind, start};
  initNodes.push_back(constant(kUndef));
  return newLet(&self, std::move(initNodes), seq);
}

Node *Analyzer::doForm(Value x, Scope *sc) {
  std::vector<Value> parts = items(P(x)->cdr, "do");
  if (parts.size() < 2) fail("bad syntax in do");
  std::vector<Symbol *> vars;
  std::vector<Value> inits, steps;
  for (Value b : items(parts[0], "do bindings")) {
    std::vector<Value> p = items(b, "a do binding");
    if (p.size() < 2 || p.size() > 3) fail("bad syntax in a do binding: " + show(c_, b));
    vars.push_back(sym(p[0], "a do variable"));
    inits.push_back(p[1]);
    // A variable without a step gets itself as the step, so its value is passed on unchanged.
    steps.push_back(p.size() == 3 ? p[2] : p[0]);
  }
  std::vector<Value> exit = items(parts[1], "the exit clause of do");
  if (exit.empty()) fail("bad syntax in do: empty exit clause");
  std::vector<Value> commands(parts.begin() + 2, parts.end());
  // The loop has no name that source text could use. Its body tests for the exit, and otherwise
  // runs the commands and calls itself with the steps. These are arguments of one call, so all are
  // evaluated with the old values: (do ((a 1 b) (b 2 a)) ...) swaps a and b each round.
  return loop(sc, nullptr, vars, inits, [&](Scope *inner, std::function<Node *(std::vector<Node *>)> again) {
    auto *n = make<IfNode>();
    n->test = expr(exit[0], inner);
    n->then = sequence(exit, 1, inner);
    auto *seq = make<SeqNode>(N_SEQ);
    for (Value cmd : commands) seq->items.push_back(expr(cmd, inner));
    std::vector<Node *> next;
    for (Value s : steps) next.push_back(expr(s, inner));
    seq->items.push_back(again(next));
    n->otherwise = seq;
    return static_cast<Node *>(n);
  });
}

Node *Analyzer::cond(Value x, Scope *sc) { return condFrom(items(P(x)->cdr, "cond"), 0, sc); }

// Clauses from the first one whose test value is used ((test) or
// (test => f)) are analysed inside a hidden variable holding that value; the
// plain clauses before it are chained from the back, without recursion.
Node *Analyzer::condFrom(const std::vector<Value> &clauses, size_t from, Scope *sc) {
  Deeper level(*this);
  size_t held = from;
  std::vector<std::vector<Value>> parts;
  bool keepsValue = false;
  for (; held < clauses.size(); ++held) {
    parts.push_back(items(clauses[held], "a cond clause"));
    std::vector<Value> &p = parts.back();
    if (p.empty()) fail("bad syntax in cond: empty clause");
    bool arrow = p.size() == 3 && keyword(p[1], "=>", sc);
    bool isElse = keyword(p[0], "else", sc);
    if (isElse && held != clauses.size() - 1) fail("bad syntax in cond: else is not the last clause");
    if (!isElse && (p.size() == 1 || arrow)) {
      keepsValue = true;
      break;
    }
  }
  Node *result = unspecified();
  if (keepsValue) {
    std::vector<Value> &p = parts.back();
    // The test is the init of the new let, so it is analysed in sc and evaluated once, outside the
    // hidden variable.
    Node *test = expr(p[0], sc);
    Scope inner{{nullptr}, sc};
    auto *n = make<IfNode>();
    n->test = make<LRefNode>(N_LREF);
    if (p.size() == 3) {
      auto *call = make<AppNode>(N_APP);
      call->items = {expr(p[2], &inner), make<LRefNode>(N_LREF)};
      n->then = call;
    } else {
      n->then = make<LRefNode>(N_LREF);
    }
    // The later clauses sit inside the let, so they are analysed with inner as their scope; with
    // sc their depths would be one too small.
    n->otherwise = condFrom(clauses, held + 1, &inner);
    result = newLet(&inner, {test}, n);
    // This clause is now part of result. Dropping it leaves only the plain clauses for the chain
    // below.
    parts.pop_back();
  }
  // Each plain clause takes what has been built so far as its otherwise branch, so the first
  // clause becomes the outermost test.
  for (size_t i = parts.size(); i-- > 0;) {
    std::vector<Value> &p = parts[i];
    if (keyword(p[0], "else", sc)) {
      result = sequence(p, 1, sc);
      continue;
    }
    auto *n = make<IfNode>();
    n->test = expr(p[0], sc);
    n->then = sequence(p, 1, sc);
    n->otherwise = result;
    result = n;
  }
  return result;
}

// The key is evaluated once into a hidden variable, and the clauses become a chain of ifs around
// it. ((1 2) a) turns into a test of memv with the key and the constant list (1 2).
Node *Analyzer::caseForm(Value x, Scope *sc) {
  std::vector<Value> parts = items(P(x)->cdr, "case");
  if (parts.empty()) fail("bad syntax in case");
  Node *key = expr(parts[0], sc);
  Scope held{{nullptr}, sc};
  Node *result = unspecified();
  for (size_t i = parts.size(); i-- > 1;) {
    std::vector<Value> clause = items(parts[i], "a case clause");
    if (clause.empty()) fail("bad syntax in case: empty clause");
    if (keyword(clause[0], "else", sc)) {
      result = caseResult(clause, &held);
      continue;
    }
    // Called only for its check that the data form a proper list; the elements are not needed.
    items(clause[0], "the data of a case clause");
    auto *n = make<IfNode>();
    n->test = prim("memv", {make<LRefNode>(N_LREF), constant(clause[0])});
    n->then = caseResult(clause, &held);
    n->otherwise = result;
    result = n;
  }
  return newLet(&held, {key}, result);
}

// Tells whether any part of x has to be evaluated at this level. A nested quasiquote adds a level
// and an unquote takes one away, so in (a (quasiquote (b (unquote c)))) seen from level 1 the
// unquote stands at level 2 and does not count. A list of work to do replaces recursion, so deep
// data use no C++ stack.
bool Analyzer::hasUnquote(Value x, int level) {
  std::vector<std::pair<Value, int>> work{{x, level}};
  while (!work.empty()) {
    auto [v, lv] = work.back();
    work.pop_back();
    if (is(v, T_VECTOR)) {
      for (uint32_t i = 0; i < obj(v)->aux; ++i) work.push_back({slots(obj(v))[i], lv});
      continue;
    }
    for (; is(v, T_PAIR); v = P(v)->cdr) {
      Value a = P(v)->car;
      if (is(a, T_SYMBOL)) {
        const std::string &n = static_cast<Symbol *>(obj(a))->name;
        if (n == "unquote" || n == "unquote-splicing") {
          if (lv == 1) return true;
          // Applies to the rest of this list only, that is to the operand; entries pushed earlier
          // keep their own level.
          --lv;
        } else if (n == "quasiquote") {
          ++lv;
        }
      }
      work.push_back({a, lv});
    }
  }
  return false;
}

Node *Analyzer::quasi(Value x, int level, Scope *sc) {
  Deeper guard(*this);
  // A part without anything to evaluate stays one constant, so no code is made to build it.
  if (!hasUnquote(x, level)) return constant(x);
  if (is(x, T_VECTOR)) {
    // as the list of its elements, so that ,@ splices into it
    Value l = kNil;
    for (uint32_t i = obj(x)->aux; i-- > 0;) l = cons(c_, slots(obj(x))[i], l);
    return prim("list->vector", {quasi(l, level, sc)});
  }
  // A list becomes one call of append over runs of plain elements and the
  // spliced parts, so a long list gives a flat node, not a deep one.
  std::vector<Node *> pieces, run;
  Value v = x;
  // Closes the current run as one list call; it must happen before each spliced part and before
  // the tail to keep the elements in order.
  auto flush = [&] {
    if (!run.empty()) pieces.push_back(prim("list", run));
    run.clear();
  };
  for (; is(v, T_PAIR); v = P(v)->cdr) {
    Value a = P(v)->car;
    // Looks at each pair as a possible tail form of two elements. If x is itself (unquote e), this
    // stops at the first pair, with no pieces yet.
    if (is(a, T_SYMBOL) && is(P(v)->cdr, T_PAIR) && P(P(v)->cdr)->cdr == kNil) {
      const std::string &n = static_cast<Symbol *>(obj(a))->name;
      // (... . ,e) and (... unquote e) are the same datum
      if (n == "unquote" || n == "quasiquote") break;
    }
    if (is(a, T_PAIR) && is(P(a)->car, T_SYMBOL) && static_cast<Symbol *>(obj(P(a)->car))->name == "unquote-splicing" && level == 1) {
      std::vector<Value> e = items(P(a)->cdr, "unquote-splicing");
      if (e.size() != 1) fail("bad syntax in unquote-splicing");
      flush();
      pieces.push_back(expr(e[0], sc));
      continue;
    }
    // Elements, evaluated or constant, collect in the run. For (1 ,x ,@l 2) the result is append
    // of (list 1 x), l, (list 2) and the empty list.
    run.push_back(quasi(a, level, sc));
  }
  Node *tail;
  if (is(v, T_PAIR)) {
    // v is (unquote e) or (quasiquote e) in the tail position
    const std::string &n = static_cast<Symbol *>(obj(P(v)->car))->name;
    Value e = P(P(v)->cdr)->car;
    if (n == "unquote") {
      // At level 1 the expression is evaluated. Deeper in, the form is rebuilt as a list of two
      // with its content handled one level lower, because it belongs to an inner quasiquote.
      tail = level == 1 ? expr(e, sc) : prim("list", {constant(P(v)->car), quasi(e, level - 1, sc)});
    } else {
      tail = prim("list", {constant(P(v)->car), quasi(e, level + 1, sc)});
    }
  } else {
    tail = constant(v);
  }
  flush();
  // Nothing stands before the tail, so x was an unquote or quasiquote form itself and no append is
  // needed.
  if (pieces.empty()) return tail;
  pieces.push_back(tail);
  return prim("append", pieces);
}

// Checks only the outer shape and returns the form unchanged; the patterns and templates are left
// to the expansion.
Value Analyzer::syntaxRules(Value rules, const std::string &name) {
  if (!headIs(rules, "syntax-rules") || !is(P(rules)->cdr, T_PAIR))
    fail("bad syntax in the definition of " + name + ": expected (syntax-rules (literal ...) (pattern template) ...)");
  return rules;
}

void Analyzer::defineSyntax(Value x, Scope *sc) {
  std::vector<Value> args = items(P(x)->cdr, "define-syntax");
  if (args.size() != 2) fail("bad syntax in define-syntax: wrong number of parts");
  Symbol *name = sym(args[0], "the name in define-syntax");
  Value rules = syntaxRules(args[1], name->name);
  if (sc) {
    sc->macros.push_back({name, rules, sc});
    return;
  }
  // A macro of the top level is a global's value from now on, so the forms
  // after this one see it; its syntax-rules form stays a constant of this code.
  auto *holder = make<ConstNode>();
  holder->value = rules;
  arena_->constants.push_back(&holder->value);
  Obj *m = c_.alloc(T_MACRO, namespace_ ? 2 : 1);
  slots(m)[0] = static_cast<Value>(reinterpret_cast<uintptr_t>(static_cast<Node *>(holder)));
  if (namespace_) slots(m)[1] = static_cast<Value>(reinterpret_cast<uintptr_t>(namespace_));
  setGlobal(c_, namespaceGlobal(c_, namespace_, rootName(name), true), val(m));
}

// (include "file" ...): the forms of the files, named relative to the file
// being analysed, as one (begin ...).
Value Analyzer::includeForms(Value x, bool foldCase, uint16_t *file) {
  std::vector<Value> names = items(P(x)->cdr, "include");
  if (names.empty()) fail("bad syntax in include: no file");
  std::string dir = c_.files[file_];
  size_t slash = dir.find_last_of("/\\");
  dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
  std::vector<Value> forms;
  for (Value n : names) {
    if (!is(n, T_STRING)) fail("include: not a file name: " + show(c_, n));
    std::string name = stringUtf8(n);
    if (!(name.size() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')))) name = dir + name;
    if (!mayRead(c_, name)) fail("include: cannot open \"" + name + "\"");
    forms.push_back(readForms(c_, name, file, foldCase));
  }
  // the files' lists of forms, one after the other
  Value l = kNil;
  for (size_t i = forms.size(); i-- > 0;) {
    if (forms[i] == kNil) continue;
    Value last = forms[i];
    while (P(last)->cdr != kNil) last = P(last)->cdr;
    P(last)->cdr = l;
    writeBarrier(c_, obj(last), l);
    l = forms[i];
  }
  return cons(c_, val(c_.intern("begin")), l);
}

bool Analyzer::requirement(Value r) {
  // A negative answer means that the requirement is malformed; 0 and above are the truth value.
  int holds = requirementHolds(c_, r);
  if (holds < 0) fail("bad requirement in cond-expand: " + show(c_, r));
  return holds;
}

// The (begin ...) of the first clause whose requirement holds.
Value Analyzer::condExpand(Value x) {
  for (Value clause : items(P(x)->cdr, "cond-expand")) {
    std::vector<Value> parts = items(clause, "a cond-expand clause");
    if (parts.empty()) fail("bad syntax in cond-expand: empty clause");
    bool isElse = is(parts[0], T_SYMBOL) && rootName(static_cast<Symbol *>(obj(parts[0])))->name == "else";
    // The requirements after the first that holds are not examined, so mistakes in them go
    // unnoticed.
    if (isElse || requirement(parts[0])) return cons(c_, val(c_.intern("begin")), P(clause)->cdr);
  }
  // With no clause chosen the result is an empty begin: nothing in a body, the unspecified value
  // as an expression.
  return cons(c_, val(c_.intern("begin")), kNil);
}

}  // namespace

Arena::~Arena() {
  for (Node *n = last; n;) {
    Node *before = n->arenaNext;
    n->~Node();
    n = before;
  }
  for (char *chunk : chunks) std::free(chunk);
}

void *Arena::place(size_t bytes) {
  bytes = (bytes + 15) & ~size_t(15);
  if (static_cast<size_t>(end - top) < bytes) {
    size_t size = std::max(bytes, size_t(1024) << std::min<size_t>(chunks.size(), 6));
    chunks.reserve(chunks.size() + 1);
    char *chunk = static_cast<char *>(std::malloc(size));
    if (!chunk) throw std::bad_alloc();
    chunks.push_back(chunk);
    top = chunk;
    end = chunk + size;
  }
  void *p = top;
  top += bytes;
  return p;
}

Node *analyzeTop(Ctx &c, Value expr, uint16_t file, uint32_t line) {
  if (c.arenas.size() >= c.arenasAtNextCollection) {
    // Code lives outside the collected heap, so the heap filling up does not
    // tell when to free it: collect after a number of new arenas as well.
    Root held(c, expr);
    c.collect(0);
    expr = held;
  }
  // The arena is the collector's from the start: a macro defined before an
  // error later in the same form still refers to it.
  if (file != c.preludeFile && !codeIsFinite(c, expr)) throw Error{c.files[file] + ":" + std::to_string(line) + ": circular code"};
  c.arenas.push_back(new Arena);
  Analyzer a(c, c.arenas.back(), file, line);
  // Analysis builds pairs, vectors and macros and keeps values in plain C++ variables that no root
  // covers, so no collection may happen until it is over. Allow lowers the count again on an error
  // as well.
  ++c.noCollect;
  struct Allow {
    Ctx &c;
    ~Allow() { --c.noCollect; }
  } allow{c};
  return a.expr(expr, nullptr);
}

}  // namespace lumo
