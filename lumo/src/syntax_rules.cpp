// syntax-rules: matching a use of a macro against its patterns and building
// the expansion from the template of the first that matches.
//
// Hygiene is by renaming: every identifier the template puts into the code
// becomes an Alias, one per name and expansion, which analysis resolves in the
// macro's own scope unless the expansion itself binds it. So a `temp` bound by
// a macro never captures the user's `temp`, and an `if` in a template means
// the special form even where the user has a variable called `if`.
//
// Analysis does not collect, so the pairs made here need no roots.
#include <unordered_map>

#include "internal.h"

namespace lumo {

namespace {

Pair *P(Value v) { return static_cast<Pair *>(obj(v)); }
Symbol *S(Value v) { return static_cast<Symbol *>(obj(v)); }

// What a pattern variable matched: one form, or (under an ellipsis) one
// match per repetition.
struct Match {
  Value form = 0;
  bool repeated = false;
  std::vector<Match> items;
};
using Bindings = std::unordered_map<Symbol *, Match>;

struct BadSyntax {
  std::string what;
};

class Expander {
 public:
  Expander(Ctx &c, const MacroUse &use) : c_(c), use_(use) {}

  Value expand(Value form) {
    Value rules = use_.rules;
    Value rest = P(rules)->cdr;
    ellipsis_ = c_.intern("...");
    if (is(rest, T_PAIR) && is(P(rest)->car, T_SYMBOL)) {
      ellipsis_ = rootName(S(P(rest)->car));
      rest = P(rest)->cdr;
    }
    if (!is(rest, T_PAIR)) throw BadSyntax{"bad syntax-rules: no list of literals"};
    for (Value l = P(rest)->car; is(l, T_PAIR); l = P(l)->cdr) {
      if (!is(P(l)->car, T_SYMBOL)) throw BadSyntax{"bad syntax-rules: a literal must be a symbol, not " + show(c_, P(l)->car)};
      literals_.push_back(rootName(S(P(l)->car)));
    }
    for (Value r = P(rest)->cdr; is(r, T_PAIR); r = P(r)->cdr) {
      Value rule = P(r)->car;
      if (!is(rule, T_PAIR) || !is(P(rule)->cdr, T_PAIR) || P(P(rule)->cdr)->cdr != kNil || !is(P(rule)->car, T_PAIR))
        throw BadSyntax{"bad syntax-rules: a rule must be (pattern template), not " + show(c_, rule)};
      Bindings b;
      // The keyword's place in the pattern matches anything.
      if (match(P(P(rule)->car)->cdr, P(form)->cdr, b)) return build(P(P(rule)->cdr)->car, b, false);
    }
    std::string name = is(P(form)->car, T_SYMBOL) ? S(P(form)->car)->name : "a macro";
    throw BadSyntax{"bad syntax in " + name + ": no rule matches " + show(c_, form)};
  }

 private:
  bool isEllipsis(Value v) const { return ellipsis_ && is(v, T_SYMBOL) && rootName(S(v)) == ellipsis_; }
  bool isLiteral(Symbol *s) const {
    Symbol *r = rootName(s);
    for (Symbol *l : literals_)
      if (l == r) return true;
    return false;
  }
  bool isUnderscore(Symbol *s) const { return rootName(s)->name == "_"; }

  void patternVars(Value pat, std::vector<Symbol *> &out) const {
    if (is(pat, T_SYMBOL)) {
      Symbol *s = S(pat);
      if (!isLiteral(s) && !isEllipsis(pat) && !isUnderscore(s)) out.push_back(s);
    } else if (is(pat, T_PAIR)) {
      patternVars(P(pat)->car, out);
      patternVars(P(pat)->cdr, out);
    } else if (is(pat, T_VECTOR)) {
      for (uint32_t i = 0; i < obj(pat)->aux; ++i) patternVars(slots(obj(pat))[i], out);
    }
  }

  Value vectorList(Value v) {
    Value l = kNil;
    for (uint32_t i = obj(v)->aux; i-- > 0;) l = cons(c_, slots(obj(v))[i], l);
    return l;
  }

  bool match(Value pat, Value form, Bindings &b) {
    if (stackExhausted(c_)) throw BadSyntax{"macro pattern nested too deep"};
    if (is(pat, T_SYMBOL)) {
      Symbol *s = S(pat);
      if (isLiteral(s)) return is(form, T_SYMBOL) && rootName(S(form)) == rootName(s);
      if (isUnderscore(s)) return true;
      b[s] = Match{form, false, {}};
      return true;
    }
    if (is(pat, T_PAIR)) {
      if (is(P(pat)->cdr, T_PAIR) && isEllipsis(P(P(pat)->cdr)->car)) {
        Value sub = P(pat)->car, tail = P(P(pat)->cdr)->cdr;
        size_t tailLength = 0, available = 0;
        for (Value t = tail; is(t, T_PAIR); t = P(t)->cdr) ++tailLength;
        for (Value f = form; is(f, T_PAIR); f = P(f)->cdr) ++available;
        if (available < tailLength) return false;
        std::vector<Symbol *> vars;
        patternVars(sub, vars);
        for (Symbol *v : vars) b[v] = Match{0, true, {}};
        Value f = form;
        for (size_t i = tailLength; i < available; ++i, f = P(f)->cdr) {
          Bindings one;
          if (!match(sub, P(f)->car, one)) return false;
          for (Symbol *v : vars) b[v].items.push_back(std::move(one[v]));
        }
        return match(tail, f, b);
      }
      return is(form, T_PAIR) && match(P(pat)->car, P(form)->car, b) && match(P(pat)->cdr, P(form)->cdr, b);
    }
    if (is(pat, T_VECTOR)) return is(form, T_VECTOR) && match(vectorList(pat), vectorList(form), b);
    if (pat == kNil) return form == kNil;
    return equal(c_, pat, form);
  }

  Value rename(Symbol *s) {
    auto found = renamed_.find(s);
    if (found != renamed_.end()) return val(found->second);
    auto a = std::make_unique<Alias>();
    a->tag = T_SYMBOL | kStatic;
    a->aux = 1;
    a->name = s->name;
    a->base = s;
    a->scope = use_.scope;
    Alias *raw = a.get();
    use_.aliases->push_back(std::move(a));
    renamed_.emplace(s, raw);
    return val(raw);
  }

  Value pair(Value car, Value cdr) {
    Value p = cons(c_, car, cdr);
    P(p)->aux = use_.line;
    return p;
  }

  // The pattern variables of t that repeat at this level.
  void repeatedVars(Value t, const Bindings &b, std::vector<Symbol *> &out) const {
    if (is(t, T_SYMBOL)) {
      auto found = b.find(S(t));
      if (found != b.end() && found->second.repeated) {
        for (Symbol *s : out)
          if (s == S(t)) return;
        out.push_back(S(t));
      }
    } else if (is(t, T_PAIR)) {
      repeatedVars(P(t)->car, b, out);
      repeatedVars(P(t)->cdr, b, out);
    } else if (is(t, T_VECTOR)) {
      for (uint32_t i = 0; i < obj(t)->aux; ++i) repeatedVars(slots(obj(t))[i], b, out);
    }
  }

  void repeat(Value sub, Bindings &b, int depth, std::vector<Value> &out) {
    std::vector<Symbol *> vars;
    repeatedVars(sub, b, vars);
    if (vars.empty()) throw BadSyntax{"bad template: no pattern variable repeats before the ellipsis in " + show(c_, sub)};
    size_t count = b[vars[0]].items.size();
    for (Symbol *v : vars)
      if (b[v].items.size() != count) throw BadSyntax{"bad use of a macro: pattern variables repeat different numbers of times"};
    std::vector<Match> saved;
    for (Symbol *v : vars) saved.push_back(std::move(b[v]));
    for (size_t i = 0; i < count; ++i) {
      for (size_t j = 0; j < vars.size(); ++j) b[vars[j]] = saved[j].items[i];
      if (depth > 1) {
        repeat(sub, b, depth - 1, out);
      } else {
        out.push_back(build(sub, b, false));
      }
    }
    for (size_t j = 0; j < vars.size(); ++j) b[vars[j]] = std::move(saved[j]);
  }

  Value build(Value t, Bindings &b, bool escaped) {
    if (stackExhausted(c_)) throw BadSyntax{"macro template nested too deep"};
    if (is(t, T_SYMBOL)) {
      auto found = b.find(S(t));
      if (found == b.end()) return rename(S(t));
      if (found->second.repeated) throw BadSyntax{"bad template: " + S(t)->name + " needs an ellipsis after it"};
      return found->second.form;
    }
    if (is(t, T_PAIR)) {
      // (... template): the template's ellipses are plain identifiers
      if (!escaped && isEllipsis(P(t)->car) && is(P(t)->cdr, T_PAIR)) return build(P(P(t)->cdr)->car, b, true);
      if (!escaped && is(P(t)->cdr, T_PAIR) && isEllipsis(P(P(t)->cdr)->car)) {
        Value after = P(P(t)->cdr)->cdr;
        int depth = 1;
        for (; is(after, T_PAIR) && isEllipsis(P(after)->car); after = P(after)->cdr) ++depth;
        std::vector<Value> items;
        repeat(P(t)->car, b, depth, items);
        Value l = build(after, b, escaped);
        for (size_t i = items.size(); i-- > 0;) l = pair(items[i], l);
        return l;
      }
      Value a = build(P(t)->car, b, escaped);
      return pair(a, build(P(t)->cdr, b, escaped));
    }
    if (is(t, T_VECTOR)) {
      Value l = build(vectorList(t), b, escaped);
      size_t n = 0;
      for (Value x = l; is(x, T_PAIR); x = P(x)->cdr) ++n;
      Value v = makeVector(c_, n, kFalse);
      size_t i = 0;
      for (Value x = l; is(x, T_PAIR); x = P(x)->cdr) slots(obj(v))[i++] = P(x)->car;
      return v;
    }
    return t;
  }

  Ctx &c_;
  const MacroUse &use_;
  Symbol *ellipsis_ = nullptr;
  std::vector<Symbol *> literals_;
  std::unordered_map<Symbol *, Alias *> renamed_;
};

}  // namespace

Value expandMacro(Ctx &c, const MacroUse &use, Value form, std::string *error) {
  try {
    return Expander(c, use).expand(form);
  } catch (const BadSyntax &e) {
    *error = e.what;
    return 0;
  }
}

}  // namespace lumo
