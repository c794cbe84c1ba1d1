#pragma once

#include <memory>
#include <string>

#include "archiving/aws_result.h"
#include "archiving/cache.h"
#include "archiving/scanner.h"

namespace qo::archiving {

// The Observer of one transfer: tells the cache, the log, the scanner's callback and, last, the
// waiter. It never owns the scanner, so that the transfer thread is not the one to destroy it, and
// it needs nothing of it, in case a callback does so after all.
struct TransferReporter {
  void operator()(const Transfer& transfer, Transfer::Event event) const;

  void OnTransferStatus(const Transfer& transfer) const;
  void OnUploadProgress() const { CallBack(kProgress); }
  void OnDownloadProgress() const { CallBack(kProgress); }
  void OnTransferError() const { CallBack(kError); }

  void OnCompleted(const Transfer& transfer, std::uint64_t size) const;
  // A scanner that is being destroyed calls back no more.
  void CallBack(const char* kind) const;

  std::shared_ptr<AwsResult> result;
  std::string full_name;
  std::shared_ptr<ICache> cache;
  const brask::tovak::Clock& clock;
  ScannerCallback callback;
  const IScanner* scanner;
  std::weak_ptr<const IScanner> scanner_life;
};

}  // namespace qo::archiving
