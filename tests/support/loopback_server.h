#pragma once

#include <functional>
#include <list>
#include <thread>

#include "base/file_descriptor.h"

namespace brask::tovak {

// Accepts TCP connections on a free port of 127.0.0.1 and serves each on a thread of its own. Its
// destruction shuts them all down.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(int socket)> serve);
  ~LoopbackServer();

  int Port() const { return port_; }

  // Closed when nobody listens there.
  static FileDescriptor Connect(int port);

 private:
  struct Connection {
    FileDescriptor socket;
    std::jthread thread;
  };

  void Accept();

  const std::function<void(int)> serve_;
  FileDescriptor listener_;
  int port_ = 0;
  std::list<Connection> connections_;
  std::thread acceptor_;
};

}  // namespace brask::tovak
