// The real demo left running with nothing to do: how much of the machine it
// takes to show 60 frames a second. Each benchmark starts the program, lets
// it settle, then watches it for a while of wall time and reports
//   cpu_percent      CPU time of the program per second of wall time, in per
//                    cent of one core (under Wine: the program's process)
//   server_percent   the same for the prefix's Wine server (Wine only)
//   total_percent    the two together
//   peak_rss_MiB     the program's peak resident set
//   rate             frames shown per second
//   p50_ms, p99_ms   the median and 99th percentile of the intervals between
//                    frames shown
// Natively the frames are the SDL host's presents (KELM_DIAG=1 on stderr);
// under Wine the program's director logs each drawn frame to the file that
// KELM_FRAME_LOG names. Not a timed test: it only reports.
//
//   idle_bench [benchmark flags] [--native=RUN_DIR] [--wine=RUN_DIR]
//              [--seconds=20] [--settle=3] [--work=DIR]
// The native run needs an X display (DISPLAY); the Wine run needs WINEPREFIX
// to name a prefix made by wineboot.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string nativeDir;
    std::string wineDir;
    std::string work = ".";
    double seconds = 20;
    double settle = 3;
};

Options options;

// utime + stime of a process, in seconds, or a negative value when it is gone.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields are counted after its ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double PeakRssMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

std::uintmax_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

// The prefix's server is the wineserver whose working folder is the server
// folder named after the prefix's device and inode.
pid_t FindWineServer(const std::string& prefix) {
    struct stat info {};
    if (::stat(prefix.c_str(), &info) != 0) return -1;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "/server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        // Debian names it wineserver32 or wineserver64.
        if (name.rfind("wineserver", 0) != 0) continue;
        char cwd[4096];
        const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (length <= 0) continue;
        cwd[length] = '\0';
        const std::string folder(cwd);
        if (folder.size() >= std::strlen(suffix) &&
            folder.compare(folder.size() - std::strlen(suffix), std::string::npos, suffix) == 0) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// Starts argv in dir with the extra environment, stderr into errPath.
pid_t Start(const std::string& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& errPath) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = open("/dev/null", O_RDWR);
    if (err >= 0) dup2(err, 2);
    if (nothing >= 0) dup2(nothing, 0), dup2(nothing, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The frame times (microseconds) logged between two offsets of a log whose
// frame lines end in a number after `marker`.
std::vector<double> FrameTimes(const std::string& path, std::uintmax_t from, std::uintmax_t to,
                               const std::string& marker) {
    std::ifstream log(path);
    log.seekg(static_cast<std::streamoff>(from));
    std::vector<double> times;
    std::string line;
    while (static_cast<std::uintmax_t>(log.tellg()) < to && std::getline(log, line)) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) times.push_back(std::atof(line.c_str() + at + marker.size()));
    }
    return times;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

struct Run {
    std::string dir;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string framePath;  // the log of frames (the program's stderr natively)
    std::string marker;
    bool wine = false;
};

void Watch(benchmark::State& state, const Run& run) {
    const std::string errPath = options.work + (run.wine ? "/idle_wine.stderr" : "/idle_native.stderr");
    std::remove(run.framePath.c_str());
    const pid_t pid = Start(run.dir, run.argv, run.env, errPath);
    if (pid < 0) {
        state.SkipWithError("fork failed");
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(options.settle));
    const pid_t server = run.wine ? FindWineServer(std::getenv("WINEPREFIX")) : -1;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = CpuSeconds(pid), serverBegin = server > 0 ? CpuSeconds(server) : 0;
    const std::uintmax_t logBegin = FileSize(run.framePath);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    const double cpuEnd = CpuSeconds(pid), serverEnd = server > 0 ? CpuSeconds(server) : 0;
    const std::uintmax_t logEnd = FileSize(run.framePath);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double peak = PeakRssMiB(pid);

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (run.wine) std::system("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");

    for (auto _ : state) state.SetIterationTime(wall);
    if (cpuBegin < 0 || cpuEnd < 0) {
        state.SkipWithError(("the program ended early; see " + errPath).c_str());
        return;
    }
    const std::vector<double> times = FrameTimes(run.framePath, logBegin, logEnd, run.marker);
    std::vector<double> intervals;
    for (std::size_t i = 1; i < times.size(); ++i) intervals.push_back((times[i] - times[i - 1]) / 1000.0);
    state.counters["cpu_percent"] = 100 * (cpuEnd - cpuBegin) / wall;
    if (run.wine) {
        if (server <= 0) state.SetLabel("no Wine server found for the prefix");
        state.counters["server_percent"] = 100 * (serverEnd - serverBegin) / wall;
    }
    state.counters["total_percent"] = 100 * (cpuEnd - cpuBegin + serverEnd - serverBegin) / wall;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["rate"] = static_cast<double>(times.size()) / wall;
    state.counters["p50_ms"] = Percentile(intervals, 0.50);
    state.counters["p99_ms"] = Percentile(intervals, 0.99);
}

void Native(benchmark::State& state) {
    Run run;
    run.dir = options.nativeDir;
    run.argv = {"./Ambleton"};
    // SDL's software renderer, and no sound card needed.
    run.env = {"KELM_DIAG=1", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"};
    run.framePath = options.work + "/idle_native.stderr";
    run.marker = "kelm-diag present ";
    Watch(state, run);
}

void Wine(benchmark::State& state) {
    if (std::getenv("WINEPREFIX") == nullptr) {
        state.SkipWithError("WINEPREFIX names no prefix");
        return;
    }
    Run run;
    run.dir = options.wineDir;
    run.framePath = options.work + "/idle_wine_frames.log";
    run.argv = {"wine", "Ambleton.exe"};
    run.env = {"KELM_FRAME_LOG=" + run.framePath, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
    run.marker = "frame ";
    run.wine = true;
    Watch(state, run);
}

bool Take(const char* arg, const char* name, std::string& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
    value = arg + length + 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (Take(argv[i], "--native", options.nativeDir) || Take(argv[i], "--wine", options.wineDir) ||
            Take(argv[i], "--work", options.work)) {
            continue;
        }
        if (Take(argv[i], "--seconds", value)) {
            options.seconds = std::atof(value.c_str());
        } else if (Take(argv[i], "--settle", value)) {
            options.settle = std::atof(value.c_str());
        } else {
            std::fprintf(stderr, "idle_bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (options.nativeDir.empty() && options.wineDir.empty()) {
        std::fprintf(stderr, "usage: idle_bench [--native=RUN_DIR] [--wine=RUN_DIR] [--seconds=S] [--settle=S] [--work=DIR]\n");
        return 2;
    }
    if (!options.nativeDir.empty())
        benchmark::RegisterBenchmark("Idle/native", Native)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    if (!options.wineDir.empty())
        benchmark::RegisterBenchmark("Idle/wine", Wine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
