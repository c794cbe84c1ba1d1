#pragma once

#include <vector>

#include "archiving/transfer.h"

namespace qo::archiving {

// Stores a local file, as long as it was at the outset; a large one goes in parts.
class UploadTransfer final : public Transfer {
 public:
  // Throws when the file cannot be read or the metadata cannot be sent.
  UploadTransfer(Plan plan, const PropertyMap& metadata);

  [[nodiscard]] bool IsDownload() const override { return false; }

 private:
  enum class Step { kWhole, kOpening, kPart, kClosing, kDone };

  s3::Request FirstRequest() override;
  std::optional<s3::Request> NextRequest(const s3::Answer& answer) override;
  std::optional<s3::Request> CleanUp() override;
  void OnSent(std::uint64_t bytes) override;

  [[nodiscard]] s3::Request NextPartOrClosing();
  // Makes the part at `offset_` the body of `request`.
  [[nodiscard]] s3::Request WithPart(s3::Request request) const;

  const s3::Fields headers_;
  const std::uint64_t size_;
  const std::uint64_t part_size_;
  std::shared_ptr<const brask::tovak::FileDescriptor> file_;

  Step step_ = Step::kWhole;
  std::uint64_t offset_ = 0;
  std::string upload_id_;
  std::vector<std::string> etags_;
};

}  // namespace qo::archiving
