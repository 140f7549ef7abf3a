// Printing with `write` and `display` rules. Nested data is walked with an
// explicit stack, so a list nested a million deep prints without recursion.
#include <cinttypes>

#include "internal.h"
#include "numbers.h"

namespace lumo {

namespace {

void atom(Value v, bool write, std::string &out) {
  char buf[32];
  if (isNumber(v)) {
    out += numberText(v);
    return;
  }
  if (isChar(v)) {
    int ch = charVal(v);
    if (!write) {
      out += static_cast<char>(ch);
      return;
    }
    switch (ch) {
      case ' ': out += "#\\space"; return;
      case '\n': out += "#\\newline"; return;
      case '\t': out += "#\\tab"; return;
      case '\r': out += "#\\return"; return;
      case 0: out += "#\\nul"; return;
      default:
        if (ch < 32 || ch == 127) {
          std::snprintf(buf, sizeof buf, "#\\x%x", ch);
          out += buf;
        } else {
          out += "#\\";
          out += static_cast<char>(ch);
        }
        return;
    }
  }
  switch (v) {
    case kFalse: out += "#f"; return;
    case kTrue: out += "#t"; return;
    case kNil: out += "()"; return;
    case kUnspec: out += "#<unspecified>"; return;
    case kEof: out += "#<eof>"; return;
    case kUndef: out += "#<unassigned>"; return;
    default: break;
  }
  Obj *o = obj(v);
  switch (typeOf(o)) {
    case T_SYMBOL:
      out += static_cast<Symbol *>(o)->name;
      return;
    case T_STRING: {
      auto *s = static_cast<String *>(o);
      if (!write) {
        out.append(s->chars(), s->aux);
        return;
      }
      out += '"';
      for (uint32_t i = 0; i < s->aux; ++i) {
        char ch = s->chars()[i];
        switch (ch) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\n': out += "\\n"; break;
          case '\t': out += "\\t"; break;
          case '\r': out += "\\r"; break;
          default: out += ch;
        }
      }
      out += '"';
      return;
    }
    case T_PRIM:
      out += "#<primitive ";
      out += static_cast<Prim *>(o)->name;
      out += '>';
      return;
    case T_CALLBACK: out += "#<primitive>"; return;
    case T_CLOSURE: {
      auto *lam = reinterpret_cast<LambdaNode *>(static_cast<uintptr_t>(static_cast<Closure *>(o)->lambda));
      out += "#<procedure";
      if (lam->name) out += " " + lam->name->name;
      out += '>';
      return;
    }
    case T_CONT: out += "#<continuation>"; return;
    default: out += "#<object>"; return;
  }
}

}  // namespace

void printValue(Ctx &c, Value v, bool write, std::string &out, size_t limit) {
  // Work items: a value to print, the rest of a list after its first element,
  // the rest of a vector from an index, or a closing text.
  enum Kind { VALUE, LIST_REST, VECTOR_REST, TEXT };
  struct Item {
    Kind kind;
    Value v;
    uint32_t index;
    const char *text;
  };
  std::vector<Item> work{{VALUE, v, 0, nullptr}};
  while (!work.empty()) {
    if (out.size() > limit) {
      out += "...";
      return;
    }
    c.step();
    Item it = work.back();
    work.pop_back();
    switch (it.kind) {
      case TEXT:
        out += it.text;
        break;
      case VALUE:
        if (is(it.v, T_PAIR)) {
          auto *p = static_cast<Pair *>(obj(it.v));
          // 'x for (quote x) and the like, as the reader takes them back.
          if (is(p->car, T_SYMBOL) && is(p->cdr, T_PAIR) && static_cast<Pair *>(obj(p->cdr))->cdr == kNil) {
            const std::string &name = static_cast<Symbol *>(obj(p->car))->name;
            const char *prefix = name == "quote" ? "'" : name == "quasiquote" ? "`" : name == "unquote" ? "," : name == "unquote-splicing" ? ",@" : nullptr;
            if (prefix) {
              out += prefix;
              work.push_back({VALUE, static_cast<Pair *>(obj(p->cdr))->car, 0, nullptr});
              break;
            }
          }
          out += '(';
          work.push_back({LIST_REST, p->cdr, 0, nullptr});
          work.push_back({VALUE, p->car, 0, nullptr});
        } else if (is(it.v, T_VECTOR)) {
          out += "#(";
          work.push_back({VECTOR_REST, it.v, 0, nullptr});
        } else {
          atom(it.v, write, out);
        }
        break;
      case LIST_REST:
        if (it.v == kNil) {
          out += ')';
        } else if (is(it.v, T_PAIR)) {
          out += ' ';
          auto *p = static_cast<Pair *>(obj(it.v));
          work.push_back({LIST_REST, p->cdr, 0, nullptr});
          work.push_back({VALUE, p->car, 0, nullptr});
        } else {
          out += " . ";
          work.push_back({TEXT, 0, 0, ")"});
          work.push_back({VALUE, it.v, 0, nullptr});
        }
        break;
      case VECTOR_REST: {
        Obj *vec = obj(it.v);
        if (it.index >= vec->aux) {
          out += ')';
        } else {
          if (it.index) out += ' ';
          work.push_back({VECTOR_REST, it.v, it.index + 1, nullptr});
          work.push_back({VALUE, slots(vec)[it.index], 0, nullptr});
        }
        break;
      }
    }
  }
}

std::string show(Ctx &c, Value v) {
  std::string s;
  printValue(c, v, true, s, 60);
  return s;
}

void emit(Ctx &c, const std::string &s) {
  if (c.capture) {
    *c.capture += s;
  } else if (c.out) {
    std::fwrite(s.data(), 1, s.size(), c.out);
  }
}

}  // namespace lumo
