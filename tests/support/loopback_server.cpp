/*
 * Runs a small TCP server inside the test process. The constructor binds and listens before it
 * starts the accepting thread, so clients can connect as soon as it returns. That thread alone
 * adds to the list of connections, which the destructor reads only after joining it.
 */
#include "support/loopback_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <stdexcept>

namespace brask::tovak {
namespace {

sockaddr_in Loopback(int port) {
  return {.sin_family = AF_INET,
          .sin_port = htons(static_cast<std::uint16_t>(port)),
          .sin_addr{htonl(INADDR_LOOPBACK)}};
}

FileDescriptor NewSocket() { return FileDescriptor(::socket(AF_INET, SOCK_STREAM, 0)); }

}  // namespace

LoopbackServer::LoopbackServer(std::function<void(int)> serve)
    : serve_(std::move(serve)), listener_(NewSocket()) {
  // Port 0 lets the system pick a free port, which getsockname then reads back.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  auto* const generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(listener_.Get(), generic, size) != 0 || ::listen(listener_.Get(), SOMAXCONN) != 0 ||
      ::getsockname(listener_.Get(), generic, &size) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

LoopbackServer::~LoopbackServer() {
  ::shutdown(listener_.Get(), SHUT_RDWR);
  // The shutdown above makes the blocked accept fail, which ends the loop. The connections are
  // shut down next, to wake threads that wait in `serve_` before their jthreads are joined.
  acceptor_.join();
  for (const Connection& connection : connections_) ::shutdown(connection.socket.Get(), SHUT_RDWR);
}

FileDescriptor LoopbackServer::Connect(int port) {
  FileDescriptor socket = NewSocket();
  const sockaddr_in address = Loopback(port);
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    socket.Close();
  }
  return socket;
}

void LoopbackServer::Accept() {
  // Only here and in the threads started from here: a signal that the module raises still shows.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  // New threads inherit this mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  for (int socket = 0; (socket = ::accept(listener_.Get(), nullptr, nullptr)) >= 0;) {
    connections_.push_back({FileDescriptor(socket), std::jthread([this, socket] {
                              serve_(socket);
                              ::shutdown(socket, SHUT_RDWR);
                            })});
  }
}

}  // namespace brask::tovak
