/*
 * Declares the benchmark suites, each a function from a scratch directory to a list of results,
 * and ties each to a name in kSuites; a new suite needs a declaration and a row there.
 */
#pragma once

#include "bench/bench.h"

namespace brask::tovak::bench {

struct NamedSuite {
  const char* name;
  Suite run;
};

std::vector<Result> Container(const std::filesystem::path& scratch);
std::vector<Result> Recorder(const std::filesystem::path& scratch);
std::vector<Result> Retention(const std::filesystem::path& scratch);
std::vector<Result> S3(const std::filesystem::path& scratch);
std::vector<Result> Search(const std::filesystem::path& scratch);

inline const std::vector<NamedSuite> kSuites = {
    {"container", Container}, {"recorder", Recorder}, {"retention", Retention}, {"s3", S3},
    {"search", Search},
};

}  // namespace brask::tovak::bench
