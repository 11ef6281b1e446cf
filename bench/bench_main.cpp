// Runs every benchmark, then prints the figures of this run as a table of times and of ratios,
// and how they stand against the targets.
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The console shows one line per benchmark (the median where it was repeated), and every
// figure is kept for the summary under the name it was registered with.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
  // Colour is used only on a terminal, so output sent to a pipe or file holds no escape codes.
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  // Keeps one run per benchmark, for the console and for the figures. With five repetitions, the
  // five runs and their other aggregates are passed over and the median alone is kept; a benchmark
  // run once has no aggregate, so its single run is taken.
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      shown.push_back(run);
      BenchFigure figure;
      // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
      // second: 2.5 ms becomes 2.5 / 1000 = 0.0025 s.
      figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& counter : run.counters) figure.counters[counter.first] = counter.second.value;
      // Seconds and Counter look figures up as name/count, such as "Refresh/1000", so a benchmark
      // must be registered under that whole string. A later run of the same name replaces the
      // earlier figure.
      BenchFigures()[run.run_name.function_name] = figure;
    }
    // A batch may hold no run worth keeping, for instance repetitions without their median.
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }
};

// Seconds per iteration of name at count events; NaN when it did not run or failed.
double Seconds(const std::string& name, int count) {
  std::string key = name + "/" + std::to_string(count);
  // The reporter stores a figure without asking whether the run failed, so the failures must be
  // looked at first.
  if (BenchFailures().count(key)) return NAN;
  auto found = BenchFigures().find(key);
  return found == BenchFigures().end() ? NAN : found->second.seconds;
}

// One counter of a benchmark at count events, in the unit the benchmark gave it; NaN when the
// figure or the counter is absent. It does not look at the failures: Value adds that check.
double Counter(const std::string& name, int count, const std::string& counter) {
  auto found = BenchFigures().find(name + "/" + std::to_string(count));
  if (found == BenchFigures().end()) return NAN;
  auto value = found->second.counters.find(counter);
  return value == found->second.counters.end() ? NAN : value->second;
}

// The unit follows the size of the time: 0.0025 becomes "2.50 ms" and 7200 becomes "2.0 h".
std::string TimeText(double seconds) {
  // Every comparison with NaN is false, so without this line a missing time would fall through to
  // the hours.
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

// A missing figure makes the ratio NaN and a floor of zero makes it infinite or NaN; both show as
// a dash.
std::string RatioText(double ratio) {
  if (std::isnan(ratio) || std::isinf(ratio)) return "-";
  char text[32];
  // Decimals are dropped from 100 up: 12.5 gives "12.50x", 250.4 gives "250x".
  std::snprintf(text, sizeof text, ratio < 100 ? "%.2fx" : "%.0fx", ratio);
  return text;
}

// A figure of a run: the time of name at count events, or one of its counters; NaN when it
// did not run or failed.
struct Measure {
  // The registered name without the "/count" part, which Seconds and Value append.
  std::string name;
  std::string counter;  // empty for the time
  double scale = 1;     // a counter in MB shown in MB
};

// Times and counters come out of one call, so the tables and the pairs below need not know which
// kind a measure is.
double Value(const Measure& measure, int count) {
  if (measure.counter.empty()) return Seconds(measure.name, count);
  if (BenchFailures().count(measure.name + "/" + std::to_string(count))) return NAN;
  double value = Counter(measure.name, count, measure.counter);
  // A counter of zero counts as not measured, which keeps it from becoming a zero floor in a
  // ratio. NaN fails the comparison too and stays NaN. A counter for which zero is a real result
  // has to be read with Counter.
  return value > 0 ? value * measure.scale : NAN;
}

// The sum of two figures, as a floor made of two parts.
double Sum(const Measure& a, const Measure& b, int count) { return Value(a, count) + Value(b, count); }

// Below 1 MB the figure is shown in kB of 1024 to the MB, so 0.5 gives "512.0 kB".
std::string MegabyteText(double megabytes) {
  if (std::isnan(megabytes)) return "-";
  char text[32];
  if (megabytes < 1)
    std::snprintf(text, sizeof text, "%.1f kB", megabytes * 1024);
  else
    std::snprintf(text, sizeof text, megabytes < 10 ? "%.2f MB" : "%.1f MB", megabytes);
  return text;
}

// The growth exponent between two sizes: log(ratio of the figures) / log(ratio of the sizes);
// 1 is linear, 2 quadratic, 0 flat.
std::string ExponentText(double smaller, double larger, int smallerCount, int largerCount) {
  // The logarithm needs positive figures, and a missing one has no growth to show.
  if (std::isnan(smaller) || std::isnan(larger) || smaller <= 0 || larger <= 0) return "-";
  char text[32];
  // From 2 ms at 1,000 events to 40 ms at 10,000 the exponent is log 20 / log 10 = 1.30. The cast
  // keeps the ratio of the sizes from being cut to a whole number.
  std::snprintf(text, sizeof text, "%.2f",
                std::log(larger / smaller) / std::log(static_cast<double>(largerCount) / smallerCount));
  return text;
}

// The widths are minimums: a longer title or cell is printed whole and pushes the rest of its row
// to the right.
void PrintRow(const std::string& title, const std::vector<std::string>& cells) {
  std::printf("%-50s", title.c_str());
  for (const std::string& cell : cells) std::printf("%15s", cell.c_str());
  std::printf("\n");
}

// Sets one column per entry of kEventCounts; the rows under it line up because they build their
// cells by walking the same array.
void PrintHeading(const std::string& title) {
  std::vector<std::string> cells;
  for (int count : kEventCounts) cells.push_back(std::to_string(count) + " events");
  std::printf("\n");
  PrintRow(title, cells);
}

// A size that was not run or failed still gets its cell, a dash, so the later columns keep their
// places.
void PrintTimes(const std::string& title, const std::string& name) {
  std::vector<std::string> cells;
  for (int count : kEventCounts) cells.push_back(TimeText(Seconds(name, count)));
  PrintRow(title, cells);
}

// A missing figure on either side carries through the division as NaN and prints as a dash.
void PrintRatios(const std::string& title, const std::string& slower, const std::string& faster) {
  std::vector<std::string> cells;
  for (int count : kEventCounts) cells.push_back(RatioText(Seconds(slower, count) / Seconds(faster, count)));
  PrintRow(title, cells);
}

// The parse-per-read refresh is not run at 10,000 events (hours); its time is about its
// reads, ten times those at 1,000 events, each a whole parse.
double EstimatedBaselineRefresh10000() {
  // With 5,000 parses at 1,000 events and a floor of 0.01 s at 10,000, the estimate is 5,000 * 10
  // * 0.01 = 500 s. It is NaN when either figure is missing.
  return Counter("RefreshBaseline", 1000, "parses") * 10 * Seconds("Floor", 10000);
}

// The caller decides met, since some targets are upper limits and others lower ones. NaN is tested
// first because a comparison with it is false, which would otherwise read as a missed target.
void PrintTarget(const std::string& what, double value, bool met, const std::string& shown) {
  std::string verdict = std::isnan(value) ? "not measured" : met ? "met" : "NOT met";
  std::printf("  %-70s %10s  %s\n", what.c_str(), shown.c_str(), verdict.c_str());
}

// An empty counter selects the time. StartUp and BareStartUp each serve two measures here, their
// time and their rss_MB counter, so one failure removes both.
const Measure kRewrite{"AtomicRewrite", "", 1};
const Measure kReadSplit{"ReadSplit", "", 1};
const Measure kEditorOk{"EditorOk", "", 1};
const Measure kStatusWrite{"StatusWrite", "", 1};
const Measure kRefresh{"Refresh", "", 1};
const Measure kStartUp{"StartUp", "", 1};
const Measure kBareStartUp{"BareStartUp", "", 1};
const Measure kResident{"StartUp", "rss_MB", 1};
const Measure kBareResident{"BareStartUp", "rss_MB", 1};
const Measure kKeptParse{"ParseMemory", "kept_MB", 1};
const Measure kFileSize{"ParseMemory", "file_MB", 1};

// A measure and its floor at every size: the ratio, and the growth exponents of both.
struct Pair {
  // The text before " /" names the measure alone; the growth table cuts the title there.
  std::string title;
  // Both functions take a number of events and may return NaN.
  std::function<double(int)> measure;
  std::function<double(int)> floor;
};

// The order is part of the contract: the limits in PrintSummary refer to these entries by
// position, so a pair put in the middle would shift the targets after it.
std::vector<Pair> Pairs() {
  // The measure is captured by value, so each returned function carries its own copy.
  auto of = [](const Measure& m) { return [m](int count) { return Value(m, count); }; };
  return {
      {"editor OK + refresh / (rewrite + read and split)", of(kEditorOk),
       [](int count) { return Sum(kRewrite, kReadSplit, count); }},
      {"status write / one atomic rewrite", of(kStatusWrite), of(kRewrite)},
      {"refresh / one plain read and split", of(kRefresh), of(kReadSplit)},
      {"start to first list / bare Qt list", of(kStartUp), of(kBareStartUp)},
      {"resident memory at idle / bare Qt list", of(kResident), of(kBareResident)},
      {"kept parse / file size", of(kKeptParse), of(kFileSize)},
  };
}

// Prints the raw figures with their floors, then the ratios, then the growth from size to size. It
// only reads the collected figures, so it has to follow the benchmark run.
void PrintSideBySide() {
  std::printf("\n== Side by side with the floors, measured in the same run ==\n");
  PrintHeading("Measure and its floor");
  PrintTimes("one atomic rewrite (write, fsync, rename)", "AtomicRewrite");
  PrintTimes("one plain read and split into pairs", "ReadSplit");
  {
    // The floor of an editor's OK has two parts measured separately; if one is missing the sum is
    // NaN and the cell a dash.
    std::vector<std::string> cells;
    for (int count : kEventCounts) cells.push_back(TimeText(Sum(kRewrite, kReadSplit, count)));
    PrintRow("  rewrite + read and split", cells);
  }
  PrintTimes("editor OK + refresh", "EditorOk");
  PrintTimes("status write", "StatusWrite");
  PrintTimes("refresh", "Refresh");
  PrintTimes("start to first list", "StartUp");
  PrintTimes("  bare Qt list of as many lines", "BareStartUp");
  for (const auto& row : {std::make_pair("resident memory at idle", kResident),
                          std::make_pair("  bare Qt list of as many lines", kBareResident),
                          std::make_pair("kept parse (heap)", kKeptParse), std::make_pair("  file size", kFileSize)}) {
    std::vector<std::string> cells;
    for (int count : kEventCounts) cells.push_back(MegabyteText(Value(row.second, count)));
    PrintRow(row.first, cells);
  }

  // Each command's median, then the median of its floor's runs.
  for (const char* name : {"CommandList", "CommandNext", "CommandAdd"}) {
    std::vector<std::string> times, floors;
    for (int count : kEventCounts) {
      // The command counters are in milliseconds and TimeText takes seconds: 12 becomes 0.012 and
      // prints as "12.00 ms".
      times.push_back(TimeText(Counter(name, count, "median_ms") / 1000));
      floors.push_back(TimeText(Counter(name, count, "floor_ms") / 1000));
    }
    // The std::string makes this a comparison of text; two plain char pointers would be compared
    // by address.
    const std::string command = name == std::string("CommandList")   ? "--list"
                                : name == std::string("CommandNext") ? "--next"
                                                                     : "--add";
    PrintRow("scheduler " + command, times);
    // --add writes the file, so its floor is a rewrite plus a bare start, where the two reading
    // commands are held against reading the file.
    PrintRow(command == "--add" ? "  one atomic rewrite + bare Qt Core start" : "  cat SCHEDULE.INI | wc -l", floors);
  }

  PrintHeading("Ratio to the floor");
  for (const Pair& pair : Pairs()) {
    std::vector<std::string> cells;
    for (int count : kEventCounts) cells.push_back(RatioText(pair.measure(count) / pair.floor(count)));
    PrintRow(pair.title, cells);
  }

  // The command line's ratios are the medians of the pairs run in turn, with their spread.
  for (const auto& row : {std::make_pair("start to first list / bare Qt list, in turn", "StartUpPair"),
                          std::make_pair("--list / cat | wc -l (median, least-most)", "CommandList"),
                          std::make_pair("--next / cat | wc -l (median, least-most)", "CommandNext"),
                          std::make_pair("--add / (rewrite + bare Qt Core start)", "CommandAdd")}) {
    std::vector<std::string> cells;
    // The ratio is taken as the benchmark recorded it, not worked out from the medians above, and
    // the two can differ: runs of 2/1, 3/3 and 8/2 have a median ratio of 2, while their medians
    // give 3 / 2 = 1.5.
    for (int count : kEventCounts) cells.push_back(RatioText(Counter(row.second, count, "ratio")));
    PrintRow(row.first, cells);
    // The same vector serves the second row; left filled, it would print the medians again ahead
    // of the spread.
    cells.clear();
    for (int count : kEventCounts)
      cells.push_back(RatioText(Counter(row.second, count, "ratio_min")) + "-" +
                      RatioText(Counter(row.second, count, "ratio_max")));
    // The untitled row holds the least and greatest ratio under each median, such as
    // "1.10x-1.45x".
    PrintRow("", cells);
  }

  std::printf("\n");
  std::vector<std::string> steps;
  // Starts at the second size, since each step needs a smaller neighbour; the five sizes give four
  // columns, "10->100" first.
  for (std::size_t i = 1; i < std::size(kEventCounts); ++i)
    steps.push_back(std::to_string(kEventCounts[i - 1]) + "->" + std::to_string(kEventCounts[i]));
  PrintRow("Growth exponent (measure | floor)", steps);
  for (const Pair& pair : Pairs()) {
    std::vector<std::string> cells;
    for (std::size_t i = 1; i < std::size(kEventCounts); ++i) {
      int a = kEventCounts[i - 1], b = kEventCounts[i];
      // Each cell sets the measure's exponent beside its floor's, so growth that the floor shares
      // can be told from growth of the program's own.
      cells.push_back(ExponentText(pair.measure(a), pair.measure(b), a, b) + " | " +
                      ExponentText(pair.floor(a), pair.floor(b), a, b));
    }
    PrintRow(pair.title.substr(0, pair.title.find(" /")), cells);
  }
}

// Turns the figures into the tables and then the verdicts on the targets. A run narrowed to a few
// benchmarks still prints every table, with dashes and "not measured" where figures are missing.
void PrintSummary() {
  if (BenchFigures().empty() && BenchFailures().empty()) return;  // nothing ran (a listing)
  std::printf("\n== Summary: real time per walk ==\n");
  PrintHeading("Walk (kept parse / parse per read)");
  PrintTimes("floor: one read and parse of the file", "Floor");
  PrintTimes("  ProfileFile::Load alone", "LoadLines");
  PrintTimes("  the same in untouched memory", "ParseFirst");
  PrintTimes("  the same in one part, on one thread", "ParseFirstAtOneGo");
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
    // NaN has to be caught before the cast, because converting it to an integer is undefined.
    reads.push_back(std::isnan(parses) ? "-" : std::to_string(static_cast<long>(parses)));
  }
  PrintRow("file reads per refresh", reads);
  // The smallest size has nothing to be compared with, so its column is filled by hand to keep the
  // others under their headings.
  std::vector<std::string> growth{"-"};
  for (std::size_t i = 1; i < std::size(kEventCounts); ++i)
    growth.push_back(RatioText(Seconds("Refresh", kEventCounts[i]) / Seconds("Refresh", kEventCounts[i - 1])));
  PrintRow("refresh growth from 10 times fewer", growth);
  // Built from the baseline at 1,000 events and the floor at 10,000; if either was left out of the
  // run, the line shows dashes.
  double estimate = EstimatedBaselineRefresh10000();
  std::printf("parse-per-read refresh at 10,000 events is not run; estimated %s (%s the kept-parse refresh)\n",
              TimeText(estimate).c_str(), RatioText(estimate / Seconds("Refresh", 10000)).c_str());

  PrintSideBySide();

  std::printf("\n== Targets ==\n");
  // If either figure is missing, toFloor is NaN and the comparison false, which PrintTarget
  // reports as not measured.
  double toFloor = Seconds("Refresh", 10000) / Seconds("Floor", 10000);
  PrintTarget("refresh of 10,000 events at most 3 x the floor", toFloor, toFloor <= 3, RatioText(toFloor));
  double tenfold = Seconds("Refresh", 10000) / Seconds("Refresh", 1000);
  PrintTarget("refresh from 1,000 to 10,000 events grows at most 11-fold", tenfold, tenfold <= 11, RatioText(tenfold));
  const std::vector<Pair> pairs = Pairs();
  // A target on one pair at one size: measure over floor may be at most this much, the limit
  // itself included.
  struct Limit {
    // The position in Pairs(), counted from 0.
    std::size_t pair;
    int count;
    double most;
    const char* what;
  };
  // The number in each text is only words; the verdict uses the third field, so both must be
  // changed together. {4, 10000, 1.3} holds the resident memory at 10,000 events to 1.3 times its
  // floor.
  const Limit limits[] = {
      {0, 10000, 3, "editor OK + refresh at most 3 x (rewrite + read and split)"},
      {1, 10000, 2, "status write at most 2 x one atomic rewrite"},
      {2, 10000, 3, "refresh at most 3 x one plain read and split"},
      {3, 10000, 3, "start to first list at most 3 x the bare Qt list"},
      {3, 100000, 5, "start to first list at 100,000 events at most 5 x the bare Qt list"},
      {4, 10000, 1.3, "resident memory at idle at most 1.3 x the bare Qt list"},
      {5, 10000, 3, "kept parse at most 3 x the file's size"},
  };
  for (const Limit& limit : limits) {
    double ratio = pairs[limit.pair].measure(limit.count) / pairs[limit.pair].floor(limit.count);
    PrintTarget(limit.what, ratio, ratio <= limit.most, RatioText(ratio));
  }
  for (const auto& target :
       {std::make_tuple("StartUpPair", 10000, "start (in turn with the bare list) at most 1.5 x it at 10,000 events"),
        std::make_tuple("StartUpPair", 100000, "start (in turn with the bare list) at most 1.5 x it at 100,000 events"),
        std::make_tuple("CommandList", 10000, "--list at most 3 x cat | wc -l at 10,000 events"),
        std::make_tuple("CommandList", 100000, "--list at most 3 x cat | wc -l at 100,000 events"),
        std::make_tuple("CommandNext", 10000, "--next at most 3 x cat | wc -l at 10,000 events"),
        std::make_tuple("CommandNext", 100000, "--next at most 3 x cat | wc -l at 100,000 events"),
        std::make_tuple("CommandAdd", 10000, "--add at most 3 x (rewrite + bare Qt Core start)"),
        std::make_tuple("CommandAdd", 100000, "--add at 100,000 events at most 3 x (rewrite + bare Qt Core start)")}) {
    // These targets judge the recorded ratio counter, the same number the tables above show for
    // the pairs run in turn.
    const double ratio = Counter(std::get<0>(target), std::get<1>(target), "ratio");
    // The limit is chosen by benchmark name, apart from the text in the list, so a new entry gets
    // 3 unless it is named here.
    const double most = std::string(std::get<0>(target)) == "StartUpPair" ? 1.5 : 3;
    PrintTarget(std::get<2>(target), ratio, ratio <= most, RatioText(ratio));
  }
  // Here larger is better, so the test is at least 100. It is made at 1,000 events because the
  // parse-per-read refresh has no measured time at 10,000.
  double speedup = Seconds("RefreshBaseline", 1000) / Seconds("Refresh", 1000);
  PrintTarget("refresh at 1,000 events at least 100 x faster than parse per read", speedup, speedup >= 100,
              RatioText(speedup));
  // Zero is the result hoped for here, so the counter is read with Counter; Value would turn zero
  // into NaN and the target would read as not measured.
  double tickParses = Counter("TickScan", 10000, "parses");
  PrintTarget("TickScan with nothing due reads no file (parses per call)", tickParses, tickParses == 0,
              std::isnan(tickParses) ? "-" : std::to_string(std::lround(tickParses)));
  std::printf("  (system calls of TickScan and the idle wake-ups: scripts/bench.sh measures them with strace)\n");

  // Gives the reason behind dashes that come from a failed benchmark; one that was filtered out of
  // the run is not listed.
  if (!BenchFailures().empty()) {
    std::printf("\n== Not measured ==\n");
    for (const auto& failure : BenchFailures())
      std::printf("  %s: %s\n", failure.first.c_str(), failure.second.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The editor's benchmark runs the real main window: offscreen, unless told otherwise.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Registration comes before the run, since the library runs only what it has been told of by
  // then.
  RegisterWalkBenchmarks();
  RegisterSideBySideBenchmarks();
  RegisterStartUpBenchmarks();
  RegisterCommandLineBenchmarks();
  RegisterMemoryBenchmarks();
  // Takes the library's own flags out of argv, so whatever is left besides the program's name is a
  // mistake and ends the program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Qt is shown the program's name alone. QApplication keeps a reference to this count, so it must
  // be declared before the application and outlive it.
  int qtArgc = 1;
  QApplication qtApp(qtArgc, argv);
  // Must be the reporter handed to the run: it is what fills the figures that PrintSummary reads
  // afterwards.
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary();
  // A missed target or a failed benchmark shows in the summary only and does not change the exit
  // status.
  return 0;
}
