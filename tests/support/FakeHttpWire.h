#pragma once
// HTTP/1.1 on a connected socket, for the fake API server: reads one request (headers in
// wire order, a Content-Length or chunked body) and writes one scripted reply.

#include <chrono>
#include <functional>
#include <optional>

#include "tests/support/FakeHttpMessages.h"

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : FFd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : FFd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return FFd; }
  int Release();

 private:
  int FFd = -1;
};

// Waits up to the given time; false when the server stops meanwhile.
using PauseFn = std::function<bool(std::chrono::milliseconds)>;

// Reads one request. Gives nothing when the peer closes or stalls, the request is
// malformed, or `wakeFd` becomes readable (the server is stopping).
std::optional<RecordedRequest> ReadRequest(int socket, int wakeFd);

// Writes `reply` and returns when it is sent, the peer has gone, or `pause` says stop.
void WriteReply(int socket, const FakeReply& reply, const PauseFn& pause);
