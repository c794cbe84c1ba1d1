#pragma once

#include <string>

namespace brask::tovak {

// Holds a file name against every other thread of the process. Names are compared as they are
// spelled. Not re-entrant.
class CXmlFileLock {
 public:
  explicit CXmlFileLock(std::string name);
  CXmlFileLock(const CXmlFileLock&) = delete;
  CXmlFileLock& operator=(const CXmlFileLock&) = delete;
  ~CXmlFileLock();

 private:
  std::string name_;
};

}  // namespace brask::tovak
