// Lumo against the interpreters a script author would compare it with, each
// run as a whole process on the same program: lumo, TinyScheme, Guile 3 with
// its interpreter only (--no-auto-compile), and Guile 3 compiling each
// program once into a cache in the build folder (the check run before the
// timing compiles it). "startup" is an empty program; subtract it to compare
// the evaluators. A program an interpreter cannot run for want of a feature
// is reported as "n/a" with the reason, not rewritten for it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char **environ;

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
};

// Runs the command with standard output into a pipe; its output, or an empty
// string with ok false when it could not be run or failed.
// *cpuMs, when given, receives the processor time (user and system) the
// process took, which the machine's other programs disturb less than the
// time on the clock.
std::string runProcess(const std::vector<std::string> &command, const std::vector<std::string> &environment, bool *ok,
                       double *cpuMs = nullptr) {
  int fds[2];
  *ok = false;
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char *> argv;
  for (const std::string &a : command) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
  for (char **e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (cpuMs)
    *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// What each interpreter took per run of each program (the last timing the
// library asked for), or why it has no time, for the table at the end.
struct Result {
  double ms = -1, cpuMs = -1;
  std::string note = "-";
};
std::map<std::string, std::map<std::string, Result>> g_results;

void runScheme(benchmark::State &state, const Interpreter &interpreter, const Program &program) {
  Result &result = g_results[program.name][interpreter.name];
  if (program.tinyschemeLacks && std::string(interpreter.name) == "tinyscheme") {
    result.note = "n/a";
    state.SkipWithError((std::string("n/a: ") + program.tinyschemeLacks).c_str());
    return;
  }
  std::vector<std::string> command = interpreter.command;
  command.push_back(std::string(LUMO_BENCH_DIR) + "/" + program.file);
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

std::string cell(const Result &r, Measure m) {
  if (r.*m < 0) return r.note;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", r.*m);
  return text;
}

std::string ratio(const Result &other, const Result &lumo, Measure m) {
  if (other.*m < 0 || lumo.*m <= 0) return other.note;
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", other.*m / lumo.*m);
  return text;
}

// The goals side by side: lumo at least 10 times faster than TinyScheme
// where TinyScheme runs the program, and faster than Guile's interpreter.
template <size_t N>
void printSummary(const Program (&programs)[N], Measure m, const char *title) {
  std::printf("\n%s\n%-22s %9s %11s %9s %15s %11s %10s %15s  %s\n", title, "program", "lumo", "tinyscheme", "guile",
              "guile-compiled", "tiny/lumo", "guile/lumo", "compiled/lumo", "goals");
  for (const Program &p : programs) {
    auto found = g_results.find(p.name);
    if (found == g_results.end()) continue;
    auto &r = found->second;
    const Result &lumo = r["lumo"], &tiny = r["tinyscheme"], &guile = r["guile"], &compiled = r["guile-compiled"];
    const char *goals = "";
    if (std::string(p.name) != "startup") {
      bool met = lumo.*m > 0 && (tiny.*m < 0 ? tiny.note == "n/a" : tiny.*m >= 10 * lumo.*m) && guile.*m > lumo.*m;
      goals = met ? "met" : "NOT met";
    }
    std::printf("%-22s %9s %11s %9s %15s %11s %10s %15s  %s\n", p.name, cell(lumo, m).c_str(), cell(tiny, m).c_str(),
                cell(guile, m).c_str(), cell(compiled, m).c_str(), ratio(tiny, lumo, m).c_str(),
                ratio(guile, lumo, m).c_str(), ratio(compiled, lumo, m).c_str(), goals);
  }
}

}  // namespace

int main(int argc, char **argv) {
  static const Interpreter interpreters[] = {
      {"lumo", {LUMO_TOOL}, {}},
      {"tinyscheme", {"tinyscheme"}, {}},
      {"guile", {"guile", "--no-auto-compile"}, {}},
      {"guile-compiled", {"guile"}, {"GUILE_AUTO_COMPILE=1", "XDG_CACHE_HOME=" LUMO_BENCH_CACHE}},
  };
  // Debian's TinyScheme has no bignums, no syntax-rules, and its string-ref,
  // vector-ref and vector-set! refuse every index as inexact.
  const char *noBignums = "no exact integers beyond 64 bits";
  const char *noIndexing = "string-ref and vector-set! reject every index";
  static const Program programs[] = {
      {"startup", "startup.scm", "", nullptr},
      {"fib25", "fib.scm", "75025\n", nullptr},
      {"tak18_12_6", "tak.scm", "7\n", nullptr},
      {"closures1M", "closures.scm", "499999500000\n", nullptr},
      {"callcc_generator100k", "generator.scm", "4999950000\n", nullptr},
      {"mandelbrot120x80", "mandelbrot.scm", "2500\n", nullptr},
      {"fibfp25", "fibfp.scm", "75025\n", nullptr},
      {"fft1024x20", "fft.scm", "50799\n", noIndexing},
      {"fact1000x100", "fact1000.scm", "2568 10539\n", noBignums},
      {"pi_spigot1000", "pi.scm", "4470 8\n", noBignums},
      {"wordcount300k", "wordcount.scm", "56322 38 1 3152\n", noIndexing},
      {"sieve1M", "sieve.scm", "78498\n", noIndexing},
      {"quicksort100k", "quicksort.scm", "#t 258574832\n", noIndexing},
      {"ctak18_12_6", "ctak.scm", "7\n", nullptr},
      {"deriv20k", "deriv.scm",
       "(+ (* (* 3 x x) (+ (/ 0 3) (/ 1 x) (/ 1 x))) (* (* a x x) (+ (/ 0 a) (/ 1 x) (/ 1 x))) (* (* b x) (+ (/ 0 b) (/ 1 x))) 0)\n", nullptr},
      {"nqueens8x20", "nqueens.scm", "92\n", nullptr},
      {"macros200k", "macros.scm", "7400000\n", "no syntax-rules"},
      // Radix conversion of a million digits: the writing one includes the
      // expt that makes its number (about a tenth of its time).
      {"string_to_number1M", "digits_read.scm", "453879767\n", noBignums},
      {"number_to_string1M", "digits_write.scm", "1000000 73982789\n", noBignums},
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
  printSummary(programs, &Result::ms, "Milliseconds per run on the clock:");
  printSummary(programs, &Result::cpuMs, "Milliseconds of processor time (user and system) per run:");
  benchmark::Shutdown();
  return 0;
}
