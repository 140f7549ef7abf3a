// Printing with `write` and `display` rules. Nested data is walked with an
// explicit stack, so a list nested a million deep prints without recursion.
// Pairs and vectors that the printed value reaches again from inside
// themselves get datum labels (#0=, #0#), so circular data prints in finite
// text that reads back; write-shared labels every shared one, write-simple
// none. Printing never allocates on the heap: nothing moves under the walk.
#include <cinttypes>
#include <cstring>
#include <unordered_map>

#include "internal.h"
#include "numbers.h"

namespace lumo {

namespace {

void charName(uint32_t ch, std::string &out) {
  static const struct { uint32_t code; const char *name; } names[] = {
      {7, "alarm"}, {8, "backspace"}, {0x7f, "delete"}, {27, "escape"}, {'\n', "newline"},
      {0, "null"},  {'\r', "return"}, {' ', "space"},   {'\t', "tab"}};
  for (auto &n : names)
    if (n.code == ch) {
      out += n.name;
      return;
    }
  // Blanks and controls by number, so the text shows which one it is.
  if (ch < 0x20 || (ch >= 0x80 && ch < 0xa0) || charWhitespace(ch)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "x%x", ch);
    out += buf;
  } else {
    appendUtf8(out, ch);
  }
}

// \xHH; for what would not show as itself inside a string or |symbol|.
void escaped(uint32_t ch, char quote, std::string &out) {
  switch (ch) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case 7: out += "\\a"; return;
    case 8: out += "\\b"; return;
    default: break;
  }
  if (ch == static_cast<uint32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (ch < 0x20 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x%x;", ch);
    out += buf;
  } else {
    appendUtf8(out, ch);
  }
}

// Whether the reader would take the name for something else than this
// symbol: a number, a dot, or text with delimiters in it.
bool needsBars(Ctx &c, const std::string &name) {
  if (name.empty() || name == "." || name[0] == '#') return true;
  for (unsigned char ch : name)
    if (ch <= ' ' || ch == 0x7f || std::strchr("()[]\";'`,|", ch)) return true;
  if (!std::strchr("0123456789+-.", name[0])) return false;
  // Parsing may make a bignum: nothing may move while the printer walks.
  ++c.noCollect;
  struct Allow {
    Ctx &c;
    ~Allow() { --c.noCollect; }
  } allow{c};
  return parseNumber(c, name.data(), name.size()) != kFalse;
}

void symbol(Ctx &c, const std::string &name, bool write, std::string &out) {
  if (!write || !needsBars(c, name)) {
    out += name;
    return;
  }
  out += '|';
  const char *p = name.data(), *end = p + name.size();
  while (p < end) escaped(nextUtf8(p, end), '|', out);
  out += '|';
}

void atom(Ctx &c, Value v, bool write, std::string &out) {
  if (isNumber(v)) {
    out += numberText(v, 10, &c);
    return;
  }
  if (isChar(v)) {
    uint32_t ch = static_cast<uint32_t>(charVal(v));
    if (write) {
      out += "#\\";
      charName(ch, out);
    } else {
      appendUtf8(out, ch);
    }
    return;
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
      symbol(c, static_cast<Symbol *>(o)->name, write, out);
      return;
    case T_STRING: {
      auto *s = static_cast<String *>(o);
      if (!write) {
        for (uint32_t i = 0; i < s->aux; ++i) appendUtf8(out, s->chars()[i]);
        return;
      }
      out += '"';
      for (uint32_t i = 0; i < s->aux; ++i) escaped(s->chars()[i], '"', out);
      out += '"';
      return;
    }
    case T_BYTEVECTOR: {
      out += "#u8(";
      for (uint32_t i = 0; i < o->aux; ++i) {
        if (i) out += ' ';
        out += std::to_string(bytevectorData(o)[i]);
      }
      out += ')';
      return;
    }
    case T_PORT: out += "#<port>"; return;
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
    case T_RECORD:
    case T_RECTYPE: {
      // a record by its type's name: #<point>, #<record-type point>
      Value type = typeOf(o) == T_RECORD ? slots(o)[0] : v;
      out += typeOf(o) == T_RECORD ? "#<" : "#<record-type ";
      std::string name = static_cast<Symbol *>(obj(slots(obj(type))[0]))->name;
      // <point>, as record types are often named, prints as #<point>
      if (name.size() > 2 && name.front() == '<' && name.back() == '>') name = name.substr(1, name.size() - 2);
      out += name;
      out += '>';
      return;
    }
    case T_PROMISE: out += "#<promise>"; return;
    case T_PARAM: out += "#<parameter>"; return;
    case T_VALUES: out += "#<values>"; return;
    case T_MACRO: out += "#<syntax>"; return;
    case T_ENVIRONMENT: out += "#<environment>"; return;
    default: out += "#<object>"; return;
  }
}

bool compound(Value v) { return is(v, T_PAIR) || is(v, T_VECTOR); }

// A list or vector of atoms has nothing to label but a list's own cycle,
// which two pointers find without a table: the common case pays nothing.
bool flat(Ctx &c, Value v) {
  if (is(v, T_VECTOR)) {
    for (uint32_t i = 0; i < obj(v)->aux; ++i)
      if (compound(slots(obj(v))[i])) return false;
    return true;
  }
  Value slow = v;
  for (size_t n = 1; is(v, T_PAIR); v = static_cast<Pair *>(obj(v))->cdr, ++n) {
    c.step();
    if (compound(static_cast<Pair *>(obj(v))->car)) return false;
    if (n % 2 == 0 && (slow = static_cast<Pair *>(obj(slow))->cdr) == static_cast<Pair *>(obj(v))->cdr) return false;
  }
  return !is(v, T_VECTOR);
}

// The pairs and vectors that need a label: with shared, every one reached
// twice; otherwise those reached again while inside themselves (a cycle).
// The walk keeps its own stack; label numbers are given out while printing.
std::unordered_map<Value, int> findLabels(Ctx &c, Value root, bool shared) {
  std::unordered_map<Value, int> labels;
  enum State : uint8_t { INSIDE, DONE };
  std::unordered_map<Value, State> seen;
  struct Visit {
    Value v;
    uint32_t next;  // the child to go to next
  };
  std::vector<Visit> path{{root, 0}};
  seen[root] = INSIDE;
  while (!path.empty()) {
    c.step();
    Visit &top = path.back();
    Value v = top.v, child = 0;
    bool more = false;
    if (is(v, T_PAIR)) {
      if (top.next < 2) {
        child = top.next == 0 ? static_cast<Pair *>(obj(v))->car : static_cast<Pair *>(obj(v))->cdr;
        more = true;
      }
    } else if (top.next < obj(v)->aux) {
      child = slots(obj(v))[top.next];
      more = true;
    }
    if (!more) {
      seen[v] = DONE;
      path.pop_back();
      continue;
    }
    ++top.next;
    if (!compound(child)) continue;
    auto found = seen.find(child);
    if (found == seen.end()) {
      seen.emplace(child, INSIDE);
      path.push_back({child, 0});
    } else if (shared || found->second == INSIDE) {
      labels.emplace(child, -1);
    }
  }
  return labels;
}

}  // namespace

void printDatum(Ctx &c, Value v, PrintMode mode, std::string &out, size_t limit) {
  bool write = mode != PrintMode::DISPLAY;
  std::unordered_map<Value, int> labels;
  if (mode != PrintMode::SIMPLE && compound(v) && !flat(c, v)) labels = findLabels(c, v, mode == PrintMode::SHARED);
  int nextLabel = 0;
  // A labelled object prints "#n=" before itself the first time, "#n#" after.
  auto label = [&](Value x) {
    if (labels.empty()) return false;
    auto found = labels.find(x);
    if (found == labels.end()) return false;
    if (found->second >= 0) {
      out += "#" + std::to_string(found->second) + "#";
      return true;
    }
    found->second = nextLabel++;
    out += "#" + std::to_string(found->second) + "=";
    return false;
  };
  auto labelled = [&](Value x) { return !labels.empty() && labels.count(x) != 0; };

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
          if (label(it.v)) break;
          auto *p = static_cast<Pair *>(obj(it.v));
          // 'x for (quote x) and the like, as the reader takes them back.
          if (is(p->car, T_SYMBOL) && is(p->cdr, T_PAIR) && !labelled(p->cdr) && static_cast<Pair *>(obj(p->cdr))->cdr == kNil) {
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
          if (label(it.v)) break;
          out += "#(";
          work.push_back({VECTOR_REST, it.v, 0, nullptr});
        } else {
          atom(c, it.v, write, out);
        }
        break;
      case LIST_REST:
        if (it.v == kNil) {
          out += ')';
        } else if (is(it.v, T_PAIR) && !labelled(it.v)) {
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

void printValue(Ctx &c, Value v, bool write, std::string &out, size_t limit) {
  printDatum(c, v, write ? PrintMode::WRITE : PrintMode::DISPLAY, out, limit);
}

std::string show(Ctx &c, Value v) {
  // Cut short anyway, so a cycle costs nothing to look for.
  std::string s;
  printDatum(c, v, PrintMode::SIMPLE, s, 60);
  return s;
}

void emit(Ctx &c, const std::string &s) { portWrite(c, currentOutputPort(c), s); }

}  // namespace lumo
