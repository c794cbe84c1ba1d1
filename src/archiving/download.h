#pragma once

#include "archiving/mirror_range.h"
#include "archiving/s3/head.h"
#include "archiving/transfer.h"
#include "archiving/working_file.h"

namespace qo::archiving {

// Fetches an object, or a range of it, into a working file. The local file is touched only when
// all of it has arrived.
class DownloadTransfer final : public Transfer {
 public:
  // Throws for a range that is empty or lies beyond what a file can hold.
  explicit DownloadTransfer(Plan plan);

  [[nodiscard]] bool IsDownload() const override { return true; }

 private:
  s3::Request FirstRequest() override;
  std::optional<s3::Request> NextRequest(const s3::Answer& answer) override;
  std::optional<s3::Request> CleanUp() override;
  void OnHead(const s3::Head& head) override;
  void OnData(std::string_view data) override;

  [[nodiscard]] std::optional<s3::Request> DeliverRange();
  [[nodiscard]] bool LacksFileHeader() const;

  std::unique_ptr<WorkingFile> working_;
  // The planned range, once it has arrived.
  std::unique_ptr<MirrorRange> arrived_;

  // Of the current request.
  std::optional<s3::ByteRange> wanted_;
  s3::ObjectBody body_;
  std::uint64_t received_ = 0;
};

}  // namespace qo::archiving
