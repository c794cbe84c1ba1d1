#include "archiving/transfer_reporter.h"

#include <cinttypes>

#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;

// In units of 2^20 bits per second.
double Rate(std::uint64_t bytes, std::int64_t milliseconds) {
  if (milliseconds == 0) return 0;
  return static_cast<double>(bytes) * 8 / (static_cast<double>(milliseconds) / 1000) / (1 << 20);
}

}  // namespace

void TransferReporter::operator()(const Transfer& transfer, Transfer::Event event) const {
  if (event == Transfer::Event::kNewStatus) {
    OnTransferStatus(transfer);
  } else if (event == Transfer::Event::kFailure) {
    OnTransferError();
  } else if (transfer.IsDownload()) {
    OnDownloadProgress();
  } else {
    OnUploadProgress();
  }
}

void TransferReporter::OnTransferStatus(const Transfer& transfer) const {
  const Transfer::State state = transfer.GetState();
  LogExceptions("S3 transfer", [&] {
    if (state.status == IResult::kCompleted) OnCompleted(transfer, state.bytes_total);
    CallBack(kStatus);
  });
  if (state.HasEnded()) result->Signal();
}

void TransferReporter::OnCompleted(const Transfer& transfer, std::uint64_t size) const {
  const Transfer::Plan& plan = transfer.GetPlan();
  result->SetCompletionTime(clock.Steady());
  if (cache && transfer.IsDownload()) {
    cache->Add({.path = plan.local_path,
                .name = IScanner::Path(plan.local_path).filename(),
                .size = size,
                .mtime = EpochSeconds(clock.Wall())},
               plan.range ? plan.range->offset : 0);
  }
  Log(LogLevel::kTrace, "[%s] %s key=%s complete @ %0.2f Mbps size=%" PRIu64, full_name.c_str(),
      transfer.IsDownload() ? "DownloadFile" : "UploadFile", plan.key.c_str(),
      Rate(size, result->GetElapsedMs()), size);
}

void TransferReporter::CallBack(const char* kind) const {
  if (callback && !scanner_life.expired()) callback(scanner, result, {{kResult, kind}});
}

}  // namespace qo::archiving
