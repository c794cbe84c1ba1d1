/*
 * The status serves as the index into the names, so their order has to match the values of the
 * enum; -1 or 7 gives "FAILED".
 */
#include "archiving/result.h"

#include <array>

namespace qo::archiving {

std::string IResult::StatusName(int status) {
  constexpr std::array kNames{"EXACT_OBJECT_ALREADY_EXISTS",
                              "NOT_STARTED",
                              "IN_PROGRESS",
                              "CANCELED",
                              "FAILED",
                              "COMPLETED",
                              "ABORTED"};
  return kNames[status >= 0 && status <= kAborted ? status : kFailed];
}

}  // namespace qo::archiving
