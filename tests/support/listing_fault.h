#pragma once

#include <string>

namespace brask::tovak {

// While it lasts, every listing of `directory` in this process fails before its first entry with
// `error`, as listings on a network share do while its server is away. Only one at a time.
class ListingFault {
 public:
  ListingFault(const std::string& directory, int error);
  ListingFault(const ListingFault&) = delete;
  ListingFault& operator=(const ListingFault&) = delete;
  ~ListingFault();
};

}  // namespace brask::tovak
