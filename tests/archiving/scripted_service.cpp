/*
 * Plays a script of canned replies over TLS, one request to a connection. The loopback server
 * hands each socket to Serve, which shakes hands, reads a whole request, has ReplyTo record it and
 * pick the reply, and sends that. The script and the recorded requests are shared between the
 * server's side and the test, so they are touched only under `mutex_`.
 */
#include "scripted_service.h"

#include <array>
#include <utility>

namespace brask::tovak {
namespace {

SSL_CTX* NewContext(const S3Service& service) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_file(context, service.certificate.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(context, service.key.c_str(), SSL_FILETYPE_PEM);
  return context;
}

bool Receive(SSL* connection, std::string& text) {
  std::array<char, 16384> buffer;
  const int size = SSL_read(connection, buffer.data(), buffer.size());
  if (size > 0) text.append(buffer.data(), size);
  return size > 0;
}

void Send(SSL* connection, std::string_view text) {
  SSL_write(connection, text.data(), static_cast<int>(text.size()));
}

// Empty when the client gave up.
std::string ReceiveRequest(SSL* connection) {
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!Receive(connection, request)) return {};
  }
  // Such a client may hold back its body until it is told to go on.
  if (request.find("Expect: 100") != std::string::npos) {
    Send(connection, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  const auto length = request.find("Content-Length:");
  // The head with its blank line, and then the body. After the 15 characters of "Content-Length:",
  // stoul skips the blank and stops at the line end: " 5\r\n" gives 5.
  const auto size = request.find("\r\n\r\n") + 4 +
                    (length == std::string::npos ? 0 : std::stoul(request.substr(length + 15, 12)));
  while (request.size() < size) {
    if (!Receive(connection, request)) return {};
  }
  return request;
}

}  // namespace

ScriptedService::Reply Http(int status, const std::string& body, const std::string& headers) {
  return {"HTTP/1.1 " + std::to_string(status) + " -\r\nConnection: close\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body};
}

ScriptedService::ScriptedService(const S3Service& service)
    : context_(NewContext(service), SSL_CTX_free), server_([this](int socket) { Serve(socket); }) {}

void ScriptedService::Script(std::deque<Reply> replies) {
  const std::lock_guard lock(mutex_);
  replies_ = std::move(replies);
  // Requests made under the previous script do not count towards the next TakeRequests.
  requests_.clear();
}

std::vector<std::string> ScriptedService::TakeRequests(std::size_t at_least) {
  std::unique_lock lock(mutex_);
  // Has no time limit: a request that does not come blocks the test.
  requested_.wait(lock, [&] { return requests_.size() >= at_least; });
  return std::exchange(requests_, {});
}

void ScriptedService::Serve(int socket) {
  const std::unique_ptr<SSL, decltype(&SSL_free)> connection(SSL_new(context_.get()), SSL_free);
  SSL_set_fd(connection.get(), socket);
  // A failed handshake uses up no reply and records no request.
  if (SSL_accept(connection.get()) != 1) return;
  std::string request = ReceiveRequest(connection.get());
  if (request.empty()) return;

  const Reply reply = ReplyTo(std::move(request));
  Send(connection.get(), reply.bytes);
  // Reads and drops what arrives until the client closes the connection or it fails.
  for (std::string ignored; reply.then_stall && Receive(connection.get(), ignored);) {
  }
  SSL_shutdown(connection.get());
}

ScriptedService::Reply ScriptedService::ReplyTo(std::string request) {
  const std::lock_guard lock(mutex_);
  // Recorded before the reply goes out, so a client that has its reply finds its request here.
  requests_.push_back(std::move(request));
  requested_.notify_all();
  Reply reply = replies_.front();
  if (replies_.size() > 1) replies_.pop_front();
  return reply;
}

}  // namespace brask::tovak
