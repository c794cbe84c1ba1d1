// The operations of AwsScanner that move files.

#include <cinttypes>

#include "archiving/aws_result.h"
#include "archiving/aws_scanner.h"
#include "archiving/download.h"
#include "archiving/local_disk_scanner.h"
#include "archiving/transfer_reporter.h"
#include "archiving/upload.h"
#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;
using Path = IScanner::Path;

// Local names come from the service's listings. One with backslashes must not climb out of its
// directory when they turn into separators.
std::string ConvertLocalPath(const Path& local) {
  const Path converted = IScanner::ConvertPath(local);
  // Whole path components are compared, not text. The name "a\..\b" is one component with no step
  // up, but converted to a/../b it has one, so it is refused. A ".." that the caller wrote with
  // real separators counts on both sides and passes.
  const auto steps_up = [](const Path& path) { return std::count(path.begin(), path.end(), ".."); };
  if (steps_up(converted) != steps_up(local)) {
    throw std::invalid_argument("the name leads out of its directory");
  }
  return converted;
}

void CreateParentDirectory(const Path& local) {
  std::string ignored;  // The download will fail with the cause.
  CLocalDiskScanner().CreateDirectories(local.parent_path(), ignored, false);
}

// A null `earlier`, a result of another kind and a transfer of the other direction all end in the
// same exception. Both retry methods call this from the lambda they give to Launch, so it is
// thrown inside Guard.
std::shared_ptr<Transfer> TransferToRetry(const std::shared_ptr<IResult>& earlier, bool download) {
  const auto result = std::dynamic_pointer_cast<AwsResult>(earlier);
  auto transfer = result ? result->GetHandle() : nullptr;
  if (!transfer || transfer->IsDownload() != download) {
    throw std::invalid_argument("the result holds no such transfer");
  }
  return transfer;
}

}  // namespace

std::shared_ptr<IResult> AwsScanner::Download(const Path& remote, const Path& local,
                                              std::uint64_t offset, std::uint64_t size) {
  return Launch("Download", [&] {
    Transfer::Plan plan{NewTransferId(), GetKey(remote), ConvertLocalPath(local)};
    // Zero for both means the whole object, and the plan's range stays unset. An offset of 100
    // with size 0 does become a range, which the DownloadTransfer constructor then refuses as
    // empty.
    if (offset == 0 && size == 0) {
      Log(LogLevel::kTrace, "[%s] Download remote=%s local=%s", Name(), plan.key.c_str(),
          plan.local_path.c_str());
    } else {
      plan.range = {offset, size};
      Log(LogLevel::kTrace, "[%s] Download remote=%s local=%s offset=%" PRIu64 " size=%" PRIu64,
          Name(), plan.key.c_str(), plan.local_path.c_str(), offset, size);
    }
    CreateParentDirectory(local);
    return std::make_shared<DownloadTransfer>(std::move(plan));
  });
}

std::shared_ptr<IResult> AwsScanner::Upload(const Path& local, const Path& remote,
                                            const PropertyMap& metadata) {
  return Launch("Upload", [&] {
    std::string key = GetKey(remote);
    // With suppression on, an upload under a working name goes straight to its final name. The
    // path as the caller gave it is remembered first, since the plan carries only the final key.
    if (SuppressesWorkingFiles() && WorkingUploads::FinalName(key) != key) {
      working_uploads_.Remember(remote);
      key = WorkingUploads::FinalName(key);
    }
    const Transfer::Plan plan{NewTransferId(), key, ConvertPath(local)};
    auto upload = std::make_shared<UploadTransfer>(plan, metadata);
    Log(LogLevel::kTrace, "[%s] Upload old=%s new=%s size=%" PRIu64, Name(),
        plan.local_path.c_str(), key.c_str(), upload->GetState().bytes_total);
    return upload;
  });
}

std::shared_ptr<IResult> AwsScanner::RetryDownload(const std::shared_ptr<IResult>& earlier) {
  return Launch("RetryDownload", [&] {
    // The retry takes over the whole plan, id and converted local path included, and starts again
    // from nothing. The plan still holds the range first asked for, even if the earlier transfer
    // had moved on to fetching the file header.
    const Transfer::Plan plan = TransferToRetry(earlier, true)->GetPlan();
    Log(LogLevel::kTrace, "[%s] RetryDownload Id=%s", Name(), plan.id.c_str());
    return std::make_shared<DownloadTransfer>(plan);
  });
}

std::shared_ptr<IResult> AwsScanner::RetryUpload(const std::shared_ptr<IResult>& earlier) {
  return Launch("RetryUpload", [&] {
    const auto upload = TransferToRetry(earlier, false);
    Log(LogLevel::kTrace, "[%s] RetryUpload local=%s", Name(),
        upload->GetPlan().local_path.c_str());
    return std::make_shared<UploadTransfer>(upload->GetPlan(), upload->GetState().metadata);
  });
}

// Retries keep the id of the plan they repeat, so one id can stand for several attempts.
std::string AwsScanner::NewTransferId() { return std::to_string(++transfer_count_); }

// Runs `make` inside Guard, so that a refused name, range or earlier result gives the caller null,
// just as a failed start does. The result must exist before Start, because the reporter handed
// over there refers to it.
std::shared_ptr<IResult> AwsScanner::Launch(
    const char* operation, const std::function<std::shared_ptr<Transfer>()>& make) {
  std::shared_ptr<AwsResult> result;
  std::string ignored;
  const bool started = Guard(operation, ignored, [&] {
    const auto transfer = make();
    result = std::make_shared<AwsResult>(transfer, clock_.Steady());
    transfer->Start(
        client_.GetTransport(),
        TransferReporter{result, Name(), cache_, clock_, GetCallback(), this, weak_from_this()});
  });
  return started ? result : nullptr;
}

// Fetches the files one after another and blocks until the last has arrived. A failure ends the
// loop, while `count` and `total_bytes` keep what was complete by then.
bool AwsScanner::DownloadDirectory(const Path& remote_dir, const Path& local_dir, int& count,
                                   std::uint64_t& total_bytes, const std::set<SDirEntry>& files,
                                   std::string& err) {
  err.clear();
  count = -1;
  total_bytes = 0;
  if (!CLocalDiskScanner().CreateDirectories(local_dir, err, false)) return false;
  return Guard("DownloadDirectory", err, [&] {
    for (const SDirEntry& file : files) {
      if (file.name == ".") continue;  // The object that some tools store for the directory itself.
      const std::string key = GetKey(remote_dir / file.name);
      const Path local = local_dir / file.name;
      Log(LogLevel::kTrace, "[%s] DownloadDirectory key=%s local=%s", Name(), key.c_str(),
          local.c_str());
      FetchAndWait(key, local);
      // The first file turns the initial -1 into 1, so -1 on return means that no file was
      // fetched.
      count = std::max(count, 0) + 1;
      total_bytes += std::filesystem::file_size(local);
    }
  });
}

void AwsScanner::FetchAndWait(const std::string& key, const Path& local) {
  const auto download =
      std::make_shared<DownloadTransfer>(Transfer::Plan{NewTransferId(), key, local});
  // No reporter is passed. The one that Launch builds carries the callback and the cache, so
  // neither plays a part here.
  download->Start(client_.GetTransport(), nullptr);
  if (!download->WaitUntilFinished()) throw std::logic_error("asked from a transfer callback");
  if (auto error = download->GetState().error) {
    // A file that cannot be written here is no refusal of the service.
    if (error->name == s3::kLocalError) throw std::runtime_error(error->what());
    error->request = "GetObject";
    throw s3::Error(*error);
  }
}

}  // namespace qo::archiving
