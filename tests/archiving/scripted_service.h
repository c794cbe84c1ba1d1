#pragma once

#include <openssl/ssl.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/s3_bucket.h"

namespace brask::tovak {

// An HTTPS server for the faults that the real service does not produce. It gives the replies of
// its script in order, the last of them over and over, and closes the connection after each.
class ScriptedService {
 public:
  struct Reply {
    std::string bytes;
    bool then_stall = false;  // The connection stays open and silent instead.
  };

  // Borrows the certificate of `service`.
  explicit ScriptedService(const S3Service& service);

  int Port() const { return server_.Port(); }
  void Script(std::deque<Reply> replies);

  // Waits for `at_least` requests, and answers all since the last call, heads and bodies.
  std::vector<std::string> TakeRequests(std::size_t at_least = 0);

 private:
  void Serve(int socket);
  Reply ReplyTo(std::string request);

  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  std::mutex mutex_;
  std::condition_variable requested_;
  std::deque<Reply> replies_{{}};
  std::vector<std::string> requests_;
  LoopbackServer server_;
};

// A complete reply. Each of `headers` ends in "\r\n".
ScriptedService::Reply Http(int status, const std::string& body, const std::string& headers = "");

}  // namespace brask::tovak
