// Runs every benchmark, then prints the figures of this run as a table of times and of ratios,
// and how they stand against the targets.
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The console shows one line per benchmark (the median where it was repeated), and every
// figure is kept for the summary under the name it was registered with.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      shown.push_back(run);
      BenchFigure figure;
      figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& counter : run.counters) figure.counters[counter.first] = counter.second.value;
      BenchFigures()[run.run_name.function_name] = figure;
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }
};

// Seconds per iteration of name at count events; NaN when it did not run or failed.
double Seconds(const std::string& name, int count) {
  std::string key = name + "/" + std::to_string(count);
  if (BenchFailures().count(key)) return NAN;
  auto found = BenchFigures().find(key);
  return found == BenchFigures().end() ? NAN : found->second.seconds;
}

double Counter(const std::string& name, int count, const std::string& counter) {
  auto found = BenchFigures().find(name + "/" + std::to_string(count));
  if (found == BenchFigures().end()) return NAN;
  auto value = found->second.counters.find(counter);
  return value == found->second.counters.end() ? NAN : value->second;
}

std::string TimeText(double seconds) {
  if (std::isnan(seconds)) return "-";
  char text[32];
  if (seconds < 1e-6)
    std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
  else if (seconds < 1e-3)
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  else if (seconds < 1)
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else if (seconds < 3600)
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  else
    std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
  return text;
}

std::string RatioText(double ratio) {
  if (std::isnan(ratio) || std::isinf(ratio)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, ratio < 100 ? "%.2fx" : "%.0fx", ratio);
  return text;
}

void PrintRow(const std::string& title, const std::vector<std::string>& cells) {
  std::printf("%-40s", title.c_str());
  for (const std::string& cell : cells) std::printf("%15s", cell.c_str());
  std::printf("\n");
}

void PrintHeading(const std::string& title) {
  std::vector<std::string> cells;
  for (int count : kEventCounts) cells.push_back(std::to_string(count) + " events");
  std::printf("\n");
  PrintRow(title, cells);
}

void PrintTimes(const std::string& title, const std::string& name) {
  std::vector<std::string> cells;
  for (int count : kEventCounts) cells.push_back(TimeText(Seconds(name, count)));
  PrintRow(title, cells);
}

void PrintRatios(const std::string& title, const std::string& slower, const std::string& faster) {
  std::vector<std::string> cells;
  for (int count : kEventCounts) cells.push_back(RatioText(Seconds(slower, count) / Seconds(faster, count)));
  PrintRow(title, cells);
}

// The parse-per-read refresh is not run at 10,000 events (hours); its time is about its
// reads, ten times those at 1,000 events, each a whole parse.
double EstimatedBaselineRefresh10000() {
  return Counter("RefreshBaseline", 1000, "parses") * 10 * Seconds("Floor", 10000);
}

void PrintTarget(const std::string& what, double value, bool met, const std::string& shown) {
  std::string verdict = std::isnan(value) ? "not measured" : met ? "met" : "NOT met";
  std::printf("  %-62s %12s  %s\n", what.c_str(), shown.c_str(), verdict.c_str());
}

void PrintSummary() {
  if (BenchFigures().empty() && BenchFailures().empty()) return;  // nothing ran (a listing)
  std::printf("\n== Summary: real time per walk ==\n");
  PrintHeading("Walk (kept parse / parse per read)");
  PrintTimes("floor: one read and parse of the file", "Floor");
  PrintTimes("  its lines only, no index", "LoadLines");
  PrintTimes("refresh: next moments + list lines", "Refresh");
  PrintTimes("  parse per read", "RefreshBaseline");
  PrintTimes("dispatch, one due event", "Dispatch");
  PrintTimes("  parse per read", "DispatchBaseline");
  PrintTimes("expiry sweep, nothing expires", "Expiry");
  PrintTimes("  parse per read", "ExpiryBaseline");
  PrintTimes("TickScan, nothing due", "TickScan");
  PrintTimes("  parse per read", "TickScanBaseline");
  PrintTimes("start of the program to its first list", "StartUp");

  PrintHeading("Ratios");
  PrintRatios("refresh / floor", "Refresh", "Floor");
  PrintRatios("dispatch / floor", "Dispatch", "Floor");
  PrintRatios("expiry / floor", "Expiry", "Floor");
  PrintRatios("parse-per-read refresh / refresh", "RefreshBaseline", "Refresh");
  PrintRatios("parse-per-read dispatch / dispatch", "DispatchBaseline", "Dispatch");
  PrintRatios("parse-per-read expiry / expiry", "ExpiryBaseline", "Expiry");
  PrintRatios("start to first list / refresh", "StartUp", "Refresh");
  std::vector<std::string> reads;
  for (int count : kEventCounts) {
    double parses = Counter("RefreshBaseline", count, "parses");
    reads.push_back(std::isnan(parses) ? "-" : std::to_string(static_cast<long>(parses)));
  }
  PrintRow("file reads per refresh", reads);
  std::vector<std::string> growth{"-"};
  for (std::size_t i = 1; i < std::size(kEventCounts); ++i)
    growth.push_back(RatioText(Seconds("Refresh", kEventCounts[i]) / Seconds("Refresh", kEventCounts[i - 1])));
  PrintRow("refresh growth from 10 times fewer", growth);
  double estimate = EstimatedBaselineRefresh10000();
  std::printf("parse-per-read refresh at 10,000 events is not run; estimated %s (%s the kept-parse refresh)\n",
              TimeText(estimate).c_str(), RatioText(estimate / Seconds("Refresh", 10000)).c_str());

  std::printf("\n== Targets ==\n");
  double toFloor = Seconds("Refresh", 10000) / Seconds("Floor", 10000);
  PrintTarget("refresh of 10,000 events at most 3 x the floor", toFloor, toFloor <= 3, RatioText(toFloor));
  double tenfold = Seconds("Refresh", 10000) / Seconds("Refresh", 1000);
  PrintTarget("refresh from 1,000 to 10,000 events grows at most 12-fold", tenfold, tenfold <= 12,
              RatioText(tenfold));
  double speedup = Seconds("RefreshBaseline", 1000) / Seconds("Refresh", 1000);
  PrintTarget("refresh at 1,000 events at least 100 x faster than parse per read", speedup, speedup >= 100,
              RatioText(speedup));
  double tickParses = Counter("TickScan", 10000, "parses");
  PrintTarget("TickScan with nothing due reads no file (parses per call)", tickParses, tickParses == 0,
              std::isnan(tickParses) ? "-" : std::to_string(std::lround(tickParses)));
  std::printf("  (system calls of TickScan and the idle wake-ups: scripts/bench.sh measures them with strace)\n");

  if (!BenchFailures().empty()) {
    std::printf("\n== Not measured ==\n");
    for (const auto& failure : BenchFailures()) std::printf("  %s: %s\n", failure.first.c_str(), failure.second.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterWalkBenchmarks();
  RegisterStartUpBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
