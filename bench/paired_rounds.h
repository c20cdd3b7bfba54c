#pragma once

// Paired measurements that compare like with like on a shared machine: the two sides run in
// turn, A B A B ..., for a number of rounds, so that both meet the same load; each round gives
// one ratio A / B, and the report is the median of those per-round ratios with their minimum
// and maximum, beside each side's own median, minimum and maximum and the load average of
// the machine before and after the rounds.
//
// Thread contract: plain values and functions, used on one thread.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace reelcraft::bench {

// At least 5: fewer pairs say little about a loaded machine. REELCRAFT_BENCH_ROUNDS raises it.
inline int pairedRounds() {
  int rounds = 5;
  if (const char* text = std::getenv("REELCRAFT_BENCH_ROUNDS")) {
    rounds = std::max(rounds, std::atoi(text));
  }
  return rounds;
}

struct spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline spread spreadOf(std::vector<double> values) {
  if (values.empty()) {
    return {};
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// The 1-minute load average, or -1 when it cannot be read.
inline double loadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One run of a side: its named measures (seconds, milliseconds, counts). An empty map means
// the run failed; `error` then says why.
struct sideRun {
  std::map<std::string, double> measures = {};
  std::string error = {};
};

struct pairedReport {
  std::string ratioName;  // what the ratio divides, for the printed lines
  std::vector<std::map<std::string, double>> a;
  std::vector<std::map<std::string, double>> b;
  std::vector<double> ratios;
  double loadBefore = -1;
  double loadAfter = -1;
  std::string error;

  spread of(const std::vector<std::map<std::string, double>>& side, const std::string& key) const {
    std::vector<double> values;
    for (const auto& run : side) {
      if (const auto found = run.find(key); found != run.end()) {
        values.push_back(found->second);
      }
    }
    return spreadOf(values);
  }
};

// Runs `rounds` pairs, A then B; the ratio of a pair is a.measures[aKey] / b.measures[bKey].
inline pairedReport runPairs(int rounds, const std::function<sideRun()>& runA,
                             const std::function<sideRun()>& runB, const std::string& aKey,
                             const std::string& bKey) {
  pairedReport report;
  report.ratioName = aKey + " / " + bKey;
  report.loadBefore = loadAverage();
  for (int round = 0; round < rounds; ++round) {
    sideRun a = runA();
    if (!a.error.empty()) {
      report.error = a.error;
      return report;
    }
    sideRun b = runB();
    if (!b.error.empty()) {
      report.error = b.error;
      return report;
    }
    const double denominator = b.measures[bKey];
    report.ratios.push_back(denominator > 0 ? a.measures[aKey] / denominator : 0);
    report.a.push_back(std::move(a.measures));
    report.b.push_back(std::move(b.measures));
  }
  report.loadAfter = loadAverage();
  return report;
}

// One line per measure of a side: min / median / max over the rounds.
inline void printSide(const char* side, const std::vector<std::map<std::string, double>>& runs,
                      const pairedReport& report) {
  if (runs.empty()) {
    return;
  }
  for (const auto& [key, value] : runs.front()) {
    const spread s = report.of(runs, key);
    std::printf("  %-8s %-24s min %10.3f   median %10.3f   max %10.3f\n", side, key.c_str(), s.min,
                s.median, s.max);
  }
}

// A check printed against its target: "<=" when the measure must not exceed it.
struct target {
  std::string label;
  double value = 0;  // the measured median
  double limit = 0;
};

// Prints the rounds, both sides, the ratio and the targets, and puts the medians into the
// benchmark's counters (a_<measure>, b_<measure>, ratio, ratio_min, ratio_max, load_avg).
inline void reportPairs(benchmark::State& state, const std::string& title, const char* nameA,
                        const char* nameB, const pairedReport& report,
                        const std::vector<target>& targets) {
  if (!report.error.empty()) {
    state.SkipWithError(report.error.c_str());
    return;
  }
  const spread ratio = spreadOf(report.ratios);
  std::printf("\n%s: %zu interleaved rounds (%s, %s), load average %.2f before, %.2f after\n",
              title.c_str(), report.ratios.size(), nameA, nameB, report.loadBefore,
              report.loadAfter);
  printSide(nameA, report.a, report);
  printSide(nameB, report.b, report);
  std::printf("  ratio    %-24s min %10.3f   median %10.3f   max %10.3f  (per-round ratios)\n",
              report.ratioName.c_str(), ratio.min, ratio.median, ratio.max);
  for (const target& t : targets) {
    std::printf("  target   %-40s %8.3f (target <= %.2f): %s\n", t.label.c_str(), t.value, t.limit,
                t.value <= t.limit ? "met" : "NOT met");
  }
  std::fflush(stdout);
  for (const auto& [key, value] : report.a.front()) {
    state.counters[std::string("a_") + key] = report.of(report.a, key).median;
  }
  for (const auto& [key, value] : report.b.front()) {
    state.counters[std::string("b_") + key] = report.of(report.b, key).median;
  }
  state.counters["ratio"] = ratio.median;
  state.counters["ratio_min"] = ratio.min;
  state.counters["ratio_max"] = ratio.max;
  state.counters["load_avg"] = report.loadAfter;
}

}  // namespace reelcraft::bench
