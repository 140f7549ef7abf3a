// Collection pauses of Lumo beside Lua 5.4, each run as a whole process on
// the same shape of program (bench/lumo/pause.scm and its twin pause.lua):
// live data of 1, 10, 50 and 200 MB in small objects, then steady
// allocation, one small object per step, each replacing a live one. The
// programs time the gap between two steps at each and print the longest and
// the 99th percentile; the harness adds the process's peak resident memory.
// The goals (Lumo, up to 50 MB live): longest pause at most 2 ms, 99th
// percentile at most 0.5 ms; peak RSS at most twice the live data and 16 MB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

struct Interpreter {
  const char *name;
  const char *command;
  const char *program;   // in bench/lumo
  const char *sizeLine;  // put first, with the live megabytes
};

struct Result {
  double longestMs = -1, p99Ms = -1, peakMb = -1, cpuMs = -1;
  std::string note = "-";
};
std::map<int, std::map<std::string, Result>> g_results;

std::string readAll(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void runPause(benchmark::State &state, const Interpreter &interpreter, int liveMb) {
  Result &result = g_results[liveMb][interpreter.name];
  std::string text = readAll(std::string(LUMO_BENCH_DIR) + "/" + interpreter.program);
  char first[64];
  std::snprintf(first, sizeof first, interpreter.sizeLine, liveMb);
  std::string file = std::string(LUMO_PAUSE_WORK) + "/" + std::to_string(liveMb) + "-" + interpreter.program;
  std::ofstream(file, std::ios::binary) << first << "\n" << text;
  for (auto _ : state) {
    bool ok = false;
    double cpu = 0;
    long peakKb = 0;
    std::string out = runProcess({interpreter.command, file}, {}, &ok, &cpu, &peakKb);
    long longest = -1, p99 = -1;
    if (!ok || std::sscanf(out.c_str(), "%ld %ld", &longest, &p99) != 2) {
      result.note = "failed";
      state.SkipWithError((std::string(interpreter.name) + " did not run or printed \"" + out + "\"").c_str());
      return;
    }
    result.longestMs = longest / 1e3;
    result.p99Ms = p99 / 1e3;
    result.peakMb = peakKb / 1024.0;
    result.cpuMs = cpu;
  }
  state.counters["longest_ms"] = result.longestMs;
  state.counters["p99_ms"] = result.p99Ms;
  state.counters["peak_rss_mb"] = result.peakMb;
}

std::string cell(double v) {
  if (v < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, v < 10 ? "%.2f" : "%.0f", v);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  static const Interpreter interpreters[] = {
      {"lumo", LUMO_TOOL, "pause.scm", "(define live-mb %d)"},
      {"lua5.4", "lua5.4", "pause.lua", "live_mb = %d"},
  };
  static const int sizes[] = {1, 10, 50, 200};
  for (int mb : sizes)
    for (const Interpreter &i : interpreters)
      benchmark::RegisterBenchmark((std::string("pause_live") + std::to_string(mb) + "MB/" + i.name).c_str(),
                                   [&i, mb](benchmark::State &s) { runPause(s, i, mb); })
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nPauses (ms) and peak resident memory (MB), one run each:\n%-8s %12s %9s %10s %12s %9s %10s  %s\n",
              "live MB", "lumo longest", "lumo p99", "lumo peak", "lua longest", "lua p99", "lua peak", "goals (lumo)");
  for (int mb : sizes) {
    auto found = g_results.find(mb);
    if (found == g_results.end()) continue;
    const Result &l = found->second["lumo"], &u = found->second["lua5.4"];
    std::string goals;
    if (l.longestMs >= 0) {
      if (mb <= 50) goals = l.longestMs <= 2 && l.p99Ms <= 0.5 ? "pauses met" : "pauses NOT met";
      if (mb >= 50) goals += std::string(goals.empty() ? "" : ", ") + (l.peakMb <= 2 * mb + 16 ? "memory met" : "memory NOT met");
    }
    std::printf("%-8d %12s %9s %10s %12s %9s %10s  %s\n", mb, cell(l.longestMs).c_str(), cell(l.p99Ms).c_str(),
                cell(l.peakMb).c_str(), cell(u.longestMs).c_str(), cell(u.p99Ms).c_str(), cell(u.peakMb).c_str(),
                goals.c_str());
  }
  benchmark::Shutdown();
  return 0;
}
