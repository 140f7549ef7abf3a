// The part of Google Benchmark's interface that the blit and frame
// benchmarks use, for the 32-bit Windows build, which the distribution has no
// Google Benchmark for. Same names and the same way of writing a benchmark;
// the run is simpler: each benchmark's iterations grow until they take the
// minimum time (0.5 s, --benchmark_min_time=S); wall time and the thread's
// CPU time are reported.
// Prints Google Benchmark's console table, or its CSV columns with
// --benchmark_format=csv, so that one script reads both builds' figures;
// --benchmark_filter=REGEX picks benchmarks by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

class Counter {
public:
    enum Flags {
        kDefaults = 0,
        kIsRate = 1,
        kIsIterationInvariant = 2,
        kIsIterationInvariantRate = kIsRate | kIsIterationInvariant,
        kInvert = 4,
    };
    Counter(double value = 0, int flags = kDefaults) : value(value), flags(flags) {}
    // What the counter shows after `iterations` iterations in `seconds`.
    double Shown(std::int64_t iterations, double seconds) const;

    double value;
    int flags;
};

class State {
public:
    explicit State(std::int64_t iterations) : iterations_(iterations) {}

    // for (auto _ : state) runs the body iterations() times; the loop
    // variable is of a type marked unused, as Google Benchmark's is.
    struct __attribute__((unused)) Value {};
    struct Iterator {
        std::int64_t left;
        bool operator!=(const Iterator&) const { return left != 0; }
        void operator++() { --left; }
        Value operator*() const { return {}; }
    };
    Iterator begin();
    Iterator end() { return {0}; }

    std::int64_t iterations() const { return iterations_; }
    void SkipWithError(const char* message) { error_ = message ? message : "error"; }
    void SetLabel(const std::string& label) { label_ = label; }

    std::map<std::string, Counter> counters;

private:
    friend struct Runner;
    std::int64_t iterations_;
    std::int64_t startNs_ = 0;
    std::int64_t startCpuNs_ = 0;
    std::string error_;
    std::string label_;
};

using Function = std::function<void(State&)>;

class Benchmark {
public:
    Benchmark(std::string name, Function function) : name(std::move(name)), function(function) {}
    Benchmark* Unit(TimeUnit unit) {
        this->unit = unit;
        return this;
    }

    std::string name;
    Function function;
    TimeUnit unit = kNanosecond;
};

Benchmark* RegisterBenchmark(const std::string& name, Function function);

void Initialize(int* argc, char** argv);
void RunSpecifiedBenchmarks();
inline void Shutdown() {}

// Makes the compiler assume the value is read, and memory written, here.
template <class T>
inline void DoNotOptimize(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

}  // namespace benchmark

#define KELM_BENCH_CONCAT2(a, b) a##b
#define KELM_BENCH_CONCAT(a, b) KELM_BENCH_CONCAT2(a, b)
#define BENCHMARK(function)                                                      \
    static ::benchmark::Benchmark* KELM_BENCH_CONCAT(kelm_benchmark_, __LINE__) = \
        ::benchmark::RegisterBenchmark(#function, function)
#define BENCHMARK_MAIN()                          \
    int main(int argc, char** argv) {             \
        ::benchmark::Initialize(&argc, argv);     \
        ::benchmark::RunSpecifiedBenchmarks();    \
        ::benchmark::Shutdown();                  \
        return 0;                                 \
    }
