/*
 * Binds a TCP socket on loopback, listens, and runs one acceptor thread that polls the socket
 * beside a wake pipe, starting a thread per accepted connection. Stop writes to the pipe, which
 * ends the acceptor, and then joins every connection thread. Fail turns errno into the exception
 * message.
 */
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("loopback listener: " + what + ": " + std::strerror(errno));
}

}  // namespace

// Port 0 lets the system pick a free port; getsockname reads back the one chosen.
UniqueFd BindLoopback(int& port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.Get() < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    Fail("bind");
  socklen_t length = sizeof address;
  if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("getsockname");
  port = ntohs(address.sin_port);
  return socket;
}

int RefusedLocalPort() {
  int port = 0;
  // The returned socket is destroyed at the end of this statement, releasing the port, so a
  // connect to it is refused unless something else binds it meanwhile.
  BindLoopback(port);  // closed again at once
  return port;
}

LoopbackListener::LoopbackListener(Serve serve) : FServe(std::move(serve)) {
  FSocket = BindLoopback(FPort);
  if (::listen(FSocket.Get(), 64) != 0) Fail("listen");
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) Fail("pipe");
  FWakeRead = UniqueFd(pipeEnds[0]);
  FWakeWrite = UniqueFd(pipeEnds[1]);
  FAcceptor = std::thread([this] { AcceptLoop(); });
}

void LoopbackListener::Stop() {
  // After the first Stop the acceptor is no longer joinable, so the destructor's call returns at
  // once.
  if (!FAcceptor.joinable()) return;
  // The byte is never read, so the pipe stays readable for every thread that polls it.
  const char wake = 1;
  (void)!::write(FWakeWrite.Get(), &wake, 1);
  FAcceptor.join();
  // The acceptor has ended: no connection thread is added any more.
  for (std::thread& connection : FConnections) connection.join();
}

int LoopbackListener::Accepted() const {
  std::lock_guard lock(FMutex);
  return FAccepted;
}

void LoopbackListener::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{FSocket.Get(), POLLIN, 0}, {FWakeRead.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked before accepting, so a stop wins even when a connection is waiting.
    if (fds[1].revents != 0) return;
    UniqueFd connection(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept is not fatal; the loop polls again.
    if (connection.Get() < 0) continue;
    const int on = 1;
    ::setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Never block for long on a client that stopped reading or writing.
    const timeval limit{10, 0};
    ::setsockopt(connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(connection.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::lock_guard lock(FMutex);
    ++FAccepted;
    // Release hands the descriptor to the new thread, which wraps it again, so only the serving
    // thread closes it.
    FConnections.emplace_back([this, fd = connection.Release()] { FServe(UniqueFd(fd)); });
  }
}
