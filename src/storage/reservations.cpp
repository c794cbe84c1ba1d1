#include "storage/reservations.h"

namespace brask::tovak {

bool CReservations::Add(const SReservation& reservation) {
  if (reservation.guid.empty() || reservation.volume.empty() || reservation.gb < 1) return false;
  if (!by_guid_.try_emplace(reservation.guid, reservation).second) return false;
  totals_[reservation.volume] += reservation.gb;
  ++changes_;
  return true;
}

void CReservations::Remove(std::string_view guid) {
  const auto found = by_guid_.find(guid);
  if (found == by_guid_.end()) return;
  // A volume keeps a total only while something is reserved on it.
  if (const auto total = totals_.find(found->second.volume);
      total != totals_.end() && (total->second -= found->second.gb) < 1) {
    totals_.erase(total);
  }
  by_guid_.erase(found);
  ++changes_;
}

std::int64_t CReservations::GetReservedGB(std::string_view volume) const {
  const auto total = totals_.find(volume);
  return total != totals_.end() ? total->second : 0;
}

}  // namespace brask::tovak
