#pragma once

// What goes to the service and what comes back.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_descriptor.h"

namespace qo::archiving::s3 {

// A failed request. what() is the message for people. Each copy owns its text: copies pass between
// the transfer thread and the threads that wait, and must share nothing.
struct Error : std::exception {
  Error(std::string error_name, std::string text)
      : name(std::move(error_name)), message(std::move(text)) {}

  [[nodiscard]] const char* what() const noexcept override { return message.c_str(); }

  std::string name;  // The service's error code, or one of this client's own.
  std::string message;
  const char* request = "";  // Request::name.
};

// The name of the Error with which a request ends that was cancelled or stopped.
inline constexpr const char* kCanceled = "Canceled";
// The name of the Error that stands for a failure on this side, such as a file that cannot be
// written.
inline constexpr const char* kLocalError = "LocalError";

// Headers, whose names are in lower case, or query parameters.
using Fields = std::map<std::string, std::string>;

struct ByteRange {
  [[nodiscard]] std::uint64_t End() const { return offset + size; }

  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct Request {
  enum class Method { kGet, kPut, kPost, kDelete };

  const char* name;  // as the log calls it
  Method method = Method::kGet;
  // Empty for the bucket itself, and absent for a request that concerns the whole account.
  std::optional<std::string> key = "";
  Fields query;
  Fields headers;

  // What is sent: `file_part` of `file` if there is one, and else `body`.
  std::string body;
  std::shared_ptr<const brask::tovak::FileDescriptor> file;
  ByteRange file_part;

  // The answer is an object, which is passed on piece by piece instead of being kept.
  bool streamed = false;
  // The service may work in silence for a while before it answers.
  bool slow = false;
  // Undoes what a transfer that was cut short left at the service (Transport::SubmitCleanUp).
  bool clean_up = false;
};

struct Head {
  [[nodiscard]] bool IsSuccess() const { return status >= 200 && status < 300; }

  // Empty when it is absent.
  [[nodiscard]] std::string_view Header(const std::string& name) const {
    const auto header = headers.find(name);
    return header != headers.end() ? std::string_view(header->second) : std::string_view();
  }

  int status = 0;  // 0 when nothing arrived
  Fields headers;
};

struct Answer : Head {
  std::string body;
  std::optional<Error> error;
};

// Follows one request, on the transfer thread. OnEnd comes exactly once; the others start over with
// every attempt, and fail the request by throwing.
class Listener {
 public:
  virtual ~Listener() = default;

  [[nodiscard]] virtual bool IsCanceled() const { return false; }
  virtual void OnStart() {}
  // The bytes of the request's body that have gone out.
  virtual void OnSent(std::uint64_t /*bytes*/) {}
  // Only for the successful answer to a streamed request.
  virtual void OnHead(const Head& /*head*/) {}
  virtual void OnData(std::string_view /*data*/) {}

  virtual void OnEnd(Answer answer) = 0;
};

}  // namespace qo::archiving::s3
