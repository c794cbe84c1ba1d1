#include "archiving/upload.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>

#include "archiving/s3/answers.h"
#include "archiving/s3/requests.h"
#include "archiving/working_file.h"

namespace qo::archiving {
namespace {

using brask::tovak::FileDescriptor;

// The service's limits.
constexpr std::uint64_t kMinPartSize = 5 << 20;
constexpr std::uint64_t kMaxParts = 10'000;

}  // namespace

UploadTransfer::UploadTransfer(Plan plan, const PropertyMap& metadata)
    : Transfer(std::move(plan)),
      headers_(s3::ObjectHeaders(metadata)),
      size_(std::filesystem::file_size(GetPlan().local_path)),
      part_size_(std::max(kMinPartSize, size_ / kMaxParts + 1)),
      file_(
          std::make_shared<FileDescriptor>(FileDescriptor::Open(GetPlan().local_path, O_RDONLY))) {
  if (!*file_) ThrowFileError("read", GetPlan().local_path);
  // A request for the empty key would act on the bucket.
  if (GetPlan().key.empty()) throw std::invalid_argument("the path names no object");
  Describe(size_, metadata);
}

s3::Request UploadTransfer::FirstRequest() {
  if (size_ <= part_size_) return WithPart(s3::PutObject(GetPlan().key, headers_));
  step_ = Step::kOpening;
  return s3::CreateMultipartUpload(GetPlan().key, headers_);
}

std::optional<s3::Request> UploadTransfer::NextRequest(const s3::Answer& answer) {
  if (step_ == Step::kOpening) {
    upload_id_ = s3::ReadUploadId(answer.body);
    return NextPartOrClosing();
  }
  if (step_ == Step::kPart) {
    etags_.emplace_back(answer.Header("etag"));
    offset_ += part_size_;
    return NextPartOrClosing();
  }
  if (step_ == Step::kClosing) s3::ReadConfirmation(answer.body, "CompleteMultipartUploadResult");
  step_ = Step::kDone;
  return std::nullopt;
}

s3::Request UploadTransfer::NextPartOrClosing() {
  step_ = offset_ < size_ ? Step::kPart : Step::kClosing;
  return step_ == Step::kPart
             ? WithPart(s3::UploadPart(GetPlan().key, upload_id_, etags_.size() + 1))
             : s3::CompleteMultipartUpload(GetPlan().key, upload_id_, etags_);
}

s3::Request UploadTransfer::WithPart(s3::Request request) const {
  request.file = file_;
  request.file_part = {offset_, std::min(part_size_, size_ - offset_)};
  return request;
}

void UploadTransfer::OnSent(std::uint64_t bytes) {
  if (step_ == Step::kWhole || step_ == Step::kPart) SetProgress(offset_ + bytes);
}

// The service keeps, and charges for, the parts of an upload that is neither closed nor aborted.
std::optional<s3::Request> UploadTransfer::CleanUp() {
  file_.reset();
  if (upload_id_.empty() || step_ == Step::kDone) return std::nullopt;
  return s3::AbortMultipartUpload(GetPlan().key, upload_id_);
}

}  // namespace qo::archiving
