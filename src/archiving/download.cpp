#include "archiving/download.h"

#include <algorithm>
#include <limits>

#include "archiving/s3/requests.h"
#include "container/ps_types.h"

namespace qo::archiving {
namespace {

constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::int64_t>::max();

s3::Error WrongLength() { return {"MalformedAnswer", "the answer is not as long as announced"}; }

}  // namespace

DownloadTransfer::DownloadTransfer(Plan plan)
    : Transfer(std::move(plan)), wanted_(GetPlan().range) {
  // A request for the empty key would fetch a listing of the bucket.
  if (GetPlan().key.empty()) throw std::invalid_argument("the path names no object");
  if (wanted_ && (wanted_->size == 0 || wanted_->size > kMaxFileSize ||
                  wanted_->offset > kMaxFileSize - wanted_->size)) {
    throw std::invalid_argument("invalid byte range");
  }
}

s3::Request DownloadTransfer::FirstRequest() { return s3::GetObject(GetPlan().key, wanted_); }

void DownloadTransfer::OnHead(const s3::Head& head) {
  body_ = s3::CheckObjectHead(head, wanted_);
  received_ = 0;
  if (arrived_) return;

  Describe(body_.size.value_or(0), s3::ReadMetadata(head));
  if (working_) {
    working_->Clear();
  } else {
    working_ = std::make_unique<WorkingFile>(GetPlan().local_path);
  }
}

void DownloadTransfer::OnData(std::string_view data) {
  if (!working_ || (body_.size && data.size() > *body_.size - received_)) throw WrongLength();
  working_->Write((wanted_ ? wanted_->offset : 0) + received_, data);
  received_ += data.size();
  if (!arrived_) SetProgress(received_);
}

std::optional<s3::Request> DownloadTransfer::NextRequest(const s3::Answer& /*answer*/) {
  if (!working_ || received_ != body_.size.value_or(received_)) throw WrongLength();
  if (!wanted_) {
    working_->ReplaceTarget();
    return std::nullopt;
  }
  auto range = std::make_unique<MirrorRange>(*working_, s3::ByteRange{wanted_->offset, received_},
                                             body_.ends_object);
  if (!arrived_) arrived_ = std::move(range);
  return DeliverRange();
}

std::optional<s3::Request> DownloadTransfer::DeliverRange() {
  const std::string& path = GetPlan().local_path;
  if (arrived_->MergeInto(path)) return std::nullopt;

  if (LacksFileHeader()) {
    wanted_ = {0, std::min<std::uint64_t>(wanted_->offset, brask::tovak::kPsDataStart)};
    body_ = {.size = wanted_->size};
    received_ = 0;
    return s3::GetObject(GetPlan().key, wanted_);
  }
  // Another download may have created the file meanwhile.
  if (!working_->CreateTarget() && !arrived_->MergeInto(path)) ThrowFileError("write", path);
  return std::nullopt;
}

// The cache may evict a data file while it is played. Were it to come back with frames only, it
// would count as present from then on, and never open.
bool DownloadTransfer::LacksFileHeader() const {
  return wanted_->offset != 0 && GetPlan().local_path.ends_with(".ps");
}

std::optional<s3::Request> DownloadTransfer::CleanUp() {
  arrived_.reset();
  working_.reset();
  return std::nullopt;
}

}  // namespace qo::archiving
