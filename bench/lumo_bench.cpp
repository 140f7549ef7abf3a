// Lumo against the interpreters a script author would compare it with, each
// run as a whole process on the same program: lumo, TinyScheme, and Guile 3
// with its interpreter only (--no-auto-compile). "startup" is an empty
// program; subtract it to compare the evaluators.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Interpreter {
  const char *name;
  std::vector<std::string> command;  // the program's file is appended
};

struct Program {
  const char *name;
  const char *file;
  const char *output;
};

// Runs the command with standard output into a pipe; its output, or an empty
// string with ok false when it could not be run or failed.
std::string runProcess(const std::vector<std::string> &command, bool *ok) {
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
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

void runScheme(benchmark::State &state, const Interpreter &interpreter, const Program &program) {
  std::vector<std::string> command = interpreter.command;
  command.push_back(std::string(LUMO_BENCH_DIR) + "/" + program.file);
  bool ok = false;
  std::string out = runProcess(command, &ok);
  if (!ok || out != program.output) {
    state.SkipWithError((std::string(interpreter.name) + " did not run or printed \"" + out + "\"").c_str());
    return;
  }
  for (auto _ : state) {
    runProcess(command, &ok);
    if (!ok) state.SkipWithError("the run failed");
  }
}

}  // namespace

int main(int argc, char **argv) {
  static const Interpreter interpreters[] = {
      {"lumo", {LUMO_TOOL}},
      {"tinyscheme", {"tinyscheme"}},
      {"guile", {"guile", "--no-auto-compile"}},
  };
  static const Program programs[] = {
      {"startup", "startup.scm", ""},
      {"fib25", "fib.scm", "75025\n"},
      {"tak18_12_6", "tak.scm", "7\n"},
      {"closures1M", "closures.scm", "499999500000\n"},
      {"callcc_generator100k", "generator.scm", "4999950000\n"},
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
  benchmark::Shutdown();
  return 0;
}
