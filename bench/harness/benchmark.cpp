#include "benchmark/benchmark.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace benchmark {

namespace {

struct Options {
    std::string filter = ".";
    bool csv = false;
    double minTime = 0.5;
};

Options options;

std::vector<std::unique_ptr<Benchmark>>& Registry() {
    static std::vector<std::unique_ptr<Benchmark>> benchmarks;
    return benchmarks;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The CPU time of the calling thread, which a loaded machine's other
// programs take less from than they take from the wall clock.
std::int64_t ThreadCpuNs() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) * 100;  // 100 ns ticks
#elif defined(__EMSCRIPTEN__)
    // A page has no clock of a thread's CPU time: the wall clock of the
    // worker, which has its core to itself in the benchmark's page.
    return NowNs();
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}

const char* UnitName(TimeUnit unit) {
    switch (unit) {
    case kMicrosecond:
        return "us";
    case kMillisecond:
        return "ms";
    case kSecond:
        return "s";
    case kNanosecond:
        break;
    }
    return "ns";
}

double PerUnit(TimeUnit unit) {
    switch (unit) {
    case kMicrosecond:
        return 1e3;
    case kMillisecond:
        return 1e6;
    case kSecond:
        return 1e9;
    case kNanosecond:
        break;
    }
    return 1;
}

bool Take(const char* arg, const char* name, std::string& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
    value = arg + length + 1;
    return true;
}

}  // namespace

double Counter::Shown(std::int64_t iterations, double seconds) const {
    double shown = value;
    if (flags & kIsIterationInvariant) shown *= static_cast<double>(iterations);
    if (flags & kIsRate) shown /= seconds;
    if (flags & kInvert) shown = 1 / shown;
    return shown;
}

State::Iterator State::begin() {
    startNs_ = NowNs();
    startCpuNs_ = ThreadCpuNs();
    return {iterations_};
}

// Runs one benchmark with more iterations each time until a run lasts the
// minimum time, then reports the last run.
struct Runner {
    static void Run(const Benchmark& benchmark) {
        std::int64_t iterations = 1;
        for (;;) {
            State state(iterations);
            benchmark.function(state);
            const std::int64_t endNs = NowNs(), endCpuNs = ThreadCpuNs();
            if (!state.error_.empty()) {
                std::printf(options.csv ? "\"%s\",,,,,,,,true,\"%s\"\n" : "%-40s ERROR: %s\n", benchmark.name.c_str(),
                            state.error_.c_str());
                return;
            }
            const double seconds = static_cast<double>(endNs - state.startNs_) * 1e-9;
            if (seconds >= options.minTime || iterations >= 1000000000) {
                Report(benchmark, state, seconds, static_cast<double>(endCpuNs - state.startCpuNs_) * 1e-9);
                return;
            }
            // Aim a little past the minimum from what this run took.
            const double grow = seconds > 0 ? options.minTime * 1.4 / seconds : 100;
            iterations = static_cast<std::int64_t>(static_cast<double>(iterations) * std::min(std::max(grow, 2.0), 100.0));
        }
    }

    static void Report(const Benchmark& benchmark, const State& state, double seconds, double cpuSeconds) {
        const double iterations = static_cast<double>(state.iterations_);
        const double perIteration = seconds * 1e9 / iterations / PerUnit(benchmark.unit);
        const double cpuPerIteration = cpuSeconds * 1e9 / iterations / PerUnit(benchmark.unit);
        if (options.csv) {
            std::printf("\"%s\",%lld,%g,%g,%s,,,,,\n", benchmark.name.c_str(),
                        static_cast<long long>(state.iterations_), perIteration, cpuPerIteration,
                        UnitName(benchmark.unit));
            return;
        }
        std::string counters;
        for (const auto& [name, counter] : state.counters) {
            char text[96];
            std::snprintf(text, sizeof text, " %s=%g", name.c_str(), counter.Shown(state.iterations_, seconds));
            counters += text;
        }
        if (!state.label_.empty()) counters += " " + state.label_;
        std::printf("%-40s %10.0f %-2s %10.0f %-2s %10lld%s\n", benchmark.name.c_str(), perIteration,
                    UnitName(benchmark.unit), cpuPerIteration, UnitName(benchmark.unit),
                    static_cast<long long>(state.iterations_), counters.c_str());
        std::fflush(stdout);
    }
};

Benchmark* RegisterBenchmark(const std::string& name, Function function) {
    Registry().push_back(std::make_unique<Benchmark>(name, std::move(function)));
    return Registry().back().get();
}

void Initialize(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string value;
        if (Take(argv[i], "--benchmark_filter", options.filter)) continue;
        if (Take(argv[i], "--benchmark_format", value)) {
            options.csv = value == "csv";
            continue;
        }
        if (Take(argv[i], "--benchmark_min_time", value)) {
            options.minTime = std::atof(value.c_str());
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
}

void RunSpecifiedBenchmarks() {
    const std::regex filter(options.filter);
    if (options.csv) {
        std::printf("name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,"
                    "error_occurred,error_message\n");
    } else {
        std::printf("%-40s %13s %13s %10s\n", "Benchmark", "Time", "CPU", "Iterations");
    }
    for (const auto& benchmark : Registry()) {
        if (std::regex_search(benchmark->name, filter)) Runner::Run(*benchmark);
    }
}

}  // namespace benchmark
