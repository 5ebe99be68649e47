/*
 * Runs the fake server. The constructor binds a loopback listener and a wake pipe, then an
 * acceptor thread polls both and starts one Serve thread per connection. Serve reads requests with
 * RequestReader, takes each scripted reply from FReplies under FMutex through NextReply, and sends
 * it with WriteReply. Stopping is signalled two ways: FStopped with FStopping cuts short any
 * pause, and a byte in the wake pipe wakes every poll. The destructor joins the acceptor before
 * the connection threads, so FConnections no longer grows while it is walked.
 */
#include "tests/support/FakeApiServer.h"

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

namespace {

// errno is read when the message is built, so this must be called straight after the failing
// system call.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("fake API server: " + what + ": " + std::strerror(errno));
}

// A TCP socket bound to 127.0.0.1 on a port the system picks; returns the port too.
UniqueFd BindLoopback(int& port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.Get() < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then reads back the port it picked.
  address.sin_port = 0;
  if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    Fail("bind");
  socklen_t length = sizeof address;
  if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("getsockname");
  port = ntohs(address.sin_port);
  return socket;
}

// "/v1/models?limit=2" gives "/v1/models"; without '?', find returns npos and the whole target is
// kept.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

std::string Key(const std::string& method, const std::string& path) {
  return method + " " + path;
}

}  // namespace

FakeApiServer::FakeApiServer() {
  FListener = BindLoopback(FPort);
  if (::listen(FListener.Get(), 64) != 0) Fail("listen");
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) Fail("pipe");
  FWakeRead = UniqueFd(pipeEnds[0]);
  FWakeWrite = UniqueFd(pipeEnds[1]);
  // Listening already: a client may connect as soon as the constructor returns.
  FAcceptor = std::thread([this] { AcceptLoop(); });
}

FakeApiServer::~FakeApiServer() {
  {
    // FStopped is set under the mutex before notify_all, so a thread entering PauseUnlessStopping
    // cannot miss it.
    std::lock_guard lock(FMutex);
    FStopped = true;
  }
  FStopping.notify_all();
  // The byte is never read, so the pipe stays readable for every thread that polls it.
  const char wake = 1;
  (void)!::write(FWakeWrite.Get(), &wake, 1);
  FAcceptor.join();
  // The acceptor has ended: no connection thread is added any more.
  for (std::thread& connection : FConnections) connection.join();
}

std::string FakeApiServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(FPort) + "/";
}

void FakeApiServer::SetReply(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(FMutex);
  // Clearing the queue drops replies queued earlier by AddReply.
  auto& queue = FReplies[Key(method, path)];
  queue.clear();
  queue.push_back(std::move(reply));
}

void FakeApiServer::AddReply(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(FMutex);
  FReplies[Key(method, path)].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeApiServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

int FakeApiServer::AcceptedConnections() const {
  std::lock_guard lock(FMutex);
  return FAccepted;
}

void FakeApiServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{FListener.Get(), POLLIN, 0}, {FWakeRead.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A readable wake pipe ends the loop, even when a connection is waiting to be accepted.
    if (fds[1].revents != 0) return;
    UniqueFd connection(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept is skipped and the loop polls again.
    if (connection.Get() < 0) continue;
    const int on = 1;
    ::setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval sendLimit{10, 0};  // never block on a client that stopped reading
    ::setsockopt(connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // The lock guards FAccepted and FConnections, which other threads read.
    std::lock_guard lock(FMutex);
    ++FAccepted;
    // The descriptor is released into the lambda, so the new thread alone owns it, and Serve's
    // UniqueFd closes it when Serve returns.
    FConnections.emplace_back(
        [this, fd = connection.Release()] { Serve(UniqueFd(fd)); });
  }
}

void FakeApiServer::Serve(UniqueFd connection) {
  RequestReader reader(connection.Get(), FWakeRead.Get());
  while (const std::optional<RecordedRequest> request = reader.Next()) {
    const FakeReply reply = NextReply(*request);
    // Dropping a request, or being stopped during the scripted delay, returns without shutdown;
    // the socket is simply closed.
    if (reply.AfterReply == ConnectionEnd::DropUnanswered || !PauseUnlessStopping(reply.Delay))
      return;
    const bool sent = WriteReply(connection.Get(), reply, [this](std::chrono::milliseconds pause) {
      return PauseUnlessStopping(pause);
    });
    // Close and CloseSilently stop after one reply. The shutdown below sends the end of stream
    // before the close.
    if (!sent || reply.AfterReply != ConnectionEnd::KeepAlive) break;
  }
  ::shutdown(connection.Get(), SHUT_WR);
}

// The request is recorded before the lookup, so unscripted requests still show up in Requests().
// With a queue [A, B], the first request gets A and pops it, and every later request gets B, which
// stays.
FakeReply FakeApiServer::NextReply(const RecordedRequest& request) {
  std::lock_guard lock(FMutex);
  FRequests.push_back(request);
  auto found = FReplies.find(Key(request.Method, PathOf(request.Target)));
  if (found == FReplies.end() || found->second.empty()) {
    FakeReply missing;
    missing.Status = 404;
    missing.Body = "No reply scripted for " + request.Method + " " + request.Target;
    return missing;
  }
  std::deque<FakeReply>& queue = found->second;
  FakeReply reply = queue.front();
  if (queue.size() > 1) queue.pop_front();
  return reply;
}

bool FakeApiServer::PauseUnlessStopping(std::chrono::milliseconds delay) {
  std::unique_lock lock(FMutex);
  // wait_for with a predicate returns true once FStopped is set, hence the negation. A zero delay
  // returns at once, giving true unless the server is already stopping.
  return !FStopping.wait_for(lock, delay, [this] { return FStopped; });
}

int RefusedLocalPort() {
  int port = 0;
  // The returned socket is a temporary, closed at the end of this statement.
  BindLoopback(port);  // closed again at once
  return port;
}
