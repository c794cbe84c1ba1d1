/*
 * Runs the chosen suites one after another, prints a row for each result and turns the outcome
 * into an exit status. Main resolves the suite names before the first suite starts; Run then gives
 * each suite a fresh working directory and removes it afterwards. The status is 0 when every
 * target was met, 1 when one was missed, and 2 for wrong usage or an exception.
 */
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "bench/suites.h"

namespace brask::tovak::bench {
namespace {

namespace fs = std::filesystem;

// Answers whether the target was met.
bool Print(const Result& result) {
  const bool at_least = result.bound == Result::Bound::kAtLeast;
  const bool met = at_least ? result.value >= result.target : result.value <= result.target;
  std::printf("%-58s %6.2f  %s %5.2f  %-6s  %s\n", result.workload.c_str(), result.value,
              at_least ? ">=" : "<=", result.target, met ? "met" : "MISSED", result.detail.c_str());
  std::fflush(stdout);
  return met;
}

bool Run(const NamedSuite& suite, const fs::path& directory) {
  const fs::path scratch = directory / (std::string("tovak-bench-") + suite.name);
  // create_directories answers false for a directory that already exists, so the remove_all below
  // is not reached for one that this run did not create.
  Require(fs::create_directories(scratch), "no " + scratch.string() + " yet");
  fs::current_path(scratch);
  bool all_met = true;
  // &= does not short-circuit, so the rows after a missed target are still printed.
  for (const Result& result : suite.run(scratch)) all_met &= Print(result);
  fs::current_path(directory);
  fs::remove_all(scratch);
  return all_met;
}

int Usage() {
  std::fprintf(stderr, "usage: tovak-bench DIRECTORY [SUITE...]\nsuites:");
  for (const NamedSuite& suite : kSuites) std::fprintf(stderr, " %s", suite.name);
  std::fprintf(stderr, "\n");
  return 2;
}

int Main(const std::vector<std::string_view>& arguments) {
  if (arguments.empty() || arguments[0].starts_with('-')) return Usage();
  std::vector<NamedSuite> chosen = arguments.size() == 1 ? kSuites : std::vector<NamedSuite>{};
  for (std::size_t n = 1; n < arguments.size(); ++n) {
    const auto suite = std::ranges::find(kSuites, arguments[n], &NamedSuite::name);
    if (suite == kSuites.end()) return Usage();
    chosen.push_back(*suite);
  }

  // Run changes the working directory, from where a relative path would no longer lead back.
  const fs::path directory = fs::absolute(arguments[0]);
  std::printf("%-58s %6s  %8s\n", "workload", "result", "target");
  bool all_met = true;
  for (const NamedSuite& suite : chosen) all_met &= Run(suite, directory);
  return all_met ? 0 : 1;
}

}  // namespace
}  // namespace brask::tovak::bench

int main(int argc, char** argv) try {
  return brask::tovak::bench::Main({argv + 1, argv + argc});
} catch (const std::exception& error) {
  std::fprintf(stderr, "tovak-bench: %s\n", error.what());
  return 2;
}
