/*
 * Chooses the scanner from the kType property: 1, 2 and 3 give the local disk scanner, 5 and 7 the
 * AWS one, which alone gets the clock. A missing property reads as 0 and is refused like other
 * numbers.
 */
#include "archiving/aws_scanner.h"
#include "archiving/local_disk_scanner.h"
#include "archiving/scanner.h"

namespace qo::archiving {

std::shared_ptr<IScanner> IScanner::Create(const PropertyMap& properties,
                                           const ScannerCallback& callback,
                                           const brask::tovak::Clock& clock) {
  const auto type = properties.find(kType);
  switch (type != properties.end() ? std::stoi(type->second) : 0) {
    case 1:
    case 2:
    case 3:
      return MakeLocalDiskScanner(properties, callback);
    case 5:
    case 7:
      return MakeAwsScanner(properties, callback, clock);
    default:
      throw "target interface type not supported";
  }
}

}  // namespace qo::archiving
