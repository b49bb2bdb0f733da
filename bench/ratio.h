// Shared by the benchmark programs: runs the registered benchmarks with
// repetitions, collects the median time of each, and prints ratios of
// medians measured in the same run.
#ifndef QN_BENCH_RATIO_H
#define QN_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qnbench {

using Medians = std::map<std::string, double>;

// Collects the median time per iteration of every benchmark while the
// console reporter prints the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.str()] = r.GetAdjustedRealTime();
  }
  Medians medians;
};

// Runs every registered benchmark, 5 repetitions unless the command line
// asks for another number, and returns the medians by benchmark name.
// Repetitions of different benchmarks are run in random interleaved order
// (unless the command line says otherwise), so a change of load on a shared
// machine during the run falls on a measure and its baseline alike instead
// of on whichever ran at that moment.
inline Medians run(int argc, char **argv) {
  std::vector<char *> args(argv, argv + argc);
  static std::string reps = "--benchmark_repetitions=5";
  static std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool has_reps = false, has_interleave = false;
  for (int i = 1; i < argc; i++) {
    std::string a(argv[i]);
    if (a.rfind("--benchmark_repetitions", 0) == 0) has_reps = true;
    if (a.rfind("--benchmark_enable_random_interleaving", 0) == 0) has_interleave = true;
  }
  if (!has_reps) args.push_back(reps.data());
  if (!has_interleave) args.push_back(interleave.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.medians;
}

// Prints median(a) / median(b) with its goal (goal <= 0: for information).
inline void ratio(const Medians &m, const char *label, const std::string &a, const std::string &b,
                  double goal) {
  auto ia = m.find(a), ib = m.find(b);
  if (ia == m.end() || ib == m.end()) return;
  double r = ia->second / ib->second;
  if (goal > 0)
    std::printf("ratio %-58s %6.3f (goal <= %.1f: %s)\n", label, r, goal,
                r <= goal ? "met" : "NOT MET");
  else
    std::printf("ratio %-58s %6.3f (for information)\n", label, r);
}

}  // namespace qnbench

#endif
