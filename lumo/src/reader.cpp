// The reader: text to data. It recurses once per level of nesting, and the
// nesting is capped, so no source can exhaust the C stack.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "internal.h"
#include "numbers.h"

namespace lumo {

namespace {

// Counts calls of datum(), not brackets: 'x takes two levels and ((x)) three, since the innermost
// atom is a level as well.
constexpr int kMaxNesting = 1000;

// A cursor over the text that serves one readDatum() call. Position and line are copies, which
// readDatum() writes back only on success, so an Error leaves the caller's values as they were.
// The fold-case setting is the exception: it lives in the context and outlasts the Reader.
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
  // Reports line_ as it stands. Code that finds something unterminated first sets line_ back to
  // where it opened, so the message points there and not at the end of the text.
  [[noreturn]] void fail(const std::string &what) const {
    throw Error{c_.files[c_.currentFile] + ":" + std::to_string(line_) + ": " + what};
  }
  // '#' and '.' do not end a word, so a#b is one symbol, while a'b is read as a and then 'b.
  static bool delimiter(char ch) {
    switch (ch) {
      case ' ': case '\t': case '\r': case '\n': case '\f': case '\v':
      case '(': case ')': case '[': case ']': case '"': case ';': case '\'': case '`': case ',': case '|':
        return true;
      default:
        return false;
    }
  }
  // The code point at i_ (the text is UTF-8), advancing past it.
  uint32_t next() {
    const char *p = s_ + i_;
    uint32_t ch = nextUtf8(p, s_ + n_);
    i_ = static_cast<size_t>(p - s_);
    return ch;
  }
  // Goes through unsigned char so that a byte of 0x80 or more stays positive and cannot be
  // mistaken for the -1 that marks the end.
  int peek() const { return i_ < n_ ? static_cast<unsigned char>(s_[i_]) : -1; }
  Value list(int depth, char close);
  Value wrap(const char *name, int depth);
  Value string();
  Value hash(int depth);
  Value atom();
  Value barSymbol();
  void escape(std::string &out, bool string);
  Value character();
  Value bytevector(int depth);
  Value label(int depth);
  void patch(Value root, Value placeholder, Value value);

  Ctx &c_;
  const char *s_;
  size_t n_, i_;
  uint32_t line_;
  int level_ = 0;
  // The datum labels of this datum: a list of (n placeholder . value); a
  // reference before its datum is complete gives the placeholder, which is
  // replaced once the datum is read.
  Root labels_{c_, kNil};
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
      // The line count moves on through the comment, so the opening line is kept for the error.
      uint32_t start = line_;
      // Block comments nest: in #| a #| b |# c |# the level goes 1, 2, 1, 0, and only the last |#
      // ends the comment.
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
    } else if (ch == '#' && i_ + 1 < n_ && s_[i_ + 1] == '!') {
      size_t start = i_ + 2, end = start;
      while (end < n_ && !delimiter(s_[end])) ++end;
      std::string directive(s_ + start, end - start);
      if (directive == "fold-case") {
        // Set in the context, so it holds for later readDatum() calls too, until another directive
        // or the caller changes it.
        c_.foldCase = true;
      } else if (directive == "no-fold-case") {
        c_.foldCase = false;
      } else {
        fail("unknown directive #!" + directive);
      }
      i_ = end;
    } else if (ch == '#' && i_ + 1 < n_ && s_[i_ + 1] == ';') {
      i_ += 2;
      // The datum is read in full and dropped, so a malformed one still raises its error. Its own
      // leading skip() handles a further #; and that is how the two functions recurse into each
      // other.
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
    // The destructor lowers the count on every return path and when an Error passes through, so
    // siblings in a long list do not add up.
    int &n;
    ~Level() { --n; }
  } level{++level_};
  // The fixed cap alone is not enough, as the reader may be entered with much of the C stack
  // already in use; hence the second test.
  if (level_ > kMaxNesting || stackExhausted(c_)) fail("data nested too deep");
  // Needed although list() has skipped already: blanks and comments may also stand after a quote
  // mark, a dot or #n=.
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
    case '|':
      ++i_;
      return barSymbol();
    default:
      return atom();
  }
}

Value Reader::wrap(const char *name, int depth) {
  // Taken before the datum is read, so the new pair carries the line of the quote mark even if the
  // datum starts further down.
  uint32_t line = line_;
  // Each part is rooted before the next allocation, because cons() and intern() may run the
  // collector, which moves objects.
  Root d(c_, datum(depth + 1));
  Root tail(c_, cons(c_, d, kNil));
  Value v = cons(c_, val(c_.intern(name)), tail);
  static_cast<Pair *>(obj(v))->aux = line;
  return v;
}

// Entered with the opening bracket consumed; consumes the closing one, which must be of the same
// kind. Vectors and bytevectors read their items through here too and then copy them out of the
// list.
Value Reader::list(int depth, char close) {
  uint32_t open = line_;
  ListBuilder items(c_);
  for (;;) {
    if (!skip()) {
      line_ = open;
      fail("unterminated list");
    }
    char ch = s_[i_];
    if (ch == ')' || ch == ']') {
      if (ch != close) fail(std::string("'") + ch + "' closes a list opened with '" + (close == ')' ? '(' : '[') + "'");
      ++i_;
      return items.list();
    }
    // A dot is the pair dot only when a delimiter follows: (a . b) gets a tail, while in (a .5)
    // and (a ...) the dot begins an ordinary atom.
    if (ch == '.' && i_ + 1 < n_ && delimiter(s_[i_ + 1])) {
      if (items.list() == kNil) fail("'.' with nothing before it");
      ++i_;
      Value list = items.finish(datum(depth));
      // After the tail just blanks and comments may come before the bracket, so (a . b c) fails at
      // c.
      if (!skip() || (s_[i_] != ')' && s_[i_] != ']')) fail("more than one datum after '.'");
      if (s_[i_] != close) fail("mismatched closing bracket");
      ++i_;
      return list;
    }
    // Taken after skip(), so it is the line the item starts on and not the line where the previous
    // one ended.
    uint32_t line = line_;
    items.add(datum(depth), line);
  }
}

// After a backslash inside a string or a |symbol|: the character it stands for.
void Reader::escape(std::string &out, bool string) {
  // Returns without an error: the caller's loop sees the end next and reports the unterminated
  // string or symbol with its opening line.
  if (i_ >= n_) return;
  char e = s_[i_++];
  switch (e) {
    case 'n': out += '\n'; return;
    case 't': out += '\t'; return;
    case 'r': out += '\r'; return;
    case 'a': out += '\a'; return;
    case 'b': out += '\b'; return;
    case '0': out += '\0'; return;
    case '\\': case '"': case '|': out += e; return;
    case 'x': case 'X': {
      // Seven digits at most keep the code below 2^28, so the sum cannot overflow before the range
      // test.
      size_t first = i_, end = i_;
      while (end < n_ && end - first < 7 && std::isxdigit(static_cast<unsigned char>(s_[end]))) ++end;
      // \x41; as the report has it; without the semicolon, at most three
      // digits naming a byte, as this reader always took.
      bool terminated = end < n_ && s_[end] == ';';
      // Without a semicolon \x0041 takes 004, giving code 4, and leaves the 1 as text; \x414 is
      // 1044, over 255, and fails.
      if (!terminated && end - first > 3) end = first + 3;
      uint32_t code = 0;
      for (size_t j = first; j < end; ++j)
        code = code * 16 + (std::isdigit(static_cast<unsigned char>(s_[j])) ? s_[j] - '0' : (s_[j] | 0x20) - 'a' + 10);
      // Surrogates are refused along with values past 0x10ffff, as neither is a character that
      // UTF-8 can encode.
      if (end == first || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || (!terminated && code > 255))
        fail(string ? "bad \\x escape in a string" : "bad \\x escape in a |symbol|");
      i_ = terminated ? end + 1 : end;
      appendUtf8(out, code);
      return;
    }
    default:
      break;
  }
  // A line continuation: blanks, the end of the line, and the blanks after it.
  size_t j = i_ - 1;
  while (j < n_ && (s_[j] == ' ' || s_[j] == '\t')) ++j;
  // The blanks count only if a line end follows; otherwise i_ has not moved and the escape is
  // reported as unknown.
  if (j < n_ && (s_[j] == '\n' || s_[j] == '\r')) {
    if (s_[j] == '\r' && j + 1 < n_ && s_[j + 1] == '\n') ++j;
    ++j;
    // The caller's loop never sees this line end, so it is counted here, with \r\n as one.
    ++line_;
    while (j < n_ && (s_[j] == ' ' || s_[j] == '\t')) ++j;
    i_ = j;
    return;
  }
  fail(std::string("unknown escape \\") + e + (string ? " in a string" : " in a |symbol|"));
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
    if (ch == '\\') {
      escape(out, true);
    } else {
      // Bytes are copied as they come. Bytes of a multibyte UTF-8 character are all 0x80 or more,
      // so none can look like a quote or a backslash.
      out += ch;
    }
  }
  return makeString(c_, out.data(), out.size());
}

Value Reader::barSymbol() {
  std::string name;
  uint32_t start = line_;
  for (;;) {
    if (i_ >= n_) {
      line_ = start;
      fail("unterminated |symbol|");
    }
    char ch = s_[i_++];
    if (ch == '|') break;
    if (ch == '\n') ++line_;
    if (ch == '\\') {
      escape(name, false);
    } else {
      name += ch;
    }
  }
  // Interned as written: fold-case does not apply between bars, and |12| is a symbol because no
  // number parse is tried.
  return val(c_.intern(name));
}

Value Reader::character() {
  if (i_ >= n_) fail("'#\\' at the end of the text");
  size_t start = i_;
  // Taken without a delimiter test, so that #\( and #\; and a backslash followed by a blank name
  // those characters.
  next();  // the first character, whatever it is
  while (i_ < n_ && !delimiter(s_[i_])) ++i_;
  std::string name(s_ + start, i_ - start);
  const char *p = name.data();
  uint32_t first = nextUtf8(p, name.data() + name.size());
  // One code point, however many bytes it has, stands for itself. This must come before the hex
  // form, so that #\x is the letter x.
  if (p == name.data() + name.size()) return mkChar(static_cast<int>(first));
  std::string key = name;
  if (c_.foldCase)
    for (char &ch : key) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  static const struct { const char *name; int code; } names[] = {
      {"space", ' '}, {"newline", '\n'}, {"tab", '\t'}, {"nul", 0}, {"null", 0},
      {"return", '\r'}, {"linefeed", '\n'}, {"alarm", 7}, {"backspace", 8},
      {"delete", 127}, {"escape", 27}, {"altmode", 27}};
  for (auto &n : names)
    if (key == n.name) return mkChar(n.code);
  // One to six hex digits after the x: #\x41 gives 65, the letter A.
  if ((name[0] == 'x' || name[0] == 'X') && name.size() <= 7 &&
      name.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
    long code = std::strtol(name.c_str() + 1, nullptr, 16);
    if (code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)) return mkChar(static_cast<int>(code));
  }
  fail("unknown character #\\" + name);
}

Value Reader::bytevector(int depth) {
  Root items(c_, list(depth + 1, ')'));
  size_t n = 0;
  // The first pass checks and counts, so the size is known and each item is a byte before the
  // bytevector is allocated.
  for (Value p = items; is(p, T_PAIR); p = static_cast<Pair *>(obj(p))->cdr) {
    Value b = static_cast<Pair *>(obj(p))->car;
    if (!isFix(b) || fixVal(b) < 0 || fixVal(b) > 255) fail("not a byte in #u8(...): " + show(c_, b));
    ++n;
  }
  Value v = makeBytevector(c_, n, 0);
  size_t j = 0;
  for (Value p = items; is(p, T_PAIR); p = static_cast<Pair *>(obj(p))->cdr)
    bytevectorData(obj(v))[j++] = static_cast<uint8_t>(fixVal(static_cast<Pair *>(obj(p))->car));
  return v;
}

// #n=datum and #n#, at the digits after '#'.
Value Reader::label(int depth) {
  // Nine digits at most, so the number fits a long on any platform.
  size_t start = i_;
  while (i_ < n_ && std::isdigit(static_cast<unsigned char>(s_[i_])) && i_ - start < 9) ++i_;
  long n = std::strtol(std::string(s_ + start, i_ - start).c_str(), nullptr, 10);
  char mark = i_ < n_ ? s_[i_] : 0;
  if (mark != '=' && mark != '#') fail("bad datum label #" + std::string(s_ + start, i_ - start));
  ++i_;
  Value entry = kFalse;
  for (Value l = labels_; is(l, T_PAIR); l = static_cast<Pair *>(obj(l))->cdr) {
    Value e = static_cast<Pair *>(obj(l))->car;
    if (fixVal(static_cast<Pair *>(obj(e))->car) == n) entry = e;
  }
  if (mark == '#') {
    if (entry == kFalse) fail("undefined datum label #" + std::to_string(n) + "#");
    Value cell = static_cast<Pair *>(obj(entry))->cdr;  // (placeholder . value)
    Value value = static_cast<Pair *>(obj(cell))->cdr;
    // kUndef marks a label whose datum is still being read. Once it is complete, a reference gets
    // the value itself and needs no patching.
    return value == kUndef ? static_cast<Pair *>(obj(cell))->car : value;
  }
  if (entry != kFalse) fail("datum label #" + std::to_string(n) + "= defined twice");
  // A fresh pair is identical to no other datum, so patch() can find it by comparing identity. In
  // #0=(a . #0#) the list is first read as (a . placeholder), and then its cdr is set to the list
  // itself.
  Root placeholder(c_, cons(c_, kUndef, kUndef));
  Root cell(c_, cons(c_, placeholder, kUndef));
  Root e(c_, cons(c_, mkFix(n), cell));
  // Entered before the datum is read, so references inside it find the label.
  labels_.set(cons(c_, e, labels_));
  Value v = datum(depth);
  // For #0=#0# the datum is the bare placeholder, and there is no value to put in its place.
  if (v == placeholder.get()) fail("datum label #" + std::to_string(n) + "= refers only to itself");
  static_cast<Pair *>(obj(cell))->cdr = v;
  writeBarrier(c_, obj(cell), v);
  patch(v, placeholder, v);
  return v;
}

// Replaces placeholder by value in the pairs and vectors reachable from root.
// Nothing is allocated, so the walk may hold raw values.
void Reader::patch(Value root, Value placeholder, Value value) {
  std::vector<Value> work{root};
  // Inner labels may have closed cycles already, and shared parts are reachable by several ways;
  // without this set the walk might not end.
  std::unordered_set<Value> seen;
  while (!work.empty()) {
    Value v = work.back();
    work.pop_back();
    if (!seen.insert(v).second) continue;
    Value *begin = nullptr;
    uint32_t count = 0;
    if (is(v, T_PAIR)) {
      begin = &static_cast<Pair *>(obj(v))->car;
      count = 2;
    } else if (is(v, T_VECTOR)) {
      begin = slots(obj(v));
      count = obj(v)->aux;
    }
    for (uint32_t i = 0; i < count; ++i) {
      // Tested before the pair check, since the placeholder is a pair itself and would otherwise
      // be walked into and left in place.
      if (begin[i] == placeholder) {
        begin[i] = value;
        writeBarrier(c_, obj(v), value);
      } else if (is(begin[i], T_PAIR) || is(begin[i], T_VECTOR)) {
        work.push_back(begin[i]);
      }
    }
  }
}

Value Reader::hash(int depth) {
  ++i_;  // '#'
  int ch = peek();
  if (ch == '(') {
    ++i_;
    Root items(c_, list(depth + 1, ')'));
    // The items must be a proper list: a dotted tail, which a datum label
    // can even make circular, has no place in a vector.
    auto next = [](Value p) { return static_cast<Pair *>(obj(p))->cdr; };
    // Two pointers find a circular tail. An unfinished label is caught below: in #0=#(1 . #0#) the
    // tail is the placeholder pair, whose cdr is kUndef and not kNil.
    Value slow = items, fast = items;
    while (is(fast, T_PAIR) && is(next(fast), T_PAIR)) {
      fast = next(next(fast));
      slow = next(slow);
      if (fast == slow) fail("a vector's items cannot end in a dotted tail");
    }
    if ((is(fast, T_PAIR) ? next(fast) : fast) != kNil) fail("a vector's items cannot end in a dotted tail");
    size_t n = 0;
    for (Value p = items; is(p, T_PAIR); p = static_cast<Pair *>(obj(p))->cdr) ++n;
    Value v = makeVector(c_, n, kFalse);
    size_t j = 0;
    for (Value p = items; is(p, T_PAIR); p = static_cast<Pair *>(obj(p))->cdr) slots(obj(v))[j++] = static_cast<Pair *>(obj(p))->car;
    return v;
  }
  if (ch == '\\') {
    ++i_;
    return character();
  }
  if (ch == 'u' && i_ + 2 < n_ && s_[i_ + 1] == '8' && s_[i_ + 2] == '(') {
    i_ += 3;
    return bytevector(depth);
  }
  if (ch >= '0' && ch <= '9') return label(depth);
  size_t start = i_;
  while (i_ < n_ && !delimiter(s_[i_])) ++i_;
  std::string word(s_ + start, i_ - start);
  if (word == "t" || word == "true") return kTrue;
  if (word == "f" || word == "false") return kFalse;
  // The empty test matters: for a lone # word[0] is the terminating zero, which strchr() would
  // find.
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
  // Never empty: datum() and skip() deal with every delimiter before control gets here, so word[0]
  // is a real character.
  std::string word(s_ + start, i_ - start);
  // Short decimal integers, the commonest numbers in source, fit a fixnum:
  // they need no general parse.
  size_t sign = word[0] == '-' || word[0] == '+', j = sign;
  int64_t v = 0;
  // Eighteen digits cannot overflow int64_t. For -42 the loop starts at 1 and ends at 3, the
  // word's size, giving -42; a nineteenth digit, a letter or a lone sign leaves it to
  // parseNumber().
  for (; j < word.size() && j - sign < 18 && word[j] >= '0' && word[j] <= '9'; ++j) v = v * 10 + (word[j] - '0');
  if (j == word.size() && j > sign) return mkFix(word[0] == '-' ? -v : v);
  Value number = parseNumber(c_, word.data(), word.size());
  if (number != kFalse) return number;
  // Folding comes after the number parse, so it touches symbols only.
  if (c_.foldCase) {
    std::string folded;
    const char *p = word.data(), *end = p + word.size();
    while (p < end) appendUtf8(folded, charFoldcase(nextUtf8(p, end)));
    word.swap(folded);
  }
  return val(c_.intern(word));
}

}  // namespace

// Reads one datum from *pos and moves *pos and *line past it, so repeated calls walk the text.
// Gives kEof when only blanks and comments are left, with *start untouched. Datum labels do not
// carry over from one call to the next.
Value readDatum(Ctx &c, const char *text, size_t length, size_t *pos, uint32_t *line, uint32_t *start) {
  Reader r(c, text, length, *pos, *line);
  Value v = kEof;
  if (r.skip()) {
    // Read between skip() and datum(), so it is the line the datum begins on, after leading
    // comments.
    if (start) *start = r.line();
    v = r.datum(0);
  }
  *pos = r.pos();
  *line = r.line();
  return v;
}

}  // namespace lumo
