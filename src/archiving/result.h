#pragma once

#include <cstdint>
#include <string>

#include "archiving/properties.h"

namespace qo::archiving {

// One transfer that runs in the background. Safe on any thread, and valid beyond its scanner.
class IResult {
 public:
  enum Status : int {
    kExactObjectAlreadyExists = 0,
    kNotStarted = 1,
    kInProgress = 2,
    kCanceled = 3,
    kFailed = 4,
    kCompleted = 5,
    kAborted = 6,
  };

  virtual ~IResult() = default;

  // Blocks until the transfer has ended, well or not: GetStatus tells which. False when its end
  // was not reported to the cache and the callback in time.
  virtual bool WaitUntilFinished() = 0;
  // Asks the transfer to stop, and returns at once.
  virtual void Cancel() = 0;
  // True for the first caller only.
  virtual bool ClaimCompletion() = 0;
  // Lets go of the transfer without stopping it. The result then reports kFailed and 0 bytes.
  virtual void Release() = 0;

  [[nodiscard]] virtual std::uint64_t GetBytesTransferred() const = 0;
  [[nodiscard]] virtual std::uint64_t GetBytesTotal() const = 0;
  virtual void GetLastError(std::string& out) const = 0;
  // Unique among the transfers of one scanner.
  [[nodiscard]] virtual std::string GetId() const = 0;
  [[nodiscard]] virtual Status GetStatus() const = 0;
  [[nodiscard]] virtual PropertyMap GetMetadata() const = 0;
  // From the start to the completion; 0 for a transfer that has not completed.
  [[nodiscard]] virtual std::int64_t GetElapsedMs() const = 0;

  // "FAILED" for a value that is no status.
  [[nodiscard]] static std::string StatusName(int status);
};

}  // namespace qo::archiving
