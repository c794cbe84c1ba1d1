/*
 * Gives scanners a common base that keeps their properties and callback, turns backslashes in
 * paths into slashes and checks that required properties are present.
 */
#include "archiving/scanner.h"

#include <algorithm>
#include <utility>

#include "host/log.h"

namespace qo::archiving {

using namespace brask::tovak;

IScanner::IScanner(PropertyMap properties, ScannerCallback callback)
    : properties_(std::move(properties)), callback_(std::move(callback)) {}

std::string IScanner::ConvertPath(std::string path) {
  std::ranges::replace(path, '\\', '/');
  return path;
}

bool IScanner::CheckRequiredProperties(const std::vector<std::string>& keys) const {
  for (const std::string& key : keys) {
    // Presence is enough, whatever the value. The first missing key ends the check, so later ones
    // go unreported.
    if (properties_.contains(key)) continue;
    Log(LogLevel::kError, "Required property '%s' missing", key.c_str());
    return false;
  }
  return true;
}

}  // namespace qo::archiving
