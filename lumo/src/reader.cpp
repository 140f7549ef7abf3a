// The reader: text to data. It recurses once per level of nesting, and the
// nesting is capped, so no source can exhaust the C stack.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "numbers.h"

namespace lumo {

namespace {

constexpr int kMaxNesting = 1000;

class Reader {
 public:
  Reader(Ctx &c, const char *text, size_t length, size_t pos, uint32_t line)
      : c_(c), s_(text), n_(length), i_(pos), line_(line) {}

  Value datum(int depth);
  // Skips blanks and comments; false at the end of the text.
  bool skip();
  size_t pos() const { return i_; }
  uint32_t line() const { return line_; }

 private:
  [[noreturn]] void fail(const std::string &what) const {
    throw Error{c_.files[c_.currentFile] + ":" + std::to_string(line_) + ": " + what};
  }
  bool delimiter(char ch) const {
    // NUL is a character like any other here: strchr would match the end.
    return ch != 0 && std::strchr(" \t\r\n\f\v()[]\";'`,", ch) != nullptr;
  }
  int peek() const { return i_ < n_ ? static_cast<unsigned char>(s_[i_]) : -1; }
  Value list(int depth, char close);
  Value wrap(const char *name, int depth);
  Value string();
  Value hash(int depth);
  Value atom();

  Ctx &c_;
  const char *s_;
  size_t n_, i_;
  uint32_t line_;
  int level_ = 0;
};

bool Reader::skip() {
  while (i_ < n_) {
    char ch = s_[i_];
    if (ch == '\n') {
      ++line_;
      ++i_;
    } else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v') {
      ++i_;
    } else if (ch == ';') {
      while (i_ < n_ && s_[i_] != '\n') ++i_;
    } else if (ch == '#' && i_ + 1 < n_ && s_[i_ + 1] == '|') {
      uint32_t start = line_;
      int level = 1;
      i_ += 2;
      while (level > 0) {
        if (i_ >= n_) {
          line_ = start;
          fail("unterminated block comment");
        }
        if (s_[i_] == '\n') ++line_;
        if (s_[i_] == '|' && i_ + 1 < n_ && s_[i_ + 1] == '#') {
          --level;
          i_ += 2;
        } else if (s_[i_] == '#' && i_ + 1 < n_ && s_[i_ + 1] == '|') {
          ++level;
          i_ += 2;
        } else {
          ++i_;
        }
      }
    } else if (ch == '#' && i_ + 1 < n_ && s_[i_ + 1] == ';') {
      i_ += 2;
      datum(0);  // counted there, so a run of #; nests no deeper than a list
    } else {
      return true;
    }
  }
  return false;
}

Value Reader::datum(int depth) {
  // Every path of recursion (lists, quotes, vectors, datum comments) passes
  // here, so one count bounds them all.
  struct Level {
    int &n;
    ~Level() { --n; }
  } level{++level_};
  if (level_ > kMaxNesting || stackExhausted(c_)) fail("data nested too deep");
  if (!skip()) fail("unexpected end of text");
  char ch = s_[i_];
  switch (ch) {
    case '(':
    case '[':
      ++i_;
      return list(depth + 1, ch == '(' ? ')' : ']');
    case ')':
    case ']':
      fail(std::string("unexpected '") + ch + "'");
    case '\'':
      ++i_;
      return wrap("quote", depth);
    case '`':
      ++i_;
      return wrap("quasiquote", depth);
    case ',':
      ++i_;
      if (peek() == '@') {
        ++i_;
        return wrap("unquote-splicing", depth);
      }
      return wrap("unquote", depth);
    case '"':
      ++i_;
      return string();
    case '#':
      return hash(depth);
    default:
      return atom();
  }
}

Value Reader::wrap(const char *name, int depth) {
  uint32_t line = line_;
  Root d(c_, datum(depth + 1));
  Root tail(c_, cons(c_, d, kNil));
  Value v = cons(c_, val(c_.intern(name)), tail);
  static_cast<Pair *>(obj(v))->aux = line;
  return v;
}

Value Reader::list(int depth, char close) {
  uint32_t open = line_;
  Root head(c_, kNil), last(c_, kNil);
  for (;;) {
    if (!skip()) {
      line_ = open;
      fail("unterminated list");
    }
    char ch = s_[i_];
    if (ch == ')' || ch == ']') {
      if (ch != close) fail(std::string("'") + ch + "' closes a list opened with '" + (close == ')' ? '(' : '[') + "'");
      ++i_;
      return head;
    }
    if (ch == '.' && i_ + 1 < n_ && delimiter(s_[i_ + 1])) {
      if (head.get() == kNil) fail("'.' with nothing before it");
      ++i_;
      Value rest = datum(depth);
      static_cast<Pair *>(obj(last))->cdr = rest;
      if (!skip() || (s_[i_] != ')' && s_[i_] != ']')) fail("more than one datum after '.'");
      if (s_[i_] != close) fail("mismatched closing bracket");
      ++i_;
      return head;
    }
    uint32_t line = line_;
    Value item = datum(depth);
    Value p = cons(c_, item, kNil);
    static_cast<Pair *>(obj(p))->aux = line;
    if (head.get() == kNil) {
      head.set(p);
    } else {
      static_cast<Pair *>(obj(last))->cdr = p;
    }
    last.set(p);
  }
}

Value Reader::string() {
  std::string out;
  uint32_t start = line_;
  for (;;) {
    if (i_ >= n_) {
      line_ = start;
      fail("unterminated string");
    }
    char ch = s_[i_++];
    if (ch == '"') break;
    if (ch == '\n') ++line_;
    if (ch != '\\') {
      out += ch;
      continue;
    }
    if (i_ >= n_) continue;
    char e = s_[i_++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\n': ++line_; break;
      case 'x': {
        int code = 0, digits = 0;
        while (i_ < n_ && std::isxdigit(static_cast<unsigned char>(s_[i_])) && digits < 3) {
          code = code * 16 + (std::isdigit(static_cast<unsigned char>(s_[i_])) ? s_[i_] - '0' : (s_[i_] | 0x20) - 'a' + 10);
          ++i_;
          ++digits;
        }
        if (i_ < n_ && s_[i_] == ';') ++i_;
        if (digits == 0 || code > 255) fail("bad \\x escape in a string");
        out += static_cast<char>(code);
        break;
      }
      default:
        fail(std::string("unknown escape \\") + e + " in a string");
    }
  }
  return makeString(c_, out.data(), out.size());
}

Value Reader::hash(int depth) {
  ++i_;  // '#'
  int ch = peek();
  if (ch == '(') {
    ++i_;
    Root items(c_, list(depth + 1, ')'));
    size_t n = 0;
    for (Value p = items; is(p, T_PAIR); p = static_cast<Pair *>(obj(p))->cdr) ++n;
    Value v = makeVector(c_, n, kFalse);
    size_t j = 0;
    for (Value p = items; is(p, T_PAIR); p = static_cast<Pair *>(obj(p))->cdr) slots(obj(v))[j++] = static_cast<Pair *>(obj(p))->car;
    return v;
  }
  if (ch == '\\') {
    ++i_;
    if (i_ >= n_) fail("'#\\' at the end of the text");
    size_t start = i_++;
    while (i_ < n_ && !delimiter(s_[i_])) ++i_;
    std::string name(s_ + start, i_ - start);
    if (name.size() == 1) return mkChar(static_cast<unsigned char>(name[0]));
    static const struct { const char *name; int code; } names[] = {
        {"space", ' '}, {"newline", '\n'}, {"tab", '\t'}, {"nul", 0}, {"null", 0},
        {"return", '\r'}, {"linefeed", '\n'}, {"alarm", 7}, {"backspace", 8},
        {"delete", 127}, {"escape", 27}};
    for (auto &n : names)
      if (name == n.name) return mkChar(n.code);
    if (name[0] == 'x' && name.size() <= 3) {
      char *end = nullptr;
      long code = std::strtol(name.c_str() + 1, &end, 16);
      if (*end == 0 && code >= 0 && code <= 255) return mkChar(static_cast<int>(code));
    }
    fail("unknown character #\\" + name);
  }
  size_t start = i_;
  while (i_ < n_ && !delimiter(s_[i_])) ++i_;
  std::string word(s_ + start, i_ - start);
  if (word == "t" || word == "true") return kTrue;
  if (word == "f" || word == "false") return kFalse;
  if (!word.empty() && std::strchr("xXoObBdDeEiI", word[0])) {
    std::string text = "#" + word;
    Value number = parseNumber(c_, text.data(), text.size());
    if (number == kFalse) fail("bad number #" + word);
    return number;
  }
  fail("unknown syntax #" + word);
}

Value Reader::atom() {
  size_t start = i_;
  while (i_ < n_ && !delimiter(s_[i_])) ++i_;
  std::string word(s_ + start, i_ - start);
  Value number = parseNumber(c_, word.data(), word.size());
  if (number != kFalse) return number;
  return val(c_.intern(word));
}

}  // namespace

Value readDatum(Ctx &c, const char *text, size_t length, size_t *pos, uint32_t *line, uint32_t *start) {
  Reader r(c, text, length, *pos, *line);
  Value v = kEof;
  if (r.skip()) {
    if (start) *start = r.line();
    v = r.datum(0);
  }
  *pos = r.pos();
  *line = r.line();
  return v;
}

}  // namespace lumo
