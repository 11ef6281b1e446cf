// What the benchmark programs share: the sizes, a scratch folder, and the figures of a run,
// collected for the summary.
#pragma once

#include <map>
#include <string>

// The numbers of events every walk is measured at.
constexpr int kEventCounts[] = {10, 100, 1000, 10000, 100000};

// Runs of a benchmark at count events: the short ones are repeated and judged by their median,
// the long ones at the largest sizes run fewer times so that a whole run ends in reasonable time.
int RepetitionsAt(int count);

// A fresh folder under the temporary directory, removed with its contents when the object goes.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// One finished benchmark: seconds of real time per iteration and its counters.
struct BenchFigure {
  double seconds = 0;
  std::map<std::string, double> counters;
};

// Filled by the reporter as the benchmarks finish, read by the summary.
std::map<std::string, BenchFigure>& BenchFigures();
// Why a benchmark gave no figure, by name (set where a benchmark skips with an error).
std::map<std::string, std::string>& BenchFailures();

// Registration of the benchmarks of each file.
void RegisterWalkBenchmarks();
void RegisterStartUpBenchmarks();
void RegisterCommandLineBenchmarks();
void RegisterSideBySideBenchmarks();
void RegisterMemoryBenchmarks();

// The resident memory (VmRSS) of process pid in bytes; 0 when it cannot be read.
double ResidentBytes(int pid);
