#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "archiving/s3/answers.h"
#include "archiving/s3/settings.h"

namespace qo::archiving::s3 {

class Transport;

// One bucket of an S3 service, and the thread that talks to it. Safe on any thread. The operations
// wait for the service, for a bounded time, and throw an Error when they fail.
class Client {
 public:
  // Sends nothing yet.
  explicit Client(Settings settings);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // Fails what is still under way, without waiting for the network but for the clean-ups that
  // this leaves, each of which has one short try.
  ~Client();

  // Passes on every page. With a delimiter, deeper keys are folded into prefixes.
  void ListObjects(const std::string& prefix, const std::string& delimiter,
                   const std::function<void(const ObjectPage&)>& visit) const;
  [[nodiscard]] bool BucketExists() const;
  void CreateBucket() const;
  void CopyObject(const std::string& from, const std::string& to) const;
  void DeleteObjects(std::span<const std::string> keys) const;

  // For requests that nobody waits for.
  [[nodiscard]] const std::shared_ptr<Transport>& GetTransport() const { return transport_; }

 private:
  // Answers what `read` makes of the body.
  template <class Read>
  auto Ask(Request request, Read read) const;

  const std::shared_ptr<Transport> transport_;
  std::thread thread_;
};

}  // namespace qo::archiving::s3
