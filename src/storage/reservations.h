#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace brask::tovak {

struct SReservation {
  std::string guid;    // Names a job of the host, or is the path of an open recording.
  std::string volume;  // The drive, with its final '/'.
  int gb;
};

// Room on the drives that is promised but not yet used. Worker thread only: a sweep takes a copy.
class CReservations {
 public:
  [[nodiscard]] bool Has(std::string_view guid) const { return by_guid_.contains(guid); }

  // Refuses an empty or known GUID, an empty volume and less than 1 GB.
  bool Add(const SReservation& reservation);
  void Remove(std::string_view guid);

  [[nodiscard]] std::int64_t GetReservedGB(std::string_view volume) const;
  // Counts every Add and Remove. A recording whose reservation ends is no longer being written.
  [[nodiscard]] std::uint64_t Changes() const { return changes_; }

 private:
  std::map<std::string, SReservation, std::less<>> by_guid_;
  std::map<std::string, std::int64_t, std::less<>> totals_;
  std::uint64_t changes_ = 0;
};

}  // namespace brask::tovak
