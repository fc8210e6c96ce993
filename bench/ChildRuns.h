#pragma once
// Runs measured as whole processes, for the benchmarks that compare us with an outside program: the real
// time and the peak resident set of a forked child doing our work, or of a program (with the children it
// waited for, such as both ends of a shell pipe).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"

namespace tesser::bench {

struct TRun {
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

inline TRun Finished(pid_t pid, std::chrono::steady_clock::time_point start) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  TRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The body in a child process of its own; its exit code says whether it did its work.
inline TRun InChild(const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return Finished(pid, start);
}

inline TRun Program(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnQuiet(argv);
  if (pid < 0) return {};
  return Finished(pid, start);
}

// Our run as the benchmark's time, beside gpg's run of the same work: both times, their ratio and both
// peak resident sets.
inline void ReportBesideGpg(benchmark::State& state, const TRun& ours, const TRun& gpg) {
  if (!ours.ok || !gpg.ok) state.SkipWithError(ours.ok ? "gpg failed" : "the project's run failed");
  state.SetIterationTime(ours.seconds);
  state.counters["tesser_s"] = ours.seconds;
  state.counters["gpg_s"] = gpg.seconds;
  state.counters["tesser/gpg"] = gpg.seconds > 0 ? ours.seconds / gpg.seconds : 0;
  state.counters["tesser_MiB"] = ours.peak_mib;
  state.counters["gpg_MiB"] = gpg.peak_mib;
}

}  // namespace tesser::bench
