/*
 * Gives each test an empty mirror, the service and a scanner built from `properties`. SetUp skips
 * the test where the service is not running. Otherwise the service comes first, since Prepare may
 * draw on it for `properties`, and Connect builds the scanner from them last. A test that changes
 * `properties` or wants a callback calls Connect again, which replaces the scanner and drops the
 * log so far.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "archiving/aws_scanner.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/s3_bucket.h"

namespace qo::archiving {

// An empty mirror and a scanner for it.
class S3Fixture : public testing::Test {
 protected:
  void SetUp() override {
    if (!brask::tovak::S3Service::IsRunning()) GTEST_SKIP() << brask::tovak::S3Service::kMissing;
    service.emplace();
    Prepare();
    Connect();
  }

  // Fills in `properties`.
  virtual void Prepare() = 0;

  void Connect(const ScannerCallback& callback = {}) {
    scanner = std::make_shared<AwsScanner>(properties, callback, clock, patience);
    TakeLog();
  }

  static IResult::Status Wait(const std::shared_ptr<IResult>& result) {
    EXPECT_TRUE(result->WaitUntilFinished());
    return result->GetStatus();
  }

  std::shared_ptr<IResult> Download(const std::string& key, std::uint64_t offset = 0,
                                    std::uint64_t size = 0) {
    return scanner->Download(mirror / key, mirror / key, offset, size);
  }

  // Without the "[address] " that opens each line.
  std::vector<std::string> TakeLog() {
    const std::string name = '[' + properties[kFullName] + "] ";
    std::vector<std::string> lines = log.Take();
    // A line without the prefix makes `find` return npos and `erase` throw, which fails the test.
    for (std::string& line : lines) line.erase(line.find(name), name.size());
    return lines;
  }

  brask::tovak::TempDir mirror;
  brask::tovak::ManualClock clock;
  brask::tovak::LogCapture log;
  std::optional<brask::tovak::S3Service> service;
  PropertyMap properties;
  s3::Patience patience = brask::tovak::kTestPatience;
  std::shared_ptr<AwsScanner> scanner;
  std::string err;
};

}  // namespace qo::archiving
