#pragma once

// Brings a fetched range into a data file of the mirror, in place, since searches have it open.
//
// Such a file has holes, and playback takes a packet for good when it begins with its start code.
// The last byte of each start code is therefore the packet's seal: it is written only when all the
// rest is on the disk, and it is never taken back. A reader, or a restart after a crash, finds a
// packet either whole or unsealed. Bytes that are no chain of packets are simply copied.

#include <cstdint>
#include <string>
#include <vector>

#include "archiving/s3/http.h"
#include "archiving/working_file.h"

namespace qo::archiving {

class MirrorRange {
 public:
  // `source` holds `range` at its final offset. A packet that the range cuts off loses its seal
  // there, unless the object ends with the range: a file that ends too soon is plain to any reader.
  MirrorRange(WorkingFile& source, s3::ByteRange range, bool ends_object);

  // False when there is no file at `path`. Other failures throw std::system_error.
  [[nodiscard]] bool MergeInto(const std::string& path) const;

 private:
  void FindSeals(bool ends_object);
  [[nodiscard]] bool CopyAllButSeals(const brask::tovak::FileDescriptor& target) const;
  [[nodiscard]] bool WriteSeals(const brask::tovak::FileDescriptor& target) const;

  WorkingFile& source_;
  const s3::ByteRange range_;
  std::vector<std::uint64_t> seals_;  // their offsets, in ascending order
  bool last_is_cut_ = false;
};

}  // namespace qo::archiving
