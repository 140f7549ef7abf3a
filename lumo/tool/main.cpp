// lumo: the interpreter on the command line, through the same library the
// demo uses. "lumo" alone reads expressions and prints their values; errors
// are shown and the session goes on, and Ctrl-C stops the expression running
// rather than the session. "lumo FILE..." loads the files in turn and exits
// with status 1 at the first error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumo.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define isatty _isatty
#else
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#endif
#ifdef LUMO_HAVE_LIBEDIT
#include <dlfcn.h>
#endif

namespace {

bool g_failed = false;
// Whether what the scripts wrote last ended its line, so that the prompt
// starts on a line of its own.
bool g_lineOpen = false;

void LUCALL writeOutput(void *, const char *bytes, uint32_t length) {
  if (length == 0) return;
  std::fwrite(bytes, 1, length, stdout);
  g_lineOpen = bytes[length - 1] != '\n';
}

LUContext g_context = 0;

// The error's line, then the calls that led to it, indented below it.
int LUCALL showError(const char *message) {
  std::fflush(stdout);
  if (g_lineOpen && isatty(1) && isatty(2)) std::fputs("\n", stderr);
  g_lineOpen = false;
  std::fprintf(stderr, "%s\n", message);
  if (g_context) {
    std::string chain(LUGetErrorTrace(g_context, nullptr, 0), '\0');
    if (!chain.empty()) {
      LUGetErrorTrace(g_context, &chain[0], static_cast<uint32_t>(chain.size() + 1));
      size_t at = 0;
      while (at <= chain.size()) {
        size_t end = chain.find('\n', at);
        if (end == std::string::npos) end = chain.size();
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(end - at), chain.data() + at);
        at = end + 1;
      }
    }
  }
  g_failed = true;
  return 0;
}

enum class Scan { Complete, Incomplete, Blank };

bool delimiter(char ch) { return std::strchr(" \t\r\n\f\v()[]\";", ch) != nullptr; }

// Finds where the first datum of text ends, so that each one is read and
// evaluated as soon as it is complete and the rest waits for more lines.
// Malformed text counts as complete: the library's reader reports it.
Scan scanDatum(const std::string &s, size_t *end) {
  size_t i = 0, n = s.size();
  int depth = 0, discards = 0;
  bool started = false;
  auto finished = [&]() {
    if (depth != 0) return false;
    if (discards > 0) {
      --discards;
      return false;
    }
    *end = i;
    return true;
  };
  while (i < n) {
    char ch = s[i];
    if (std::strchr(" \t\r\n\f\v", ch)) {
      ++i;
    } else if (ch == ';') {
      while (i < n && s[i] != '\n') ++i;
    } else if (ch == '#' && i + 1 < n && s[i + 1] == '|') {
      int level = 1;
      for (i += 2; level > 0; ++i) {
        if (i + 1 >= n) return Scan::Incomplete;
        if (s[i] == '|' && s[i + 1] == '#') --level, ++i;
        else if (s[i] == '#' && s[i + 1] == '|') ++level, ++i;
      }
    } else if (ch == '#' && i + 1 < n && s[i + 1] == ';') {
      started = true;
      ++discards;
      i += 2;
    } else if (ch == '(' || ch == '[' || (ch == '#' && i + 1 < n && s[i + 1] == '(')) {
      started = true;
      ++depth;
      i += ch == '#' ? 2 : 1;
    } else if (ch == ')' || ch == ']') {
      ++i;
      if (depth == 0) {
        *end = i;
        return Scan::Complete;
      }
      --depth;
      if (finished()) return Scan::Complete;
    } else if (ch == '\'' || ch == '`' || ch == ',') {
      started = true;
      i += (ch == ',' && i + 1 < n && s[i + 1] == '@') ? 2 : 1;
    } else if (ch == '"') {
      started = true;
      for (++i;; ++i) {
        if (i >= n) return Scan::Incomplete;
        if (s[i] == '\\') ++i;
        else if (s[i] == '"') break;
      }
      ++i;
      if (finished()) return Scan::Complete;
    } else {
      started = true;
      if (ch == '#' && i + 1 < n && s[i + 1] == '\\') i += 3;
      while (i < n && !delimiter(s[i])) ++i;
      if (i >= n && depth == 0) return Scan::Incomplete;  // the word may go on
      if (finished()) return Scan::Complete;
    }
  }
  return started ? Scan::Incomplete : Scan::Blank;
}

int runFiles(LUContext context, int first, int argc, char **argv) {
  for (int i = first; i < argc; ++i) {
    LULoad(context, argv[i]);
    std::fflush(stdout);
    if (g_failed) return 1;
  }
  return 0;
}

// The context whose expression Ctrl-C stops; the handler only asks.
volatile LUContext g_running = 0;
volatile sig_atomic_t g_interruptedAtPrompt = 0;

extern "C" void onInterrupt(int) {
#ifdef _WIN32
  std::signal(SIGINT, onInterrupt);  // the system resets it before each call
#endif
  if (g_running) LUInterrupt(g_running);
  else g_interruptedAtPrompt = 1;
}

void catchInterrupts() {
#ifdef _WIN32
  std::signal(SIGINT, onInterrupt);
#else
  // Without SA_RESTART, so that a read at the prompt returns and the line
  // typed so far can be dropped.
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
#endif
}

#ifdef LUMO_HAVE_LIBEDIT
// libedit's line editing and history, opened only for a session at a
// terminal, so that running a script never pays for it; where the library
// cannot be opened the prompt reads plain lines.
struct LineEditor {
  char *(*readline)(const char *) = nullptr;
  int (*add_history)(const char *) = nullptr;
  void (*using_history)(void) = nullptr;
  int (*read_history)(const char *) = nullptr;
  int (*write_history)(const char *) = nullptr;

  bool open() {
    void *library = dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    readline = reinterpret_cast<char *(*)(const char *)>(dlsym(library, "readline"));
    add_history = reinterpret_cast<int (*)(const char *)>(dlsym(library, "add_history"));
    using_history = reinterpret_cast<void (*)(void)>(dlsym(library, "using_history"));
    read_history = reinterpret_cast<int (*)(const char *)>(dlsym(library, "read_history"));
    write_history = reinterpret_cast<int (*)(const char *)>(dlsym(library, "write_history"));
    if (readline && add_history && using_history && read_history && write_history) return true;
    readline = nullptr;
    return false;
  }
  bool ready() const { return readline != nullptr; }
};
LineEditor g_editor;
#endif

// One line of input without its newline; false at the end of input. An
// interrupt at the prompt gives an empty line with *interrupted set.
bool readLine(bool interactive, const char *prompt, std::string *line, bool *interrupted) {
  *interrupted = false;
#ifdef LUMO_HAVE_LIBEDIT
  if (interactive && g_editor.ready()) {
    g_interruptedAtPrompt = 0;
    char *text = g_editor.readline(prompt);
    if (g_interruptedAtPrompt) {
      std::free(text);
      *interrupted = true;
      line->clear();
      return true;
    }
    if (!text) return false;
    *line = text;
    if (!line->empty()) g_editor.add_history(text);
    std::free(text);
    return true;
  }
#endif
  if (interactive) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
  }
  line->clear();
  for (;;) {
    g_interruptedAtPrompt = 0;
    int ch = std::fgetc(stdin);
    if (ch == EOF) {
      if (std::ferror(stdin) && g_interruptedAtPrompt) {
        std::clearerr(stdin);
        *interrupted = true;
        line->clear();
        return true;
      }
      return !line->empty();
    }
    if (ch == '\n') return true;
    line->push_back(static_cast<char>(ch));
  }
}

#ifdef LUMO_HAVE_LIBEDIT
// The history file, empty when the session keeps none.
std::string g_history;

std::string historyFile() {
  const char *home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.lumo_history" : std::string();
}
#endif

void saveHistory() {
#ifdef LUMO_HAVE_LIBEDIT
  if (!g_history.empty() && g_editor.ready()) g_editor.write_history(g_history.c_str());
#endif
}

// (exit) ends the tool, as it ends any Scheme program.
void LUCALL onExit(LUContext, int status) {
  std::fflush(stdout);
  saveHistory();
  std::exit(status);
}

int repl(LUContext context) {
  LUValue show = LUEval(context, LUReadFromString(context,
      "(lambda (value ignored) (call-with-values (lambda () value) (lambda values (for-each (lambda (v) "
            "(if (not (eq? v (if #f #f))) (begin (write v) (newline)))) values))))"));
  bool interactive = isatty(0) && isatty(1);
#ifdef LUMO_HAVE_LIBEDIT
  if (interactive && g_editor.open()) {
    g_history = historyFile();
    g_editor.using_history();
    if (!g_history.empty()) g_editor.read_history(g_history.c_str());
  }
#endif
  catchInterrupts();
  std::string pending, line;
  int lineNumber = 0;     // of the last line read
  int pendingLine = 1;    // where the pending text begins
  for (;;) {
    if (interactive && g_lineOpen) std::fputs("\n", stdout);
    g_lineOpen = false;
    bool interrupted = false;
    if (!readLine(interactive, pending.empty() ? "lumo> " : "  ... ", &line, &interrupted)) break;
    if (interrupted) {
      // Ctrl-C at the prompt drops what was typed, as shells do.
      std::fputs("\n", stdout);
      pending.clear();
      continue;
    }
    if (pending.empty()) pendingLine = lineNumber + 1;
    ++lineNumber;
    pending += line;
    pending += '\n';
    size_t end = 0;
    Scan scan;
    while ((scan = scanDatum(pending, &end)) == Scan::Complete) {
      std::string text = pending.substr(0, end);
      // The datum begins on the line of its first non-blank character.
      int at = pendingLine;
      for (size_t i = 0; i < text.size() && std::strchr(" \t\r\n\f\v", text[i]); ++i)
        if (text[i] == '\n') ++at;
      for (size_t i = 0; i < end; ++i)
        if (pending[i] == '\n') ++pendingLine;
      pending.erase(0, end);
      g_failed = false;
      g_running = context;
      LUValue value = LUEvalString(context, text.c_str(), "repl", at);
      if (!g_failed) LUApply2(context, show, value, value);
      g_running = 0;
      std::fflush(stdout);
      LURelease(context, value);
    }
    if (scan == Scan::Blank) pending.clear();
  }
  if (interactive) std::fputs("\n", stdout);
  if (!pending.empty()) {
    // What is left at the end of input is read once more, so that an
    // unfinished expression is reported rather than dropped.
    g_failed = false;
    LUValue value = LUEvalString(context, pending.c_str(), "repl", pendingLine);
    if (!g_failed) LUApply2(context, show, value, value);
  }
  saveHistory();
  return 0;
}

const char kUsage[] =
    "usage: lumo [FILE...]\n"
    "\n"
    "With files, loads each in turn and exits with status 1 at the first error.\n"
    "Without, reads expressions from standard input and prints each value with\n"
    "write; errors are shown as \"repl:LINE: message\" and the session goes on.\n"
    "\n"
    "At the prompt: Ctrl-C interrupts the running expression (or drops the line\n"
    "being typed), (exit) or Ctrl-D leaves. Line editing and history, kept in\n"
    "~/.lumo_history, where the tool was built with libedit.\n"
    "\n"
    "  --encoding=utf-8|cp932   the encoding of source files, of the text\n"
    "                           typed and of what scripts write (default: the\n"
    "                           locale's, UTF-8 unless it is code page 932)\n"
    "  -h, --help               this text\n";

// The encoding the user's terminal and files speak.
int localeEncoding() {
#ifdef _WIN32
  return GetACP() == 932 ? LU_ENCODING_CP932 : LU_ENCODING_UTF8;
#else
  std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  for (char &ch : codeset) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  bool sjis = codeset.find("932") != std::string::npos || codeset.find("SJIS") != std::string::npos ||
              codeset.find("SHIFT_JIS") != std::string::npos;
  return sjis ? LU_ENCODING_CP932 : LU_ENCODING_UTF8;
#endif
}

}  // namespace

int main(int argc, char **argv) {
  int first = 1;
  int encoding = -1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
    const char *option = argv[first];
    if (std::strcmp(option, "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(option, "--encoding=utf-8") == 0 || std::strcmp(option, "--encoding=UTF-8") == 0) {
      encoding = LU_ENCODING_UTF8;
    } else if (std::strcmp(option, "--encoding=cp932") == 0 || std::strcmp(option, "--encoding=CP932") == 0) {
      encoding = LU_ENCODING_CP932;
    } else {
      std::fprintf(stderr, "lumo: unknown option %s (lumo --help tells the usage)\n", option);
      return 2;
    }
  }
  if (encoding < 0) encoding = localeEncoding();
  LUSetErrorHandler(showError);
  LUContext context = LUCreateContextWithEncoding(encoding);
  if (!context) return 1;
  g_context = context;
  LUSetOutput(context, writeOutput, nullptr);
  LUSetExitHandler(context, onExit);
  LUSetCommandLine(context, argc, argv);
  int status = argc > first ? runFiles(context, first, argc, argv) : repl(context);
  std::fflush(stdout);
  g_context = 0;
  LUDestroyContext(context);
  return status;
}
