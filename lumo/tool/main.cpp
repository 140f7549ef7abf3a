// lumo: the interpreter on the command line, through the same library the
// demo uses. "lumo" alone reads expressions and prints their values; errors
// are shown and the session goes on. "lumo FILE..." loads the files in turn
// and exits with status 1 at the first error.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "lumo.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

bool g_failed = false;

int LUCALL showError(const char *message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message);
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

int runFiles(LUContext context, int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    LULoad(context, argv[i]);
    std::fflush(stdout);
    if (g_failed) return 1;
  }
  return 0;
}

int repl(LUContext context) {
  LUValue show = LUEval(context, LUReadFromString(context,
      "(lambda (value ignored) (if (not (eq? value (if #f #f))) (begin (write value) (newline))))"));
  bool interactive = isatty(0);
  std::string pending, line;
  for (;;) {
    if (interactive) {
      std::fputs(pending.empty() ? "lumo> " : "  ... ", stdout);
      std::fflush(stdout);
    }
    if (!std::getline(std::cin, line)) break;
    pending += line;
    pending += '\n';
    size_t end = 0;
    Scan scan;
    while ((scan = scanDatum(pending, &end)) == Scan::Complete) {
      std::string text = pending.substr(0, end);
      pending.erase(0, end);
      g_failed = false;
      LUValue expression = LUReadFromString(context, text.c_str());
      if (g_failed) continue;
      LUValue value = LUEval(context, expression);
      if (!g_failed) LUApply2(context, show, value, value);
      std::fflush(stdout);
      LURelease(context, expression);
      LURelease(context, value);
    }
    if (scan == Scan::Blank) pending.clear();
  }
  if (interactive) std::fputs("\n", stdout);
  if (!pending.empty()) {
    // What is left at the end of input is read once more, so that an
    // unfinished expression is reported rather than dropped.
    g_failed = false;
    LUValue expression = LUReadFromString(context, pending.c_str());
    if (!g_failed) {
      LUValue value = LUEval(context, expression);
      if (!g_failed) LUApply2(context, show, value, value);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  LUSetErrorHandler(showError);
  LUContext context = LUCreateContext();
  if (!context) return 1;
  int status = argc > 1 ? runFiles(context, argc, argv) : repl(context);
  LUDestroyContext(context);
  return status;
}
