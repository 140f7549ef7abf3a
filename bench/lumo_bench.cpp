// Lumo against the interpreters a script author would compare it with, each
// run as a whole process on the same program: lumo, TinyScheme, Guile 3 with
// its interpreter only (--no-auto-compile), and Guile 3 compiling each
// program once into a cache in the build folder (the check run before the
// timing compiles it); and against what a game maker would embed instead:
// Lua 5.4 and LuaJIT's interpreter (-joff), on the programs that have a
// faithful Lua twin (the same algorithm, written plainly in Lua, beside the
// Scheme file). "startup" is an empty program; the last table subtracts it
// from each interpreter's figures to compare the evaluators. A program an
// interpreter cannot run for want of a feature is reported as "n/a" with the
// reason, not rewritten for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

struct Interpreter {
  const char *name;
  std::vector<std::string> command;  // the program's file is appended
  std::vector<std::string> environment;  // added to this process's
};

struct Program {
  const char *name;
  const char *file;
  const char *output;
  const char *tinyschemeLacks = nullptr;  // why TinyScheme cannot run it
  const char *lua = nullptr;  // the Lua twin, or why there is none ("n/a: ...")
  const char *compiledLacks = nullptr;  // why compiled Guile is not timed on it
};

bool isLua(const Interpreter &i) { return std::string(i.name).compare(0, 3, "lua") == 0; }

// What each interpreter took per run of each program (the last timing the
// library asked for), or why it has no time, for the table at the end.
struct Result {
  double ms = -1, cpuMs = -1;
  std::string note = "-";
};
std::map<std::string, std::map<std::string, Result>> g_results;

void runScheme(benchmark::State &state, const Interpreter &interpreter, const Program &program) {
  Result &result = g_results[program.name][interpreter.name];
  const char *lacks = std::string(interpreter.name) == "tinyscheme"       ? program.tinyschemeLacks
                      : std::string(interpreter.name) == "guile-compiled" ? program.compiledLacks
                                                                          : nullptr;
  if (lacks) {
    result.note = "n/a";
    state.SkipWithError((std::string("n/a: ") + lacks).c_str());
    return;
  }
  const char *file = isLua(interpreter) ? program.lua : program.file;
  if (std::string(file).compare(0, 4, "n/a:") == 0) {
    result.note = "n/a";
    state.SkipWithError(file);
    return;
  }
  std::vector<std::string> command = interpreter.command;
  command.push_back(file[0] == '/' ? std::string(file) : std::string(LUMO_BENCH_DIR) + "/" + file);
  bool ok = false;
  std::string out = runProcess(command, interpreter.environment, &ok);
  if (!ok || out != program.output) {
    result.note = "failed";
    state.SkipWithError((std::string(interpreter.name) + " did not run or printed \"" + out + "\"").c_str());
    return;
  }
  auto start = std::chrono::steady_clock::now();
  double cpu = 0;
  for (auto _ : state) {
    double one = 0;
    runProcess(command, interpreter.environment, &ok, &one);
    cpu += one;
    if (!ok) state.SkipWithError("the run failed");
  }
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (ok && state.iterations() > 0) {
    result.ms = took.count() / static_cast<double>(state.iterations());
    result.cpuMs = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = result.cpuMs;
  }
}

// The time of a result: on the clock, or the processor's.
using Measure = double Result::*;

// A result's time, less what the same interpreter took for the empty
// program when net; negative when there is none.
double timeOf(const std::string &program, const std::string &interpreter, Measure m, bool net) {
  const Result &r = g_results[program][interpreter];
  if (r.*m < 0 || !net) return r.*m;
  const Result &empty = g_results["startup"][interpreter];
  return empty.*m < 0 ? -1 : std::max(r.*m - empty.*m, 0.01);
}

std::string cell(double t, const std::string &note) {
  if (t < 0) return note;
  char text[32];
  std::snprintf(text, sizeof text, t < 10 ? "%.2f" : "%.1f", t);
  return text;
}

std::string ratio(double other, double lumo, const std::string &note) {
  if (other < 0 || lumo <= 0) return note;
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", other / lumo);
  return text;
}

// The goals side by side: lumo at least 10 times faster than TinyScheme
// where TinyScheme runs the program, and faster than Guile's interpreter;
// no slower than Lua 5.4 where the program has a twin (the moonshot: no
// slower than LuaJIT's interpreter); within 3 times compiled Guile on fib
// and tak.
template <size_t N>
void printSummary(const Program (&programs)[N], Measure m, bool net, const char *title) {
  static const char *const names[] = {"lumo", "tinyscheme", "guile", "guile-compiled", "lua5.4", "luajit-joff"};
  std::printf("\n%s\n%-22s %8s %8s %8s %9s %8s %8s %9s %9s %9s %9s %9s  %s\n", title, "program", "lumo", "tiny", "guile",
              "compiled", "lua5.4", "luajit", "tiny/lumo", "guile/", "compiled/", "lua/lumo", "jit/lumo", "goals");
  for (const Program &p : programs) {
    auto found = g_results.find(p.name);
    if (found == g_results.end() || (net && std::string(p.name) == "startup")) continue;
    double t[6];
    std::string notes[6];
    for (int i = 0; i < 6; ++i) {
      t[i] = timeOf(p.name, names[i], m, net);
      notes[i] = found->second[names[i]].note;
    }
    double lumo = t[0], tiny = t[1], guile = t[2], compiled = t[3], lua = t[4], jit = t[5];
    std::string goals;
    if (std::string(p.name) != "startup") {
      bool met = lumo > 0 && (tiny < 0 ? notes[1] == "n/a" : tiny >= 10 * lumo) && guile > lumo;
      goals = met ? "met" : "NOT met";
      if (lua >= 0) goals += lua >= lumo ? ", lua met" : ", lua NOT met";
      if (jit >= 0 && jit >= lumo) goals += ", luajit met";
      std::string name = p.name;
      if (name == "fib25" || name == "tak18_12_6")
        goals += compiled >= 0 && 3 * compiled >= lumo ? ", 3x compiled met" : ", 3x compiled NOT met";
    }
    std::printf("%-22s %8s %8s %8s %9s %8s %8s %9s %9s %9s %9s %9s  %s\n", p.name, cell(lumo, notes[0]).c_str(),
                cell(tiny, notes[1]).c_str(), cell(guile, notes[2]).c_str(), cell(compiled, notes[3]).c_str(),
                cell(lua, notes[4]).c_str(), cell(jit, notes[5]).c_str(), ratio(tiny, lumo, notes[1]).c_str(),
                ratio(guile, lumo, notes[2]).c_str(), ratio(compiled, lumo, notes[3]).c_str(),
                ratio(lua, lumo, notes[4]).c_str(), ratio(jit, lumo, notes[5]).c_str(), goals.c_str());
  }
}

}  // namespace

int main(int argc, char **argv) {
  static const Interpreter interpreters[] = {
      {"lumo", {LUMO_TOOL}, {}},
      {"tinyscheme", {"tinyscheme"}, {}},
      {"guile", {"guile", "--no-auto-compile"}, {}},
      {"guile-compiled", {"guile"}, {"GUILE_AUTO_COMPILE=1", "XDG_CACHE_HOME=" LUMO_BENCH_CACHE}},
      {"lua5.4", {"lua5.4"}, {}},
      {"luajit-joff", {"luajit", "-joff"}, {}},
  };
  // The file of the loading row, 320,000 lines (define vN N), made once in
  // the build folder rather than kept in the sources.
  const std::string loadFile = LUMO_BENCH_BUILD_DIR "/defines320k.scm";
  if (!std::ifstream(loadFile)) {
    std::ofstream out(loadFile + ".part");
    for (int i = 0; i < 320000; ++i) out << "(define v" << i << " " << i << ")\n";
    out << "(display v319999)\n(newline)\n";
    out.close();
    std::rename((loadFile + ".part").c_str(), loadFile.c_str());
  }
  // Debian's TinyScheme has no bignums, no syntax-rules, and its string-ref,
  // vector-ref and vector-set! refuse every index as inexact.
  const char *noBignums = "no exact integers beyond 64 bits";
  const char *noIndexing = "string-ref and vector-set! reject every index";
  // Where a Lua twin would be another algorithm.
  const char *noCallcc = "n/a: Lua has no first-class continuations";
  const char *noBigLua = "n/a: Lua has no exact integers beyond 64 bits";
  const char *noFft = "n/a: no Lua twin written (not among the programs compared with Lua)";
  const char *noSymbols = "n/a: Lua has no symbols or quoted lists to differentiate";
  const char *noMacros = "n/a: Lua has no macros";
  static const Program programs[] = {
      {"startup", "startup.scm", "", nullptr, "startup.lua"},
      {"fib25", "fib.scm", "75025\n", nullptr, "fib.lua"},
      {"tak18_12_6", "tak.scm", "7\n", nullptr, "tak.lua"},
      {"closures1M", "closures.scm", "499999500000\n", nullptr, "closures.lua"},
      {"callcc_generator100k", "generator.scm", "4999950000\n", nullptr, noCallcc},
      {"mandelbrot120x80", "mandelbrot.scm", "2500\n", nullptr, "mandelbrot.lua"},
      {"fibfp25", "fibfp.scm", "75025\n", nullptr, "fibfp.lua"},
      {"fft1024x20", "fft.scm", "50799\n", noIndexing, noFft},
      {"fact1000x100", "fact1000.scm", "2568 10539\n", noBignums, noBigLua},
      {"pi_spigot1000", "pi.scm", "4470 8\n", noBignums, noBigLua},
      {"wordcount300k", "wordcount.scm", "56322 38 1 3152\n", noIndexing, "wordcount.lua"},
      {"sieve1M", "sieve.scm", "78498\n", noIndexing, "sieve.lua"},
      {"quicksort100k", "quicksort.scm", "#t 258574832\n", noIndexing, "quicksort.lua"},
      {"ctak18_12_6", "ctak.scm", "7\n", nullptr, noCallcc},
      {"deriv20k", "deriv.scm",
       "(+ (* (* 3 x x) (+ (/ 0 3) (/ 1 x) (/ 1 x))) (* (* a x x) (+ (/ 0 a) (/ 1 x) (/ 1 x))) (* (* b x) (+ (/ 0 b) (/ 1 x))) 0)\n", nullptr, noSymbols},
      {"nqueens8x20", "nqueens.scm", "92\n", nullptr, "nqueens.lua"},
      {"macros200k", "macros.scm", "7400000\n", "no syntax-rules", noMacros},
      // Radix conversion of a million digits: the writing one includes the
      // expt that makes its number (about a tenth of its time).
      {"string_to_number1M", "digits_read.scm", "453879767\n", noBignums, noBigLua},
      {"number_to_string1M", "digits_write.scm", "1000000 73982789\n", noBignums, noBigLua},
      // Loading a long file of small top-level forms, which must take time
      // linear in their number.
      {"load320k_defines", loadFile.c_str(), "319999\n", "runs out of memory (\"No memory!\")",
       "n/a: a load of Scheme definitions", "compiling the file takes minutes"},
      // guard nested 100,000 deep, which must take time linear in the depth.
      {"nested_guard100k", "guard.scm", "100000\n", "no guard", "n/a: Lua's pcall nests about 200 deep (its C stack)"},
  };
  for (const Program &p : programs)
    for (const Interpreter &i : interpreters)
      benchmark::RegisterBenchmark((std::string(p.name) + "/" + i.name).c_str(),
                                   [&i, &p](benchmark::State &s) { runScheme(s, i, p); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printSummary(programs, &Result::ms, false, "Milliseconds per run on the clock:");
  printSummary(programs, &Result::cpuMs, false, "Milliseconds of processor time (user and system) per run:");
  printSummary(programs, &Result::cpuMs, true,
               "Milliseconds of processor time per run, each interpreter's start-up (the empty program) subtracted:");
  benchmark::Shutdown();
  return 0;
}
