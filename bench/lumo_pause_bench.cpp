// Collection pauses as a game sees them: bench/lumo/pause.scm and its Lua
// twin keep LIVE_MB megabytes of small objects alive while each step makes
// one small vector, and time every step. Each interpreter runs each size once
// as a whole process; the table gives the longest step, the 99th percentile,
// the time per megabyte the steps allocated (32 bytes each in Lumo) and the
// process's peak resident memory, with the goals: at most 2 ms longest and
// 0.5 ms at the 99th percentile up to 50 MB live, peak memory at most twice
// what is live and 16 MB. The "churn" rows keep the live data in one vector
// whose elements the steps replace. Lumo's steps are timed on the clock,
// Lua's (os.clock) in processor time, which a busy machine disturbs less, so
// each run is made three times and the one with the shortest longest step
// counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

struct Figures {
  bool ok = false;
  double longestMs = 0, p99Ms = 0, msPerMb = 0, rssMb = 0;
};
std::map<std::pair<bool, int>, std::map<std::string, Figures>> g_figures;

constexpr long kSteps = 300000;

void runPause(benchmark::State &state, const std::string &interpreter, const std::vector<std::string> &command,
              int liveMb, bool churn) {
  Figures &f = g_figures[{churn, liveMb}][interpreter];
  std::vector<std::string> environment = {"LIVE_MB=" + std::to_string(liveMb), "STEPS=" + std::to_string(kSteps),
                                          std::string("CHURN=") + (churn ? "1" : "0")};
  for (auto _ : state) {
    for (int run = 0; run < 3; ++run) {
      bool ok = false;
      long rssKb = 0;
      std::string out = runProcess(command, environment, &ok, nullptr, &rssKb);
      std::istringstream in(out);
      long longest = -1, p99 = -1, total = -1, length = -1;
      in >> longest >> p99 >> total >> length;
      if (!ok || length <= 0) {
        state.SkipWithError((interpreter + " did not run or printed \"" + out + "\"").c_str());
        return;
      }
      Figures now{true, longest / 1e3, p99 / 1e3, total / 1e3 / (kSteps * 32.0 / 1048576), rssKb / 1024.0};
      if (!f.ok || now.longestMs < f.longestMs) f = now;
    }
    state.counters["longest_ms"] = f.longestMs;
    state.counters["p99_ms"] = f.p99Ms;
    state.counters["ms_per_mb"] = f.msPerMb;
    state.counters["peak_rss_mb"] = f.rssMb;
  }
}

}  // namespace

int main(int argc, char **argv) {
  const int sizes[] = {1, 10, 50, 200};
  const std::vector<std::pair<std::string, std::vector<std::string>>> interpreters = {
      {"lumo", {LUMO_TOOL, LUMO_BENCH_DIR "/pause.scm"}},
      {"lua5.4", {"lua5.4", LUMO_BENCH_DIR "/pause.lua"}},
  };
  for (bool churn : {false, true})
    for (int mb : sizes)
      for (const auto &i : interpreters)
        benchmark::RegisterBenchmark(
            ((churn ? "churn/" : "pause/") + std::to_string(mb) + "MB/" + i.first).c_str(),
            [&i, mb, churn](benchmark::State &s) { runPause(s, i.first, i.second, mb, churn); })
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-14s %-7s %11s %8s %10s %12s  %s\n", "live", "", "longest ms", "p99 ms", "ms per MB", "peak RSS MB",
              "goals (lumo)");
  for (auto &[key, row] : g_figures)
    for (auto &[name, f] : row) {
      if (!f.ok) continue;
      int mb = key.second;
      std::string goals;
      if (name == "lumo") {
        if (mb <= 50) goals += f.longestMs <= 2 && f.p99Ms <= 0.5 ? "pauses met" : "pauses NOT met";
        if (mb >= 50)
          goals +=
              std::string(goals.empty() ? "" : ", ") + (f.rssMb <= 2.0 * mb + 16 ? "memory met" : "memory NOT met");
      }
      std::printf("%5d MB %-5s %-7s %11.2f %8.2f %10.2f %12.1f  %s\n", mb, key.first ? "churn" : "", name.c_str(),
                  f.longestMs, f.p99Ms, f.msPerMb, f.rssMb, goals.c_str());
    }
  benchmark::Shutdown();
  return 0;
}
