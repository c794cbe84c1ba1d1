#include "storage/reservation_commands.h"

#include "host/log.h"
#include "storage/status_message.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

constexpr int kReserve = 4;
constexpr bool IsDeletion(int command) { return command == 3 || command == 5; }

void SendReservationReply(const SReservation& reservation, ICoreEventer& eventer) {
  const auto& [guid, volume, gb] = reservation;
  TiXmlElement storage("Storage");
  TiXmlElement& reply = AddChild(storage, "Reservation", {{"GUID", guid}, {"ReserveGB", gb}});
  if (!volume.empty()) {
    SetAttributes(reply, {{"OutDir", volume}, {"TmpDir", volume + "quillomarsk"}});
  }
  Log(LogLevel::kInfo, "Sending reservation response GUID - %s - ReserveGB - %d", guid.c_str(), gb);
  PostStorageXml(eventer, storage);
}

void Reserve(const std::string& guid, int gb, CFileSystem& file_system, CReservations& reservations,
             ICoreEventer& eventer) {
  if (gb < 1 || reservations.Has(guid)) return;
  const std::string volume = file_system.GetRecordVolume(reservations, gb);
  const SReservation reservation{guid, volume, volume.empty() ? 0 : gb};
  SendReservationReply(reservation, eventer);
  if (reservations.Add(reservation)) {
    Log(LogLevel::kInfo, "Added reservation GUID %s for %d GB", guid.c_str(), gb);
  }
}

}  // namespace

void HandleReservations(const TiXmlElement& root, CFileSystem& file_system,
                        CReservations& reservations, ICoreEventer& eventer) {
  for (const auto& storage : Children(root, "Storage")) {
    if (!IsAddressedToModule(storage)) continue;
    for (const auto& request : Children(storage, "Reservation")) {
      const std::string guid = TextAttribute(request, "GUID");
      const auto command = IntAttribute(request, "Command");
      if (guid.empty() || !command) continue;
      if (*command == kReserve) {
        const int gb = IntAttribute(request, "ReserveGB").value_or(0);
        Reserve(guid, gb, file_system, reservations, eventer);
      } else if (IsDeletion(*command)) {
        reservations.Remove(guid);
        Log(LogLevel::kInfo, "Deleted reservation GUID %s", guid.c_str());
      }
    }
  }
}

}  // namespace brask::tovak
