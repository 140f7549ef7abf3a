// Ports: textual and binary, over strings, bytevectors, files and the
// process's standard streams. A port object on the heap names an entry of the
// context's port table, where its state lives; an entry whose object a
// collection did not reach is closed and freed after it. Textual ports hold
// and take UTF-8 inside and speak the context's encoding to files and to the
// host, so CP932 text passes through a CP932 context unchanged.
//
// The standard output of a context goes to the host's sink when one is set
// (LUSetOutput), else to the test capture, else to stdout.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace lumo {

namespace {

enum PortKind : uint8_t { STRING_PORT, BYTES_PORT, FILE_PORT, STDIN_PORT, STDOUT_PORT, STDERR_PORT };

struct PortState {
  PortKind kind;
  bool input, textual, open = true;
  // Input: the text (UTF-8) or bytes, read from pos on. Output to a string or
  // bytevector: what was written.
  std::string data;
  size_t pos = 0;
  FILE *file = nullptr;   // an output file
  bool foldCase = false;  // #!fold-case seen by read
  uint32_t line = 1;      // the line read has reached, for its errors
  uint16_t fileId = 0;    // the name in error messages
  Obj *object = nullptr;  // the port's heap object, moved by each collection
};

// The standard ports are objects outside the collected heap.
struct alignas(8) StaticPort {
  Obj header;
  Value unused;
};

}  // namespace

struct PortTable {
  std::vector<std::unique_ptr<PortState>> entries;  // by the object's aux; empty slots are free
  std::vector<uint32_t> freeSlots;
  StaticPort standard[3];
  Value params[3] = {kFalse, kFalse, kFalse};  // current-input-port, -output-, -error-
};

void PortTableDeleter::operator()(PortTable *t) const {
  for (auto &e : t->entries)
    if (e && e->file) std::fclose(e->file);
  delete t;
}

namespace {

enum { IN, OUT, ERR };

PortState *state(Ctx &c, Value port) { return c.ports->entries[obj(port)->aux].get(); }

Value newPort(Ctx &c, PortKind kind, bool input, bool textual) {
  // First the object: the collection it may cause frees entries.
  Obj *o = c.alloc(T_PORT, 1);
  PortTable &t = *c.ports;
  uint32_t index = t.freeSlots.empty() ? static_cast<uint32_t>(t.entries.size()) : t.freeSlots.back();
  slots(o)[0] = kNil;
  o->aux = index;
  auto s = std::make_unique<PortState>();
  s->kind = kind;
  s->input = input;
  s->textual = textual;
  s->object = o;
  if (index == t.entries.size()) {
    t.entries.push_back(std::move(s));
  } else {
    t.freeSlots.pop_back();
    t.entries[index] = std::move(s);
  }
  return val(o);
}

// The port a procedure was given as argv[at], or the current one of its kind.
Value portArg(Ctx &c, const char *name, int argc, Value *argv, int at, int which) {
  if (argc <= at) return paramValue(c, c.ports->params[which]);
  if (!is(argv[at], T_PORT)) c.fail(who(name) + "not a port: " + show(c, argv[at]));
  return argv[at];
}

PortState *inputArg(Ctx &c, const char *name, int argc, Value *argv, int at, bool textual) {
  Value p = portArg(c, name, argc, argv, at, IN);
  PortState *s = state(c, p);
  if (!s->input) c.fail(who(name) + "not an input port: " + show(c, p));
  if (s->textual != textual) c.fail(who(name) + (textual ? "not a textual port: " : "not a binary port: ") + show(c, p));
  if (!s->open) c.fail(who(name) + "the port is closed");
  return s;
}

PortState *outputArg(Ctx &c, const char *name, int argc, Value *argv, int at, bool textual, Value *port = nullptr) {
  Value p = portArg(c, name, argc, argv, at, OUT);
  PortState *s = state(c, p);
  if (s->input) c.fail(who(name) + "not an output port: " + show(c, p));
  if (s->textual != textual) c.fail(who(name) + (textual ? "not a textual port: " : "not a binary port: ") + show(c, p));
  if (!s->open) c.fail(who(name) + "the port is closed");
  if (port) *port = p;
  return s;
}

void writeBytes(Ctx &c, PortState *s, const char *bytes, size_t n) {
  switch (s->kind) {
    case STRING_PORT:
    case BYTES_PORT:
      s->data.append(bytes, n);
      break;
    case FILE_PORT:
      if (std::fwrite(bytes, 1, n, s->file) != n) failKind(c, ERR_FILE, "cannot write to the file");
      break;
    case STDOUT_PORT:
      if (c.capture) {
        c.capture->append(bytes, n);
      } else if (c.outputSink) {
        c.outputSink(c.outputUser, bytes, static_cast<uint32_t>(n));
      } else if (c.out) {
        std::fwrite(bytes, 1, n, c.out);
      }
      break;
    case STDERR_PORT:
      std::fwrite(bytes, 1, n, stderr);
      break;
    case STDIN_PORT:
      break;
  }
}

void writeText(Ctx &c, PortState *s, const std::string &utf8) {
  if (s->kind == STRING_PORT) {
    s->data += utf8;
  } else {
    std::string bytes = encodeText(c.encoding, utf8);
    writeBytes(c, s, bytes.data(), bytes.size());
  }
}

// Standard input is read a line at a time, when what is buffered runs out;
// false at its end.
bool refill(Ctx &c, PortState *s) {
  if (s->kind != STDIN_PORT) return false;
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, stdin)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (line.empty()) return false;
  std::string text;
  size_t bad = 0;
  if (!decodeText(c.encoding, line.data(), line.size(), text, &bad)) failKind(c, ERR_READ, "standard input: a byte that is not text");
  s->data.erase(0, s->pos);
  s->pos = 0;
  s->data += text;
  return true;
}

Value inputOver(Ctx &c, PortKind kind, bool textual, std::string data);

bool available(Ctx &c, PortState *s) { return s->pos < s->data.size() || refill(c, s); }

// The next character (or -1 at the end) of a textual input port.
int64_t peekChar(Ctx &c, PortState *s, size_t *length) {
  if (!available(c, s)) return -1;
  const char *p = s->data.data() + s->pos, *q = p;
  uint32_t ch = nextUtf8(q, s->data.data() + s->data.size());
  *length = static_cast<size_t>(q - p);
  return ch;
}

Value openFile(Ctx &c, const char *name, Value nameArg, bool input, bool textual) {
  std::string path = stringUtf8(val(stringArg(c, name, nameArg)));
  std::string system = systemName(c, path);
  if (input) {
    bool ok = false;
    std::string bytes = regularFile(system) ? readFileText(system, &ok) : std::string();
    if (!ok) failKind(c, ERR_FILE, who(name) + "cannot open \"" + path + "\"");
    if (textual) bytes = decodeSource(c, bytes.data(), bytes.size(), path);
    Value p = inputOver(c, FILE_PORT, textual, std::move(bytes));
    PortState *s = state(c, p);
    uint16_t id = 0;
    while (id < c.files.size() && c.files[id] != path) ++id;
    if (id == c.files.size() && c.files.size() < 0xffff) c.files.push_back(path);
    s->fileId = id < c.files.size() ? id : 0;
    return p;
  }
  FILE *f = std::fopen(system.c_str(), "wb");
  if (!f) failKind(c, ERR_FILE, who(name) + "cannot open \"" + path + "\" for writing");
  Value p;
  try {
    p = newPort(c, FILE_PORT, false, textual);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  state(c, p)->file = f;
  return p;
}

void closeState(PortState *s) {
  if (s->file) std::fclose(s->file);
  s->file = nullptr;
  s->open = false;
}

// ---- predicates and the ports themselves ---------------------------------------

template <int Which>  // 0 port?, 1 input-port?, 2 output-port?, 3 textual-port?, 4 binary-port?
Value portTest(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_PORT)) return kFalse;
  PortState *s = state(c, argv[0]);
  return mkBool(Which == 0 || (Which == 1 && s->input) || (Which == 2 && !s->input) || (Which == 3 && s->textual) ||
                (Which == 4 && !s->textual));
}

template <bool Input>
Value portOpenP(Ctx &c, int, Value *argv) {
  const char *name = Input ? "input-port-open?" : "output-port-open?";
  if (!is(argv[0], T_PORT)) c.fail(who(name) + "not a port: " + show(c, argv[0]));
  PortState *s = state(c, argv[0]);
  return mkBool(s->open && s->input == Input);
}

template <int Which>  // 0 close-port, 1 close-input-port, 2 close-output-port
Value closePort(Ctx &c, int, Value *argv) {
  static const char *const names[] = {"close-port", "close-input-port", "close-output-port"};
  if (!is(argv[0], T_PORT)) c.fail(who(names[Which]) + "not a port: " + show(c, argv[0]));
  PortState *s = state(c, argv[0]);
  if ((Which == 1 && !s->input) || (Which == 2 && s->input)) c.fail(who(names[Which]) + "wrong direction: " + show(c, argv[0]));
  // The standard ports stay open: the host's streams are not the script's.
  if (s->kind != STDIN_PORT && s->kind != STDOUT_PORT && s->kind != STDERR_PORT) closeState(s);
  return kUnspec;
}

Value inputOver(Ctx &c, PortKind kind, bool textual, std::string data) {
  Value p = newPort(c, kind, true, textual);
  state(c, p)->data = std::move(data);
  return p;
}

// What a string or bytevector output port gathered.
const std::string &gathered(Ctx &c, const char *name, Value port, PortKind kind) {
  if (!is(port, T_PORT) || state(c, port)->kind != kind || state(c, port)->input)
    c.fail(who(name) + (kind == STRING_PORT ? "not a string output port: " : "not a bytevector output port: ") + show(c, port));
  return state(c, port)->data;
}

Value openInputString(Ctx &c, int, Value *argv) {
  return inputOver(c, STRING_PORT, true, stringUtf8(val(stringArg(c, "open-input-string", argv[0]))));
}

Value openOutputString(Ctx &c, int, Value *) { return newPort(c, STRING_PORT, false, true); }

Value getOutputString(Ctx &c, int, Value *argv) {
  std::string text = gathered(c, "get-output-string", argv[0], STRING_PORT);
  return makeString(c, text.data(), text.size());
}

Value openInputBytevector(Ctx &c, int, Value *argv) {
  Obj *b = bytevectorArg(c, "open-input-bytevector", argv[0]);
  return inputOver(c, BYTES_PORT, false, std::string(reinterpret_cast<const char *>(bytevectorData(b)), b->aux));
}

Value openOutputBytevector(Ctx &c, int, Value *) { return newPort(c, BYTES_PORT, false, false); }

Value getOutputBytevector(Ctx &c, int, Value *argv) {
  std::string bytes = gathered(c, "get-output-bytevector", argv[0], BYTES_PORT);
  Value b = makeBytevector(c, bytes.size(), 0);
  if (!bytes.empty()) std::memcpy(bytevectorData(obj(b)), bytes.data(), bytes.size());
  return b;
}

template <bool Input, bool Textual>
Value openFileP(Ctx &c, int, Value *argv) {
  static const char *const names[2][2] = {{"open-binary-output-file", "open-output-file"},
                                          {"open-binary-input-file", "open-input-file"}};
  return openFile(c, names[Input][Textual], argv[0], Input, Textual);
}

Value fileExists(Ctx &c, int, Value *argv) {
  std::string name = systemName(c, stringUtf8(val(stringArg(c, "file-exists?", argv[0]))));
  std::ifstream in(name, std::ios::binary);
  return mkBool(static_cast<bool>(in));
}

Value deleteFile(Ctx &c, int, Value *argv) {
  std::string path = stringUtf8(val(stringArg(c, "delete-file", argv[0])));
  if (std::remove(systemName(c, path).c_str()) != 0) failKind(c, ERR_FILE, "delete-file: cannot delete \"" + path + "\"");
  return kUnspec;
}

// ---- input ------------------------------------------------------------------------

Value readCharP(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "read-char", argc, argv, 0, true);
  size_t n = 0;
  int64_t ch = peekChar(c, s, &n);
  if (ch < 0) return kEof;
  s->pos += n;
  return mkChar(static_cast<int>(ch));
}

Value peekCharP(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "peek-char", argc, argv, 0, true);
  size_t n = 0;
  int64_t ch = peekChar(c, s, &n);
  return ch < 0 ? kEof : mkChar(static_cast<int>(ch));
}

Value readLine(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "read-line", argc, argv, 0, true);
  if (!available(c, s)) return kEof;
  std::string line;
  for (;;) {
    size_t end = s->data.find('\n', s->pos);
    if (end != std::string::npos) {
      line.append(s->data, s->pos, end - s->pos);
      s->pos = end + 1;
      break;
    }
    line.append(s->data, s->pos, std::string::npos);
    s->pos = s->data.size();
    if (!refill(c, s)) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return makeString(c, line.data(), line.size());
}

Value readStringP(Ctx &c, int argc, Value *argv) {
  int64_t k = fixArg(c, "read-string", argv[0]);
  if (k < 0) c.fail("read-string: negative count " + std::to_string(k));
  PortState *s = inputArg(c, "read-string", argc, argv, 1, true);
  std::string text;
  size_t n = 0;
  int64_t ch;
  for (int64_t i = 0; i < k && (ch = peekChar(c, s, &n)) >= 0; ++i) {
    text.append(s->data, s->pos, n);
    s->pos += n;
  }
  if (k > 0 && text.empty()) return kEof;
  return makeString(c, text.data(), text.size());
}

Value charReady(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "char-ready?", argc, argv, 0, true);
  if (s->pos < s->data.size() || s->kind != STDIN_PORT) return kTrue;
#ifndef _WIN32
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return mkBool(poll(&p, 1, 0) > 0);
#else
  return kFalse;
#endif
}

Value readP(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "read", argc, argv, 0, true);
  uint16_t savedFile = c.currentFile;
  bool savedFold = c.foldCase;
  struct Restore {
    Ctx &c;
    uint16_t file;
    bool fold;
    ~Restore() {
      c.currentFile = file;
      c.foldCase = fold;
    }
  } restore{c, savedFile, savedFold};
  for (;;) {
    c.currentFile = s->fileId;
    c.foldCase = s->foldCase;
    size_t pos = s->pos;
    uint32_t line = s->line;
    try {
      Value v = readDatum(c, s->data.data(), s->data.size(), &pos, &line);
      s->pos = pos;
      s->line = line;
      s->foldCase = c.foldCase;
      // Standard input has ended only when no line comes any more.
      if (v == kEof && refill(c, s)) continue;
      return v;
    } catch (const Error &e) {
      // Standard input may hold only the first lines of a datum so far.
      if (s->kind == STDIN_PORT && refill(c, s)) continue;
      s->pos = s->data.size();
      if (e.raised || e.fatal) throw;
      // The reader's line is "name:line: what"; the error is the script's
      // call of read, with where in the port's text it went wrong.
      std::string what = e.message;
      size_t colon = what.find(": ", c.files[s->fileId].size() + 1);
      std::string at = colon == std::string::npos ? std::string() : what.substr(c.files[s->fileId].size() + 1, colon - c.files[s->fileId].size() - 1);
      if (colon != std::string::npos) what = what.substr(colon + 2);
      std::string source = s->kind == FILE_PORT ? c.files[s->fileId] : std::string("the port's text");
      failKind(c, ERR_READ, "read: " + what + " (line " + at + " of " + source + ")");
    }
  }
}

Value readU8(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "read-u8", argc, argv, 0, false);
  if (s->pos >= s->data.size()) return kEof;
  return mkFix(static_cast<unsigned char>(s->data[s->pos++]));
}

Value peekU8(Ctx &c, int argc, Value *argv) {
  PortState *s = inputArg(c, "peek-u8", argc, argv, 0, false);
  if (s->pos >= s->data.size()) return kEof;
  return mkFix(static_cast<unsigned char>(s->data[s->pos]));
}

Value u8Ready(Ctx &c, int argc, Value *argv) {
  inputArg(c, "u8-ready?", argc, argv, 0, false);
  return kTrue;
}

Value readBytevector(Ctx &c, int argc, Value *argv) {
  int64_t k = fixArg(c, "read-bytevector", argv[0]);
  if (k < 0) c.fail("read-bytevector: negative count " + std::to_string(k));
  PortState *s = inputArg(c, "read-bytevector", argc, argv, 1, false);
  size_t n = std::min(static_cast<size_t>(k), s->data.size() - s->pos);
  if (k > 0 && n == 0) return kEof;
  Value b = makeBytevector(c, n, 0);
  s = state(c, portArg(c, "read-bytevector", argc, argv, 1, IN));
  if (n) std::memcpy(bytevectorData(obj(b)), s->data.data() + s->pos, n);
  s->pos += n;
  return b;
}

Value readBytevectorInto(Ctx &c, int argc, Value *argv) {
  Obj *b = bytevectorArg(c, "read-bytevector!", argv[0]);
  PortState *s = inputArg(c, "read-bytevector!", argc, argv, 1, false);
  size_t start, end;
  rangeArgs(c, "read-bytevector!", argc, argv, 2, b->aux, &start, &end);
  size_t n = std::min(end - start, s->data.size() - s->pos);
  if (end > start && n == 0) return kEof;
  if (n) std::memcpy(bytevectorData(b) + start, s->data.data() + s->pos, n);
  s->pos += n;
  return mkFix(static_cast<int64_t>(n));
}

// ---- output -----------------------------------------------------------------------

// Circular data prints with labels, but write-simple of it would go on for
// ever: the text of one value is capped.
constexpr size_t kMaxPrinted = size_t(16) << 20;

template <PrintMode Mode>
Value print(Ctx &c, int argc, Value *argv) {
  static const char *const names[] = {"display", "write", "write-shared", "write-simple"};
  const char *name = names[static_cast<int>(Mode)];
  PortState *s = outputArg(c, name, argc, argv, 1, true);
  std::string text;
  printDatum(c, argv[0], Mode, text, kMaxPrinted);
  if (text.size() > kMaxPrinted) c.fail(who(name) + "more than 16 MB of text (circular data?)");
  writeText(c, s, text);
  return kUnspec;
}

Value newline(Ctx &c, int argc, Value *argv) {
  writeText(c, outputArg(c, "newline", argc, argv, 0, true), "\n");
  return kUnspec;
}

Value writeChar(Ctx &c, int argc, Value *argv) {
  if (!isChar(argv[0])) c.fail("write-char: not a character: " + show(c, argv[0]));
  PortState *s = outputArg(c, "write-char", argc, argv, 1, true);
  std::string text;
  appendUtf8(text, static_cast<uint32_t>(charVal(argv[0])));
  writeText(c, s, text);
  return kUnspec;
}

Value writeString(Ctx &c, int argc, Value *argv) {
  String *str = stringArg(c, "write-string", argv[0]);
  PortState *s = outputArg(c, "write-string", argc, argv, 1, true);
  size_t start, end;
  rangeArgs(c, "write-string", argc, argv, 2, str->aux, &start, &end);
  std::string text;
  for (size_t i = start; i < end; ++i) appendUtf8(text, str->chars()[i]);
  writeText(c, s, text);
  return kUnspec;
}

Value writeU8(Ctx &c, int argc, Value *argv) {
  if (!isFix(argv[0]) || fixVal(argv[0]) < 0 || fixVal(argv[0]) > 255) c.fail("write-u8: not a byte: " + show(c, argv[0]));
  PortState *s = outputArg(c, "write-u8", argc, argv, 1, false);
  char byte = static_cast<char>(fixVal(argv[0]));
  writeBytes(c, s, &byte, 1);
  return kUnspec;
}

Value writeBytevector(Ctx &c, int argc, Value *argv) {
  Obj *b = bytevectorArg(c, "write-bytevector", argv[0]);
  PortState *s = outputArg(c, "write-bytevector", argc, argv, 1, false);
  size_t start, end;
  rangeArgs(c, "write-bytevector", argc, argv, 2, b->aux, &start, &end);
  writeBytes(c, s, reinterpret_cast<const char *>(bytevectorData(b)) + start, end - start);
  return kUnspec;
}

Value flushOutput(Ctx &c, int argc, Value *argv) {
  Value p = portArg(c, "flush-output-port", argc, argv, 0, OUT);
  PortState *s = state(c, p);
  if (s->input) c.fail("flush-output-port: not an output port: " + show(c, p));
  if (s->file) std::fflush(s->file);
  if (s->kind == STDOUT_PORT && !c.capture && !c.outputSink && c.out) std::fflush(c.out);
  if (s->kind == STDERR_PORT) std::fflush(stderr);
  return kUnspec;
}

Value eofObject(Ctx &, int, Value *) { return kEof; }
Value eofObjectP(Ctx &, int, Value *argv) { return mkBool(argv[0] == kEof); }

const Prim kPortPrims[] = {
    LUMO_PRIM("port?", portTest<0>, 1, 1), LUMO_PRIM("input-port?", portTest<1>, 1, 1),
    LUMO_PRIM("output-port?", portTest<2>, 1, 1), LUMO_PRIM("textual-port?", portTest<3>, 1, 1),
    LUMO_PRIM("binary-port?", portTest<4>, 1, 1),
    LUMO_PRIM("input-port-open?", portOpenP<true>, 1, 1), LUMO_PRIM("output-port-open?", portOpenP<false>, 1, 1),
    LUMO_PRIM("close-port", closePort<0>, 1, 1), LUMO_PRIM("close-input-port", closePort<1>, 1, 1),
    LUMO_PRIM("close-output-port", closePort<2>, 1, 1),
    LUMO_PRIM("open-input-string", openInputString, 1, 1), LUMO_PRIM("open-output-string", openOutputString, 0, 0),
    LUMO_PRIM("get-output-string", getOutputString, 1, 1),
    LUMO_PRIM("open-input-bytevector", openInputBytevector, 1, 1),
    LUMO_PRIM("open-output-bytevector", openOutputBytevector, 0, 0),
    LUMO_PRIM("get-output-bytevector", getOutputBytevector, 1, 1),
    LUMO_PRIM("open-input-file", (openFileP<true, true>), 1, 1),
    LUMO_PRIM("open-binary-input-file", (openFileP<true, false>), 1, 1),
    LUMO_PRIM("open-output-file", (openFileP<false, true>), 1, 1),
    LUMO_PRIM("open-binary-output-file", (openFileP<false, false>), 1, 1),
    LUMO_PRIM("file-exists?", fileExists, 1, 1), LUMO_PRIM("delete-file", deleteFile, 1, 1),
    LUMO_PRIM("read", readP, 0, 1), LUMO_PRIM("read-char", readCharP, 0, 1), LUMO_PRIM("peek-char", peekCharP, 0, 1),
    LUMO_PRIM("read-line", readLine, 0, 1), LUMO_PRIM("read-string", readStringP, 1, 2),
    LUMO_PRIM("char-ready?", charReady, 0, 1), LUMO_PRIM("read-u8", readU8, 0, 1), LUMO_PRIM("peek-u8", peekU8, 0, 1),
    LUMO_PRIM("u8-ready?", u8Ready, 0, 1), LUMO_PRIM("read-bytevector", readBytevector, 1, 2),
    LUMO_PRIM("read-bytevector!", readBytevectorInto, 1, 4),
    LUMO_PRIM("display", print<PrintMode::DISPLAY>, 1, 2), LUMO_PRIM("write", print<PrintMode::WRITE>, 1, 2),
    LUMO_PRIM("write-shared", print<PrintMode::SHARED>, 1, 2), LUMO_PRIM("write-simple", print<PrintMode::SIMPLE>, 1, 2),
    LUMO_PRIM("newline", newline, 0, 1), LUMO_PRIM("write-char", writeChar, 1, 2),
    LUMO_PRIM("write-string", writeString, 1, 4), LUMO_PRIM("write-u8", writeU8, 1, 2),
    LUMO_PRIM("write-bytevector", writeBytevector, 1, 4), LUMO_PRIM("flush-output-port", flushOutput, 0, 1),
    LUMO_PRIM("eof-object", eofObject, 0, 0), LUMO_PRIM("eof-object?", eofObjectP, 1, 1),
};

}  // namespace

Value currentOutputPort(Ctx &c) { return paramValue(c, c.ports->params[OUT]); }

void portWrite(Ctx &c, Value port, const std::string &utf8) {
  if (!is(port, T_PORT)) c.fail("not a port: " + show(c, port));
  PortState *s = state(c, port);
  if (s->input || !s->textual || !s->open) c.fail("not an open textual output port: " + show(c, port));
  writeText(c, s, utf8);
}

void tracePorts(Ctx &c, Value (*copy)(void *, Value), void *collector) {
  if (!c.ports) return;
  for (Value &p : c.ports->params) p = copy(collector, p);
}

void sweepPorts(Ctx &c, Obj *(*survivor)(Obj *)) {
  if (!c.ports) return;
  PortTable &t = *c.ports;
  for (uint32_t i = 3; i < t.entries.size(); ++i) {
    PortState *s = t.entries[i].get();
    if (!s) continue;
    if (Obj *moved = survivor(s->object)) {
      s->object = moved;
    } else {
      closeState(s);
      t.entries[i].reset();
      t.freeSlots.push_back(i);
    }
  }
}

#ifdef LUMO_TEST_HOOKS
// Tests and the fuzzer: standard input is empty and the error port writes
// where the output goes, so nothing waits on or litters the process's streams.
void isolateStandardPorts(Ctx &c) {
  PortTable &t = *c.ports;
  t.entries[IN]->kind = STRING_PORT;
  t.entries[IN]->data.clear();
  t.entries[ERR]->kind = STDOUT_PORT;
}
#endif

void definePorts(Ctx &c) {
  c.ports.reset(new PortTable);
  PortTable &t = *c.ports;
  const PortKind kinds[3] = {STDIN_PORT, STDOUT_PORT, STDERR_PORT};
  for (uint32_t i = 0; i < 3; ++i) {
    t.standard[i].header.tag = T_PORT | kStatic | (1u << kSizeShift);
    t.standard[i].header.aux = i;
    t.standard[i].unused = kNil;
    auto s = std::make_unique<PortState>();
    s->kind = kinds[i];
    s->input = i == IN;
    s->textual = true;
    s->object = &t.standard[i].header;
    t.entries.push_back(std::move(s));
  }
  registerPrims(c, kPortPrims, sizeof kPortPrims / sizeof kPortPrims[0]);
  static const char *const names[3] = {"current-input-port", "current-output-port", "current-error-port"};
  for (int i = 0; i < 3; ++i) {
    t.params[i] = makeParam(c, val(&t.standard[i].header), kFalse);
    setGlobal(c, c.global(c.intern(names[i])), t.params[i]);
    setGlobal(c, c.global(c.intern(std::string("%") + names[i])), t.params[i]);
  }
}

}  // namespace lumo
